/*
 * Holds the kernels of each level the processor runs against answers got another way: the line
 * scans against the scalar level, the trims against is_white_space, the number kernels against
 * clean_number_field and number_problem. The parameterised tests take their level from EveryKernel
 * and hand its kernels, with a text, to a helper that runs both sides and compares results. Most
 * begin with chosen texts and go on with random ones from a fixed seed, so that a failing round
 * comes up again on the next run. The last test gives choose_kernel_level made-up processors, so
 * its result does not depend on the machine.
 */
#include "kernels/kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/bytes.h"
#include "kernels/number_grammar.h"

namespace {

// The reference of the comparisons. When the level under test is itself the scalar one, those
// compare it with itself, and only the checks against separately worked-out answers tell anything
// about it.
const Kernels& scalar() { return kernels_of(KernelLevel::scalar); }

// A copy of the text of exactly its size and 16 spare bytes after it, as the kernels' callers
// give them.
std::vector<char> with_margin(const std::string& text, char spare = 'x') {
    std::vector<char> copy(text.begin(), text.end());
    // These bytes lie outside the length the tests pass on: a kernel may load them, but they must
    // not change its answer.
    copy.insert(copy.end(), 16, spare);
    return copy;
}

// Every level is tested where the processor runs it.
class EveryKernel : public testing::TestWithParam<KernelLevel> {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test's body from running, so no instruction the processor
        // lacks is reached.
        if (!processor_runs(GetParam())) GTEST_SKIP() << "this processor has no such kernels";
    }
    const Kernels& kernel() const { return kernels_of(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Levels, EveryKernel,
                         testing::Values(KernelLevel::scalar, KernelLevel::sse2, KernelLevel::ssse3,
                                         KernelLevel::avx2, KernelLevel::avx512),
                         [](const testing::TestParamInfo<KernelLevel>& info) {
                             // Called for each level in the list, also for those SetUp then skips,
                             // so it may read the name from the table but must call no kernel.
                             return std::string(kernels_of(info.param).name);
                         });

// Bytes that mean something to some kernel, and a few that do not.
const char alphabet[] = {'a', 'Z', '0', '5', ' ', ' ', '\n', '\r', 26,  '\t', '\x80', '\xff',
                         127, 1,   '$', ',', '.', '-', '(',  ')',  '+', '/',  'C',    'r'};

std::string random_text(std::mt19937& random, size_t size) {
    std::string text(size, ' ');
    // The array has no closing NUL, so sizeof is exactly its count of bytes. The blank stands in
    // it twice and is drawn twice as often as any other byte.
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    return text;
}

void expect_same_lines(const Kernels& kernel, const std::string& data, size_t start, size_t limit,
                       size_t most) {
    // Unlike with_margin, this leaves no spare bytes: the scan is told the whole size and has to
    // stay within it.
    std::vector<char> copy(data.begin(), data.end());
    std::vector<UsualLine> expected(most + 1), found(most + 1);
    size_t expected_next = 0, next = 0;
    bool expected_plain = false, plain = false;
    size_t expected_count =
        scalar().find_usual_lines(copy.data(), copy.size(), start, limit, expected.data(), most,
                                  &expected_next, &expected_plain);
    size_t count = kernel.find_usual_lines(copy.data(), copy.size(), start, limit, found.data(),
                                           most, &next, &plain);
    // Entries beyond the count are not lines, so the counts must agree before the entries are
    // compared. A fatal failure leaves only this helper, which is why the random rounds ask
    // HasFatalFailure after each call.
    ASSERT_EQ(count, expected_count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(found[i].start, expected[i].start) << "line " << i;
        EXPECT_EQ(found[i].stored, expected[i].stored) << "line " << i;
    }
    EXPECT_EQ(next, expected_next);
    // Said to be plain only when they are.
    if (plain) {
        // The rule holds one way only: a kernel may leave its flag unset for lines the scalar scan
        // calls plain.
        EXPECT_TRUE(expected_plain);
    }
}

TEST_P(EveryKernel, FindsTheLinesOfTheScalarScan) {
    struct Case {
        const char* name;
        std::string data;
    };
    // The lengths are set against the blocks and the limits below. After 31 bytes the CR is byte
    // 31 and the LF byte 32, so a 32-byte block ends between them; 63 does the same for 64. The
    // 1030 CRs and the line of 1500 exceed the largest limit, 1024, while the line of 300 exceeds
    // just the limits 3 and 64.
    const Case cases[] = {
        {"LF lines", "abc\ndef\n\nxyz\n"},
        {"CR LF lines", "abc\r\ndef\r\n\r\n"},
        {"a lone CR", "abc\r\ndef\rx\nmore\n"},
        {"a Ctrl-Z",
         "abc\nde\x1A"
         "f\n"},
        {"a tab", "abc\nd\tef\n"},
        {"no line end", "abcdef"},
        {"a CR at the end", "abc\r"},
        {"a CR LF across 32 bytes", std::string(31, 'a') + "\r\n" + std::string(40, 'b') + "\n"},
        {"a CR LF across 64 bytes", std::string(63, 'a') + "\r\n" + std::string(70, 'b') + "\n"},
        {"a run of CRs", std::string(1030, '\r') + "\nabc\n"},
        {"long lines", std::string(300, 'a') + "\n" + std::string(1500, 'b') + "\n"},
        {"bytes outside ASCII", "ab\x80\ncd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t limit : {size_t{3}, size_t{64}, size_t{1024}}) {
            for (size_t start = 0; start < 3 && start <= c.data.size(); ++start) {
                // With 1 or 2 the scan can stop because the array is full, with lines still to
                // come, so next is checked there too; 64 is more than the lines of any case.
                for (size_t most : {size_t{1}, size_t{2}, size_t{64}}) {
                    expect_same_lines(kernel(), c.data, start, limit, most);
                }
            }
        }
    }
    std::mt19937 random(26);
    for (int round = 0; round < 3000; ++round) {
        std::string data = random_text(random, random() % 300);
        // Mostly plain lines, as files are.
        for (char& c : data) {
            // LFs are spared, so about one byte in 24 still ends a line, while three in four of
            // the others become plain.
            if (random() % 4 != 0 && c != '\n') c = 'q';
        }
        // The start may equal the size, which leaves nothing to scan.
        size_t start = data.empty() ? 0 : random() % (data.size() + 1);
        size_t limit = 1 + random() % 100;
        size_t most = 1 + random() % 70;
        SCOPED_TRACE(round);
        expect_same_lines(kernel(), data, start, limit, most);
        if (HasFatalFailure()) return;
    }
}

// Lines of a width: the kernel finds the lines of the scalar one, and those are the usual
// lines of the full scan, each plain, from their start on.
void expect_same_lines_of_width(const Kernels& kernel, const std::string& data, size_t start,
                                size_t width, size_t most) {
    std::vector<char> copy(data.begin(), data.end());
    std::vector<UsualLine> expected(most + 1), found(most + 1), usual(most + 1);
    size_t expected_next = 0, next = 0, usual_next = 0;
    size_t expected_count = scalar().find_lines_of_width(copy.data(), copy.size(), start, width,
                                                         expected.data(), most, &expected_next);
    size_t count = kernel.find_lines_of_width(copy.data(), copy.size(), start, width, found.data(),
                                              most, &next);
    ASSERT_EQ(count, expected_count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(found[i].start, expected[i].start) << "line " << i;
        EXPECT_EQ(found[i].stored, expected[i].stored) << "line " << i;
    }
    EXPECT_EQ(next, expected_next);
    // The full scan is asked for just as many lines as were found by width; otherwise it could run
    // on past the place where the width stopped fitting, and its next would differ. Its limit of
    // 1023 is above the widest line tested, 1000.
    size_t usual_count = scalar().find_usual_lines(
        copy.data(), copy.size(), start, 1023, usual.data(), expected_count, &usual_next, nullptr);
    ASSERT_EQ(usual_count, expected_count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(usual[i].start, expected[i].start) << "line " << i;
        // The stored length counts one byte for the line end, be it LF or CR LF: with width 3,
        // both "abc\n" and "abc\r\n" give 4, though the next line starts 4 bytes on in the first
        // and 5 in the second.
        EXPECT_EQ(usual[i].stored, width + 1) << "line " << i;
        // The width leaves the line end out, so false is passed: an LF or CR among these bytes
        // would mean a wrong line.
        EXPECT_TRUE(scalar().bytes_are_plain(copy.data() + expected[i].start, width, false));
    }
    EXPECT_EQ(usual_next, expected_next);
}

TEST_P(EveryKernel, FindsTheLinesOfAWidthOfTheScalarScan) {
    struct Case {
        const char* name;
        std::string data;
        size_t width;
    };
    // The search ends at the first line that does not fit, even if later ones would. In
    // "abc\nde\nfgh\n" the line at 0 is taken, then byte 7, where the second should end, is an f:
    // one line, and next is 4. In "abc\ndef\r" the CR at byte 7 has no LF after it, so next is 4
    // again. In the second line of 96 the tab is the last byte of the text, with a good line end
    // behind it.
    const Case cases[] = {
        {"LF lines", "abc\ndef\nxyz\n", 3},
        {"CR LF lines", "abc\r\ndef\r\nxy\r\n", 3},
        {"a shorter line", "abc\nde\nfgh\n", 3},
        {"a longer line", "abc\ndefg\nhij\n", 3},
        {"a lone CR", "abc\rdef\n", 3},
        {"a CR in the text", "a\rc\ndef\n", 3},
        {"a tab", "abc\nd\tf\n", 3},
        {"a Ctrl-Z",
         "abc\nd\x1A"
         "f\n",
         3},
        {"a byte outside ASCII",
         "abc\nd\x80"
         "f\n",
         3},
        {"DEL",
         "abc\nd\x7f"
         "f\n",
         3},
        {"no line end", "abc\ndef", 3},
        {"a CR at the end", "abc\ndef\r", 3},
        {"empty lines", "\n\n\r\nx\n", 0},
        {"lines of 32", std::string(32, 'a') + "\n" + std::string(32, 'b') + "\r\n", 32},
        {"lines of 96", std::string(96, 'a') + "\r\n" + std::string(95, 'b') + "\t\r\n", 96},
        {"lines of 1000", std::string(1000, 'a') + "\r\n" + std::string(1000, 'b') + "\n", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start inside a line tests refusals. From 1 in "abc\r\ndef\r\n" with width 3, byte 4 is
        // an LF, where the line should end, but the text "bc\r" holds a CR, so no line is found.
        for (size_t start = 0; start < 3 && start <= c.data.size(); ++start) {
            for (size_t most : {size_t{1}, size_t{2}, size_t{64}}) {
                expect_same_lines_of_width(kernel(), c.data, start, c.width, most);
            }
        }
    }
    // Lines of about the width, a stray byte in some, across the blocks of every level.
    std::mt19937 random(33);
    for (int round = 0; round < 4000; ++round) {
        // Widths of 1 to 140 lie below, at and above blocks of 16, 32 and 64 bytes, so texts
        // shorter than a block and texts of several blocks both occur.
        size_t width = 1 + random() % 140;
        std::string data;
        while (data.size() < 600) {
            // The length runs from width - 1 to width + 2 and is the width itself about one time
            // in three. As the width is at least 1, the subtraction cannot go below zero.
            std::string line(width + random() % 3 - (random() % 4 == 0 ? 1 : 0), 'q');
            for (char& c : line) {
                if (random() % 200 == 0) c = alphabet[random() % sizeof alphabet];
            }
            data += line + (random() % 2 == 0 ? "\n" : "\r\n");
        }
        // Taking off up to two bytes can leave the last line without its LF, ending in a lone CR,
        // or with no line end at all.
        data.resize(data.size() - random() % 3);
        SCOPED_TRACE(round);
        expect_same_lines_of_width(kernel(), data, random() % 3, width, 1 + random() % 64);
        if (HasFatalFailure()) return;
    }
}

TEST_P(EveryKernel, FindsTheStopsAndPlainBytesOfTheScalarOnes) {
    std::mt19937 random(10);
    for (int round = 0; round < 3000; ++round) {
        std::string text = random_text(random, random() % 80);
        for (char& c : text) {
            if (random() % 3 != 0) c = 'k';
        }
        std::vector<char> copy = with_margin(text);
        SCOPED_TRACE(text);
        for (bool with : {false, true}) {
            // Both kernels read the same buffer, so the pointers themselves can be compared,
            // nullptr included. The flag asks for tabs as stops here, and lets line ends count as
            // plain in the next check.
            EXPECT_EQ(kernel().find_line_stop(copy.data(), text.size(), with),
                      scalar().find_line_stop(copy.data(), text.size(), with));
            EXPECT_EQ(kernel().bytes_are_plain(copy.data(), text.size(), with),
                      scalar().bytes_are_plain(copy.data(), text.size(), with));
        }
    }
    // Each byte value at each place of a 40-byte run.
    for (int value = 0; value < 256; ++value) {
        // Forty bytes are two blocks of 16, or one of 32, with 8 left over, and less than one of
        // 64, so the odd byte falls both in whole blocks and in the rest.
        for (size_t at = 0; at < 40; ++at) {
            std::string text(40, 'x');
            text[at] = static_cast<char>(value);
            // The value is an int, so 128 to 255 stay above the range instead of turning negative
            // as a char might; 127, DEL, is not printable.
            bool printable = value >= 32 && value < 127;
            bool end = value == '\n' || value == '\r';
            ASSERT_EQ(kernel().bytes_are_plain(text.data(), text.size(), false), printable);
            ASSERT_EQ(kernel().bytes_are_plain(text.data(), text.size(), true), printable || end);
        }
    }
}

TEST_P(EveryKernel, TrimsTheWhiteSpaceOfTheOneRule) {
    for (int c = 1; c < 256; ++c) {
        // The sizes lie on both sides of 16, 32 and 64.
        for (size_t n : {size_t{5}, size_t{17}, size_t{20}, size_t{40}, size_t{70}}) {
            std::string text(n, 'x');
            memset(text.data() + 1, c, n - 1);
            // The margin is blank, so that white space seems to go on past the end: a kernel that
            // counted it would give a wrong length.
            std::vector<char> copy = with_margin(text, ' ');
            SCOPED_TRACE(c);
            size_t expected = is_white_space(static_cast<char>(c)) ? 1 : n;
            EXPECT_EQ(kernel().trimmed_length(copy.data(), n), expected);
            // From the second byte on the text is all one value. For n = 5 and a tab, the trimmed
            // length is 1 and the four bytes hold no other, so their count, 4, is the answer; for
            // a letter these are 5 and 0.
            EXPECT_EQ(kernel().first_non_white(copy.data() + 1, n - 1), expected == 1 ? n - 1 : 0);
        }
    }
}

// What the full cleaning gives a field.
std::string cleaned(const std::string& field) {
    std::vector<char> copy = with_margin(field);
    // Two bytes more than the field for a minus sign in front and the NUL behind, and 16 to spare,
    // as clean_number_field asks.
    std::vector<char> out(field.size() + 2 + 16);
    char* start;
    bool fraction;
    size_t n = clean_number_field(copy.data(), field.size(), out.data(), &start, &fraction);
    // The text is read from start, not from out: "12" is left one byte in, while "5-" gets its
    // minus sign in the first byte and gives "-5".
    return std::string(start, n);
}

bool grammar_finds_clean(const std::string& field) {
    std::vector<char> copy = with_margin(field);
    bool decimal_comma = false;
    // A field like 12,50 is no problem to number_problem, but two digits after the comma set the
    // mark, so it does not count as clean here.
    return number_problem(copy.data(), field.size(), NumberSyntax{}, &decimal_comma) == nullptr &&
           !decimal_comma;
}

// A number field through the kernel: what put_simple_number and put_checked_number write, or
// nothing when they leave it to the full cleaning; and whether each is sound.
void expect_number_kernels_sound(const Kernels& kernel, const std::string& field) {
    SCOPED_TRACE("field \"" + field + "\"");
    std::vector<char> copy = with_margin(field);
    char out[1100];
    std::string full = cleaned(field);
    // A null return leaves the field to the full cleaning and is accepted for any field; once an
    // end is given, the text must match byte for byte.
    if (char* end = kernel.put_simple_number(out, copy.data(), field.size())) {
        EXPECT_EQ(std::string(out, end), full);
    }
    bool clean = grammar_finds_clean(field);
    // A false answer proves nothing, so only a true one is held against the grammar.
    if (kernel.number_is_clean(copy.data(), field.size())) {
        EXPECT_TRUE(clean);
    }
    unsigned needs_full_test = 0;
    bool tested = false;
    char* end =
        kernel.put_checked_number(out, copy.data(), field.size(), &needs_full_test, &tested);
    if (end != nullptr) {
        EXPECT_EQ(std::string(out, end), full);
    }
    // The kernel vouches for the field only if it wrote or tested it and asks for no full test.
    // Both flags start cleared, so an end returned with them untouched counts as such a claim.
    if ((end != nullptr || tested) && needs_full_test == 0) {
        EXPECT_TRUE(clean);
    }
}

TEST_P(EveryKernel, CleansNumbersAsTheFullCleaningAndFindsThemCleanOnlyWhenTheyAre) {
    // Cleaning and grammar are separate questions: "CREDIT" is cleaned to "-EDIT", as its first CR
    // is taken for a credit mark, and "3-1/2" to "-31/2", yet neither is a number.
    const char* fields[] = {
        "",
        "   ",
        "1234",
        "  1,234.56 ",
        "(1,234.56)",
        "1,234.56-",
        "-$1,234.56",
        "+12",
        "$5.00CR",
        "$5.00cr",
        "5.00 CR",
        "CR12",
        "CREDIT",
        "abc",
        "1 2",
        "-",
        "()",
        "CR",
        "( 12)",
        "3-1/2",
        "1/2",
        "3 1/2",
        "-3 1/2",
        "5/0",
        "12,50",
        "1,2",
        "12.",
        ".5",
        "1.2.3",
        "12\t5",
        "  12\n",
        "0012",
        "1/0",
        "1 / 2",
        "1.5/2",
        "00003474-",
        "N/A",
        "n/a",
        "12,5",
        "1.234,56",
        "99999999999999999",
        "1234567890123456",
        "12345678901234567890",
    };
    for (const char* field : fields) expect_number_kernels_sound(kernel(), field);
    std::mt19937 random(31);
    const char number_bytes[] = "0123456789  ,.$+-()/CRcr\t";
    for (int round = 0; round < 20000; ++round) {
        std::string field(random() % 20, ' ');
        // One less than sizeof leaves out the literal's closing NUL.
        for (char& c : field) c = number_bytes[random() % (sizeof number_bytes - 1)];
        // Mostly digits, as amounts are.
        for (char& c : field) {
            // Digits are 10 of the 25 bytes drawn from; this raises their share to about seven in
            // ten.
            if (random() % 2 == 0) c = static_cast<char>('0' + random() % 10);
        }
        expect_number_kernels_sound(kernel(), field);
        // The number checks are not fatal ones, so HasFailure is asked here, not HasFatalFailure.
        if (HasFailure()) return;
    }
}

// The usual amounts are clean to every kernel: the fast paths take them.
TEST_P(EveryKernel, TakesTheUsualAmountsAsClean) {
    for (const char* field : {"   1234.56", "  -1,234.56", "$1,234.56", "(12.00)", "     0"}) {
        std::vector<char> copy = with_margin(field);
        // The test above lets a kernel decline any field; for these it must say yes.
        EXPECT_TRUE(kernel().number_is_clean(copy.data(), strlen(field))) << field;
    }
}

bool runs_all(KernelLevel) { return true; }
// Relies on the order of KernelLevel, in which a higher level compares greater.
bool runs_to_avx2(KernelLevel level) { return level <= KernelLevel::avx2; }
bool runs_sse2(KernelLevel level) { return level <= KernelLevel::sse2; }

TEST(KernelChoice, ForcedLevelsFallBackToTheBestTheProcessorHas) {
    struct Case {
        const char* forced;
        bool (*runs)(KernelLevel);
        KernelLevel chosen;
    };
    // A forced level the processor runs is taken even if a better one exists; one it lacks gives
    // way to the best it has. Names are matched by case, and an unknown or empty one counts as
    // none: "AVX2" on a processor that runs all gives avx512.
    const Case cases[] = {
        {nullptr, runs_all, KernelLevel::avx512},    {nullptr, runs_to_avx2, KernelLevel::avx2},
        {"scalar", runs_all, KernelLevel::scalar},   {"sse2", runs_to_avx2, KernelLevel::sse2},
        {"ssse3", runs_all, KernelLevel::ssse3},     {"avx2", runs_all, KernelLevel::avx2},
        {"avx512", runs_to_avx2, KernelLevel::avx2}, {"avx2", runs_sse2, KernelLevel::sse2},
        {"AVX2", runs_all, KernelLevel::avx512},     {"fast", runs_sse2, KernelLevel::sse2},
        {"", runs_all, KernelLevel::avx512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forced != nullptr ? c.forced : "(none)");
        EXPECT_EQ(choose_kernel_level(c.forced, c.runs), c.chosen);
    }
}

}  // namespace
