/*
 * Pins down how number texts and whole lines are judged, by comparing the outcome with literal
 * problem texts and columns. Single texts go straight to number_problem, while whole lines need a
 * layout: PlannedLayout turns a list of entries into a field table and then a plan, and describe
 * runs check_line with that plan and flattens the findings into one string. The last two tests
 * guard the shortcuts instead: a line or field that the fast test takes as clean must have nothing
 * for the full check to report. The tests share no changing state, so they can run in any order.
 */
#include "translate/check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "textio/lines.h"
#include "translate/field_text.h"

namespace {

struct NumberCase {
    const char* text;
    const char* problem;  // nullptr: a number
    bool decimal_comma;
};

// A decimal comma is not a problem here but a separate answer: "12,50" is accepted with the flag
// set, while "1,250", with three digits after the comma, is a plain grouped number. Blank texts
// and a lone "-" count as numbers too, but "." does not.
TEST(NumberProblem, TellsNumbersFromTheRest) {
    const NumberCase cases[] = {
        {"", nullptr, false},
        {"   ", nullptr, false},
        {"  1,234.56 ", nullptr, false},
        {"(1,234.56)", nullptr, false},
        {"1,234.56-", nullptr, false},
        {"-$1,234.56", nullptr, false},
        {"+12", nullptr, false},
        {"$5.00CR", nullptr, false},
        {"5.00 cr", nullptr, false},
        {".50", nullptr, false},
        {"007", nullptr, false},
        {"-", nullptr, false},
        {"3 1/2", nullptr, false},
        {"(45 5/8)", nullptr, false},
        {"1/2", nullptr, false},
        {"1,250", nullptr, false},
        {"N/A", "letters", false},
        {"CREDIT", "letters", false},
        {"12a", "letters", false},
        {"12%", "characters that are not part of a number", false},
        {"1 234", "blanks between digits", false},
        {"1.2.3", "two decimal marks", false},
        {"12-3", "a sign inside the digits", false},
        {"12CR3", "a sign inside the digits", false},
        {"3-1/2", "a sign inside the digits", false},
        {"1.5/2", "a malformed fraction", false},
        {"1 / 2", "a malformed fraction", false},
        {"1/2/3", "a malformed fraction", false},
        {"12 3 1/2", "a malformed fraction", false},
        {"5/0", "a zero denominator", false},
        {".", "no digits", false},
        {"12,50", nullptr, true},
        {"1.234,56", nullptr, true},
        {"  -12,50 ", nullptr, true},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as true, the opposite of what most cases expect, so a call that leaves the flag
        // untouched fails the test.
        bool decimal_comma = true;
        const char* problem =
            number_problem(c.text, strlen(c.text), NumberSyntax{}, &decimal_comma);
        // Both sides become strings because either may be nullptr, from which a std::string must
        // not be made; a mismatch then also prints readable text.
        EXPECT_EQ(problem == nullptr ? std::string("number") : std::string(problem),
                  c.problem == nullptr ? std::string("number") : std::string(c.problem));
        EXPECT_EQ(decimal_comma, c.decimal_comma);
    }
}

// With the comma as the decimal mark, "1.234,56" is an ordinary number and raises no flag, though
// the default syntax flags the same text. A second comma is then a second decimal mark, not
// grouping.
TEST(NumberProblem, DecimalCommaSyntaxSwapsTheMarks) {
    NumberSyntax comma{',', '.'};
    bool decimal_comma = false;
    EXPECT_EQ(number_problem("1.234,56", 8, comma, &decimal_comma), nullptr);
    EXPECT_FALSE(decimal_comma);
    EXPECT_STREQ(number_problem("1,2,3", 5, comma, &decimal_comma), "two decimal marks");
}

// The plan of a layout given as (type, length, name) entries, as the record loop makes it.
struct Entry {
    char type;
    int16_t length;
    const char* name;
};
struct PlannedLayout {
    FieldTable table;
    LayoutPlan plan;
    explicit PlannedLayout(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) {
            table.fields[table.count++] = {e.type, e.length, strdup(e.name), -1};
        }
        // The plan is derived from the table, so it can be made only once the entries are all in.
        plan = make_layout_plan(table, OutputOptions{});
    }
};

// A layout of C4 NAME, N5 AMOUNT, S2 GAP, C3 CODE: 14 characters.
struct Layout : PlannedLayout {
    // NAME takes columns 1 to 4, AMOUNT 5 to 9, GAP 10 and 11, CODE 12 to 14; the columns expected
    // in the line tests follow from this, and change with any length here.
    Layout()
        : PlannedLayout({{'C', 4, "NAME"}, {'N', 5, "AMOUNT"}, {'S', 2, "GAP"}, {'C', 3, "CODE"}}) {
    }
};

// Gives the findings in the order check_line stored them, as "column problem (reason) FIELD
// [text]" joined by "; ", or an empty string for none.
std::string describe(const LayoutPlan& plan, const std::string& line, LineEnd end) {
    // The margin keeps the bytes just after the line readable; only line.size() is passed as the
    // length, so the padding is no part of the text.
    std::string padded = line + std::string(BUFFER_MARGIN, '\0');
    Finding found[MAX_LINE_FINDINGS];
    size_t n = check_line(plan, padded.data(), line.size(), end, found);
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        const Finding& f = found[i];
        if (!text.empty()) text += "; ";
        text += std::to_string(f.column) + " " + problem_name(f.problem);
        if (f.reason != nullptr) text += std::string(" (") + f.reason + ")";
        // A negative field means the problem belongs to no field, as with text past the layout,
        // and must not be used as an index.
        if (f.field >= 0) text += std::string(" ") + plan.entries[f.field].name;
        text += " [" + line.substr(f.text_start, f.text_length) + "]";
    }
    return text;
}

struct LineCase {
    const char* name;
    // A std::string, not a char pointer, so that a case can hold a NUL byte; such cases give their
    // length explicitly.
    std::string line;
    LineEnd end;
    std::string found;
};

// A short line is reported at the first missing column, with what its field did get: "Ann  12.5x"
// has 10 characters, so the finding stands at 11, in GAP, with the text "x". The cut and Ctrl-Z
// cases use a line without problems, so the finding comes from the line end alone.
TEST(CheckLine, FindsEachClassWhereItStands) {
    Layout layout;
    const LineCase cases[] = {
        {"clean", "Ann  12.5xxABC", LineEnd::line_end, ""},
        {"clean, no line end", "Ann  12.5xxABC", LineEnd::input_end, ""},
        {"short", "Ann  12.5x", LineEnd::line_end, "11 line shorter than the layout GAP [x]"},
        {"short in the first field", "An", LineEnd::line_end,
         "3 line shorter than the layout NAME [An]"},
        {"long", "Ann  12.5xxABCDE", LineEnd::line_end, "15 line longer than the layout [DE]"},
        {"trailing blanks", "Ann  12.5xxABC  ", LineEnd::line_end,
         "15 blanks past the layout [  ]"},
        {"letters", "Ann  N/A xxABC", LineEnd::line_end, "5 not a number (letters) AMOUNT [ N/A ]"},
        {"decimal comma", "Ann 12,50xxABC", LineEnd::line_end,
         "5 likely a decimal comma AMOUNT [12,50]"},
        {"tab", "An\tn 12.5xxABC", LineEnd::line_end, "3 tab NAME [An\tn]"},
        {"tab in a skipped field", "Ann  12.5x\tABC", LineEnd::line_end, "11 tab GAP [x\t]"},
        {"NUL in a C field", std::string("Ann  12.5xxA\0C", 14), LineEnd::line_end,
         std::string("13 control byte in a C field CODE [A\0C]", 39)},
        {"outside ASCII", "Jo\xc3\xa9 12.5xxABC", LineEnd::line_end,
         "3 bytes outside ASCII NAME [Jo\xc3\xa9]"},
        {"cut", "Ann  12.5xxABC", LineEnd::cut, "15 line cut at 1,024 bytes []"},
        {"Ctrl-Z", "Ann  12.5xxABC", LineEnd::ctrl_z, "15 Ctrl-Z before the end []"},
        {"two at once", "Ann  1 2 xxAB", LineEnd::line_end,
         "5 not a number (blanks between digits) AMOUNT [ 1 2 ]; "
         "14 line shorter than the layout CODE [AB]"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(layout.plan, c.line, c.end), c.found);
    }
}

TEST(CheckLine, ANumberFieldWithControlBytesIsNoNumber) {
    Layout layout;
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, so
    // the 2 would become part of it.
    EXPECT_EQ(describe(layout.plan,
                       std::string("Ann  1\x01"
                                   "2 xxABC",
                                   14),
                       LineEnd::line_end),
              "5 not a number (characters that are not part of a number) AMOUNT [ 1\x01"
              "2 ]");
}

TEST(ShowVisible, ShowsControlAndHighBytesAsCatDoes) {
    char out[64];
    // The length of 8 takes in the NUL written at the end. A high byte is shown as M- and the byte
    // less 128: \xc3 is 195, and 67 is C.
    std::string text("a\tb\x1b\x7f\xc3\xa9\0", 8);
    size_t n = show_visible(out, sizeof out, text.data(), text.size(), 100);
    EXPECT_EQ(std::string(out, n), "a^Ib^[^?M-CM-)^@");
    n = show_visible(out, sizeof out, "abcdef", 6, 3);
    EXPECT_EQ(std::string(out, n), "abc...");
    // Here the size of out is the limit, not the 100 bytes allowed: four bytes take three
    // characters, and no dots are added.
    n = show_visible(out, 4, "abcdef", 6, 100);
    EXPECT_EQ(std::string(out, n), "abc");
}

}  // namespace

namespace {

// The fast test of the usual line never passes a line that the full check finds a problem
// in: lines of the characters that numbers are made of, at random.
TEST(LineIsClean, PassesOnlyLinesWithoutProblems) {
    PlannedLayout layout({{'N', 7, "F"}, {'C', 2, "F"}, {'N', 16, "F"}});
    const LayoutPlan& plan = layout.plan;
    const char alphabet[] = "0123456789 .,-+()$CRcr/a\t";
    // A fixed seed makes each run try the same lines, so a failure can be repeated.
    uint32_t seed = 12345;
    size_t clean = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string line(plan.width + BUFFER_MARGIN, '\0');
        for (size_t i = 0; i < plan.width; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Mostly digits and blanks, so that many lines are numbers.
            unsigned pick = (seed >> 16) % 64;
            // Picks below 40 index 13 characters, ten digits and three blanks: 23 gives index 10,
            // a blank. The others index the alphabet without its ending NUL: 45 gives index 20,
            // the c.
            line[i] =
                pick < 40 ? "0123456789   "[pick % 13] : alphabet[pick % (sizeof alphabet - 1)];
        }
        Finding found[MAX_LINE_FINDINGS];
        bool plain = bytes_are_plain(line.data(), plan.width);
        bool fast = line_is_clean(plan, line.data(), plan.width, plain);
        size_t n = check_line(plan, line.data(), plan.width, LineEnd::line_end, found);
        // The test goes one way only: a line without problems may fail the fast test, which costs
        // just the full check, but the reverse would lose a problem.
        if (fast) {
            ++clean;
            ASSERT_EQ(n, 0u) << line.substr(0, plan.width);
        }
    }
    // Without this, a fast test that refused every line would pass.
    EXPECT_GT(clean, 100u);
}

}  // namespace

namespace {

// Every kernel of the test takes the usual amounts and fractions as clean, whatever bytes follow
// the field (those of the next field), so that the usual line never needs the full test.
TEST(NumberIsClean, TakesTheUsualShapesWhateverFollows) {
    const char* const numbers[] = {"   $1,204.50", "    (312.75)", "  1,022.10CR", "   45.10-",
                                   "         1/2", "      12 3/4", "    (45 5/8)", "            "};
    for (const char* text : numbers) {
        SCOPED_TRACE(text);
        // The field is followed at once by commas, letters and parentheses, so a kernel that lets
        // bytes past the given length count would refuse it.
        std::string field = std::string(text) + ",1,2,3 x(y)z" + std::string(BUFFER_MARGIN, ',');
        for (int level = 0; level < KERNEL_LEVELS; ++level) {
            // A kernel may use instructions that this processor lacks, so its level is skipped,
            // not failed.
            if (!processor_runs(static_cast<KernelLevel>(level))) continue;
            const Kernels& kernel = kernels_of(static_cast<KernelLevel>(level));
            EXPECT_TRUE(kernel.number_is_clean(field.data(), strlen(text))) << kernel.name;
        }
    }
    // "12,50" is a number to number_problem, yet it must not be clean here, or the likely decimal
    // comma would go unreported.
    const char* const others[] = {"  12,50", "  12-3", " 1 234", "   N/A", "  5/0", " 1.2.3"};
    for (const char* text : others) {
        SCOPED_TRACE(text);
        // Only blanks follow, so a refusal is due to the field itself.
        std::string field = std::string(text) + std::string(BUFFER_MARGIN, ' ');
        for (int level = 0; level < KERNEL_LEVELS; ++level) {
            if (!processor_runs(static_cast<KernelLevel>(level))) continue;
            const Kernels& kernel = kernels_of(static_cast<KernelLevel>(level));
            EXPECT_FALSE(kernel.number_is_clean(field.data(), strlen(text))) << kernel.name;
        }
    }
}

}  // namespace
