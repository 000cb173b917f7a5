/*
 * These tests drive the command line reader with literal lists of words and compare what it
 * reports with tables of expected results. Most go through parse, which keeps the words alive in
 * one shared holder, stores the reader's answer in a shared variable and returns a small summary
 * for comparison; a test may then look further into that shared answer, which holds until the next
 * parse. The last two tests work on the option table itself: its entries must not clash, and the
 * help text and the manual page must agree with it. The manual test can also rewrite the page when
 * an environment variable asks for it.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The arguments as the program is given them: an empty entry 0, then the words.
struct Arguments {
    // All the strings are in place before the first pointer is taken, because a growing vector may
    // move its strings and leave earlier pointers dangling. For the same reason nothing may be
    // added to storage later, and a copy of this struct would still point into the original's
    // strings.
    explicit Arguments(const std::vector<std::string>& words) : storage{""} {
        storage.insert(storage.end(), words.begin(), words.end());
        for (auto& w : storage) pointers.push_back(w.data());
    }
    // Entry 0 is counted, as in main's argc, so the words {"a", "-w"} give 3. No null pointer
    // follows the last entry, so the count is the only mark of the end.
    int count() { return static_cast<int>(pointers.size()); }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// What a command line gave that these tests look at: the names, or the position of the
// argument refused (from 1), and the title and layout settings.
struct Parsed {
    int refused;  // 0: none
    std::vector<std::string> names;
    // title_mode holds the title's character itself, such as 'q', and 0 when no character was
    // given, so -t alone looks the same here as no title at all.
    int show_usage, title_mode, field_per_line;
    // Every member takes part in the comparison, so a row for a refused line must also give the
    // settings read before the refusal: {"-?", "-x"} expects refused 2 with show_usage 1.
    bool operator==(const Parsed&) const = default;
};

// GoogleTest prints a Parsed with this operator when an expectation fails; it stands in the
// namespace of Parsed so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Parsed& p) {
    out << "refused " << p.refused << " names";
    for (const auto& n : p.names) out << " [" << n << "]";
    return out << " usage " << p.show_usage << " title " << p.title_mode << " per-line "
               << p.field_per_line;
}

// The last command line read, and its arguments, which its texts point into.
CommandLine line;
// It must live as long as line is used, since the names, the refused argument and the export texts
// in line are pointers into these strings.
std::unique_ptr<Arguments> held;

// Reads the words into line and sums up the result. The words come by value and stay untouched
// here, so they serve at the end as the reference against which the strings given to the reader
// are checked.
Parsed parse(std::vector<std::string> words) {
    // This frees the arguments of the previous call, so texts saved from an earlier line must not
    // be used after it.
    held = std::make_unique<Arguments>(words);
    Arguments& arguments = *held;
    line = read_command_line(arguments.count(), arguments.pointers.data());
    // The settings are copied whether or not an argument was refused; only the names and the
    // position depend on that.
    Parsed parsed{
        0, {}, line.options.show_usage, line.options.title_mode, line.options.field_per_line};
    if (line.refusal != Refusal::none) {
        for (int i = 1; i < arguments.count(); ++i) {
            // Pointers are compared, not texts, so two equal words are told apart. This also
            // requires the reader to report the start of the argument, not a place inside it.
            if (arguments.pointers[i] == line.refused) parsed.refused = i;
        }
        EXPECT_NE(parsed.refused, 0) << "the argument refused is one of them";
    } else {
        // Names are copied only when nothing was refused, which is why {"a", "b", "-x"} expects
        // position 3 and no names although two came before it.
        for (const char* name : line.names) parsed.names.emplace_back(name);
    }
    // The texts of the arguments are never changed.
    for (size_t i = 1; i < arguments.storage.size(); ++i) {
        // The index differs by one because storage begins with the empty entry 0.
        EXPECT_EQ(arguments.storage[i], words[i - 1]);
    }
    return parsed;
}

TEST(ParseOptions, Table) {
    struct Case {
        std::vector<std::string> words;
        Parsed expected;
    };
    // Letters in one argument are read from left to right until one takes the rest: in -wtq, w is
    // set and t takes q, while in -w?t the t ends the argument and gets no character. The a after
    // a lone -t is therefore a name, and a later title replaces an earlier one.
    const Case cases[] = {
        {{}, {0, {}, 0, 0, 0}},
        {{"a", "-w", "b", "c"}, {0, {"a", "b", "c"}, 0, 0, 1}},
        {{"-tq", "a", "b", "c"}, {0, {"a", "b", "c"}, 0, 'q', 0}},
        {{"-tQ"}, {0, {}, 0, 'Q', 0}},
        {{"-Tx"}, {0, {}, 0, 'x', 0}},
        {{"-t", "a"}, {0, {"a"}, 0, 0, 0}},
        {{"-tw"}, {0, {}, 0, 'w', 0}},
        {{"-wtq"}, {0, {}, 0, 'q', 1}},
        {{"-W"}, {0, {}, 0, 0, 1}},
        {{"-tq", "-tx"}, {0, {}, 0, 'x', 0}},
        {{"-", "a"}, {1, {}, 0, 0, 0}},
        {{"--", "-x", "a", "--", "-"}, {0, {"-x", "a", "--", "-"}, 0, 0, 0}},
        {{"a", "--", "-w"}, {0, {"a", "-w"}, 0, 0, 0}},
        {{"a", "b", "-x"}, {3, {}, 0, 0, 0}},
        {{"-?", "-x"}, {2, {}, 1, 0, 0}},
        {{"-x", "-?"}, {1, {}, 0, 0, 0}},
        {{"-Q"}, {1, {}, 0, 0, 0}},
        {{"-X"}, {1, {}, 0, 0, 0}},
        {{"-w?t"}, {0, {}, 1, 0, 1}},
        {{"a", "b", "c", "d", "e"}, {0, {"a", "b", "c", "d", "e"}, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(parse(c.words), c.expected);
    }
}

TEST(ParseOptions, Jobs) {
    struct Case {
        std::vector<std::string> words;
        int refused, jobs;  // refused: the argument's position, 0 for none
        std::vector<std::string> names;
    };
    // The number is all that follows j, so -j4w is refused instead of being read as 4 and w. When
    // -j takes the next argument and that is no number, the position is that of -j: {"-j", "x"}
    // gives 1. The long form takes its number only after an equals sign. 32767 and 32768 stand on
    // either side of the upper limit.
    const Case cases[] = {
        {{"-j4", "a", "b", "c"}, 0, 4, {"a", "b", "c"}},
        {{"a", "-j", "1", "b", "c"}, 0, 1, {"a", "b", "c"}},
        {{"--jobs=2", "a"}, 0, 2, {"a"}},
        {{"-wj", "3", "a"}, 0, 3, {"a"}},
        {{"-j32767"}, 0, 32767, {}},
        {{"-j4", "-j2"}, 0, 2, {}},
        {{"a", "-j"}, 2, 0, {}},  // no number
        {{"-j0"}, 1, 0, {}},
        {{"-j", "x"}, 1, 0, {}},
        {{"-j4w"}, 1, 0, {}},
        {{"-j32768"}, 1, 0, {}},
        {{"--jobs="}, 1, 0, {}},
        {{"--jobs=-1"}, 1, 0, {}},
        {{"--jobs", "2"}, 1, 0, {}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace);
        Parsed parsed = parse(c.words);
        EXPECT_EQ(parsed.refused, c.refused);
        // The jobs and names of a refused row are not compared, so their values in the table carry
        // no meaning.
        if (c.refused == 0) {
            EXPECT_EQ(line.options.jobs, c.jobs);
            EXPECT_EQ(parsed.names, c.names);
        }
    }
}

TEST(ParseOptions, CsvOutput) {
    struct Case {
        std::vector<std::string> words;
        int refused, csv_output, title_mode, field_per_line;
    };
    const Case cases[] = {
        {{"-c", "a", "b", "c"}, 0, 1, 0, 0},
        {{"-ctq"}, 0, 1, 'q', 0},
        {{"-wc"}, 0, 1, 0, 1},
        {{"-tc"}, 0, 0, 'c', 0},  // the c is the title's character
        {{"-C"}, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        Parsed parsed = parse(c.words);
        // Putting the four values in vectors makes them one expectation, whose failure prints them
        // all together.
        EXPECT_EQ((std::vector<int>{parsed.refused, line.options.csv, line.options.title_mode,
                                    line.options.field_per_line}),
                  (std::vector<int>{c.refused, c.csv_output, c.title_mode, c.field_per_line}));
    }
}

// Covers which request wins when several are given, then how an unknown letter is cut out of its
// argument for the message.
TEST(ParseOptions, HelpAndTheUnknownLetter) {
    // -h is --help, answered before anything else; -th is a title of h.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"-h"}, {"-wh", "a"}, {"-x", "-h"}, {"-xh"}, {"--help", "--version"}}) {
        parse(words);
        EXPECT_EQ(line.action, Action::help) << words[0];
    }
    // With the order turned round from the last case above, the version wins: the first of the two
    // decides, not a fixed rank.
    parse({"--version", "-h"});
    EXPECT_EQ(line.action, Action::version);
    parse({"-th"});
    EXPECT_EQ(line.action, Action::translate) << "the title's character";
    EXPECT_EQ(line.options.title_mode, 'h');
    parse({"--", "-h"});
    EXPECT_EQ(line.action, Action::translate) << "after --, a name";

    struct Case {
        std::vector<std::string> words;
        std::string shown;
    };
    // The escapes spell UTF-8 characters of two and three bytes. In "-w\xc3\xa9x" the w is known,
    // so the letter reported starts at \xc3, and the name shown must take both bytes but not the x
    // after them. A hexadecimal escape runs on through any hexadecimal digit, so a letter from a
    // to f could not directly follow one here.
    const Case cases[] = {
        {{"a", "-cz"}, "-z"},
        {{"-H"}, "-H"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"-w\xc3\xa9x"}, "-\xc3\xa9"},
        {{"-\xe2\x82\xac"}, "-\xe2\x82\xac"},
        {{"-\xa9"}, "-\xa9"},  // a byte that starts no character is shown alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // These arguments are local instead of held by parse, and must outlive the call that names
        // the option, since refused and letter point into them.
        Arguments arguments(c.words);
        CommandLine read = read_command_line(arguments.count(), arguments.pointers.data());
        // Any other refusal may leave letter null, so the test stops here before passing it on.
        ASSERT_EQ(read.refusal, Refusal::unknown_option);
        char shown[UNKNOWN_OPTION_SIZE];
        // The returned pointer is wrapped in a string so that the characters are compared, not the
        // addresses.
        EXPECT_EQ(std::string(name_unknown_option(read.refused, read.letter, shown)), c.shown);
    }
}

TEST(ParseOptions, QuietAndRange) {
    struct Case {
        std::vector<std::string> words;
        int refused, quiet;
        bool has_range;
        uint64_t start, end;
    };
    // The greatest offset accepted is 9223372036854775807, the top of a signed 64-bit integer,
    // although the fields are unsigned; 18446744073709551615 would fit them and is still refused.
    // Equal ends, as in 17:17, are allowed. In -cqtq the first q is the option and the second is
    // the title's character.
    const Case cases[] = {
        {{"-q", "a", "b", "c"}, 0, 1, false, 0, 0},
        {{"-cqtq"}, 0, 1, false, 0, 0},
        {{"a", "--range=0:100", "b", "c"}, 0, 0, true, 0, 100},
        {{"--range=17:17"}, 0, 0, true, 17, 17},
        {{"--range=0:18446744073709551615"}, 1, 0, false, 0, 0},  // past the greatest offset
        {{"--range=0:9223372036854775807"}, 0, 0, true, 0, 9223372036854775807u},
        {{"--range=5:4"}, 1, 0, false, 0, 0},
        {{"--range=5"}, 1, 0, false, 0, 0},
        {{"--range=:5"}, 1, 0, false, 0, 0},
        {{"--range=1:5x"}, 1, 0, false, 0, 0},
        {{"--range=-1:5"}, 1, 0, false, 0, 0},
        {{"--range= 1:5"}, 1, 0, false, 0, 0},
        {{"--range"}, 1, 0, false, 0, 0},
        {{"a", "--ranges=1:2"}, 2, 0, false, 0, 0},
        {{"--"}, 0, 0, false, 0, 0},
        {{"-Q"}, 1, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace);
        Parsed parsed = parse(c.words);
        EXPECT_EQ(parsed.refused, c.refused);
        EXPECT_EQ(line.options.quiet, c.quiet != 0);
        // This is checked for refused rows too, so a bad range must leave has_range false; the
        // bounds are compared only when a range is expected.
        EXPECT_EQ(line.options.has_range, c.has_range);
        if (c.has_range) {
            EXPECT_EQ(line.options.range_start, c.start);
            EXPECT_EQ(line.options.range_end, c.end);
        }
    }
}

TEST(ReadCommandLine, ExportOptionsAreTakenAsGiven) {
    parse({"--encoding=CP850", "--decimal-comma", "--select=1:D", "--skip=2", "--bom",
           "--separator=;", "--encoding=UTF-8"});
    ASSERT_EQ(line.refusal, Refusal::none);
    const ExportTexts& texts = line.options.export_texts;
    EXPECT_STREQ(texts.encoding, "UTF-8") << "a later option replaces an earlier one";
    EXPECT_TRUE(texts.decimal_comma);
    // The selection is still the text as typed; reading the command line does not interpret it.
    EXPECT_STREQ(texts.select, "1:D");
    EXPECT_STREQ(texts.skip, "2");
    EXPECT_TRUE(texts.bom);
    EXPECT_STREQ(texts.separator, ";");
    // An empty value is the value's fault, which settle_export_options tells.
    parse({"--skip="});
    EXPECT_EQ(line.refusal, Refusal::none);
    // The text must be empty but not null, since EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(line.options.export_texts.skip, "");
}

TEST(ReadCommandLine, WhatToDoAndWhatIsRefused) {
    struct Case {
        std::vector<std::string> words;
        Action action;
        Refusal refusal;
        const char* wants;  // the refused option's, or nullptr
    };
    // The action is the one reached when reading stopped: {"--check", "-x"} keeps check, while
    // {"-x", "--check"} is still translate. A split keeps its action even when its usage is wrong.
    // --jobs without a value is a wrong_value, whereas --jobs=x has a refusal of its own. With
    // {"-x", "--version"} the unknown option is not reported at all.
    const Case cases[] = {
        {{"a", "b", "c"}, Action::translate, Refusal::none, nullptr},
        {{}, Action::translate, Refusal::none, nullptr},
        {{"-?", "a"}, Action::usage, Refusal::none, nullptr},
        {{"-?", "--check", "a", "b"}, Action::usage, Refusal::none, nullptr},
        {{"--check", "a", "b"}, Action::check, Refusal::none, nullptr},
        {{"--check=out.csv", "a", "b"}, Action::check, Refusal::none, nullptr},
        {{"--preview=3", "a", "b"}, Action::preview, Refusal::none, nullptr},
        {{"--check", "--preview", "a", "b"}, Action::check, Refusal::none, nullptr},
        {{"--check", "-x", "a", "b"}, Action::check, Refusal::unknown_option, nullptr},
        {{"-x", "--check", "a", "b"}, Action::translate, Refusal::unknown_option, nullptr},
        {{"--split=3", "a"}, Action::split, Refusal::none, nullptr},
        {{"a", "--split=3"}, Action::split, Refusal::none, nullptr},
        {{"--split=3", "-q", "a"}, Action::split, Refusal::split_usage, nullptr},
        {{"--split=0", "a"}, Action::split, Refusal::split_usage, nullptr},
        {{"--split", "a"}, Action::split, Refusal::split_usage, nullptr},
        {{"--split=2", "a", "b"}, Action::split, Refusal::split_usage, nullptr},
        {{"--split=2", "--", "-a"}, Action::split, Refusal::none, nullptr},
        {{"--", "--split=2", "a"}, Action::translate, Refusal::none, nullptr},
        {{"--preview=0"},
         Action::translate,
         Refusal::wrong_value,
         " wants a number of records from 1 to 1000 after the ="},
        {{"--check="},
         Action::translate,
         Refusal::wrong_value,
         " wants the name of a file after the ="},
        {{"--range=1"},
         Action::translate,
         Refusal::wrong_value,
         " wants START:END, two byte offsets, START no greater than END"},
        {{"--encoding"},
         Action::translate,
         Refusal::wrong_value,
         " wants a code page: --encoding=NAME"},
        {{"--jobs"},
         Action::translate,
         Refusal::wrong_value,
         " wants a number of processors from 1 to 32767: --jobs=N"},
        {{"--jobs=x"}, Action::translate, Refusal::no_jobs_number, nullptr},
        {{"--sync=1"}, Action::translate, Refusal::no_value_wanted, nullptr},
        {{"--bom=yes"}, Action::translate, Refusal::no_value_wanted, nullptr},
        {{"--help=1"}, Action::translate, Refusal::no_value_wanted, nullptr},
        {{"-"}, Action::translate, Refusal::lone_minus, nullptr},
        {{"--=x"}, Action::translate, Refusal::unknown_option, nullptr},
        {{"--Encoding=CP850"}, Action::translate, Refusal::unknown_option, nullptr},
        {{"-x", "--version"}, Action::version, Refusal::none, nullptr},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace);
        parse(c.words);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.refusal, c.refusal);
        // A null here means only that the row does not look at the option, not that the option has
        // no such text.
        if (c.wants != nullptr) {
            ASSERT_NE(line.option, nullptr);
            EXPECT_STREQ(line.option->wants, c.wants);
        }
    }
}

TEST(OptionTable, EachOptionOnceInTheHelpAndTheManual) {
    std::string help = help_text();
    std::string manual = manual_options();
    for (size_t i = 0; i < OPTION_COUNT; ++i) {
        const OptionSpec& option = OPTION_TABLE[i];
        // An option without a long name is traced by its letter, since a string cannot be made
        // from a null pointer.
        SCOPED_TRACE(option.name != nullptr ? option.name : std::string(1, option.letter));
        // Comparing with the earlier entries alone meets each pair once. Missing letters (0) and
        // missing names (null) are left out, as many options may lack the same one.
        for (size_t j = 0; j < i; ++j) {
            const OptionSpec& other = OPTION_TABLE[j];
            EXPECT_FALSE(option.letter != 0 && option.letter == other.letter) << "one letter";
            EXPECT_FALSE(option.name != nullptr && other.name != nullptr &&
                         strcmp(option.name, other.name) == 0)
                << "one name";
        }
        if (option.help != nullptr) {
            EXPECT_NE(help.find(option.help), std::string::npos);
        }
        // A null entry would make the search below undefined, so the test ends here instead of
        // going on.
        ASSERT_NE(option.manual, nullptr);
        EXPECT_EQ(manual.find(option.manual), manual.rfind(option.manual)) << "once";
    }
}

TEST(OptionTable, TheManualsOptionsAreTheTables) {
    // doc/rk.1 holds the section that the table makes, from .SH OPTIONS to the next .SH: a
    // change to an option in the table is made in the manual too.
    std::ifstream in(RK_MANUAL, std::ios::binary);
    ASSERT_TRUE(in) << RK_MANUAL;
    // The page is read whole into memory, which the update below relies on, as opening the file
    // for writing empties it. The parentheses around the first iterator keep this from being
    // parsed as a function declaration.
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newline in front ties the match to the start of a line, so start is the position of that
    // newline and the heading begins one further on.
    size_t start = page.find("\n.SH OPTIONS\n");
    ASSERT_NE(start, std::string::npos);
    // Searching from start + 1 passes over the newline of the section's own heading, which would
    // otherwise match at once.
    size_t end = page.find("\n.SH ", start + 1);
    ASSERT_NE(end, std::string::npos);
    // The section keeps its closing newline and drops the one before its heading: with start 10
    // and end 50, it is the 40 characters from 11 to 50.
    std::string section = page.substr(start + 1, end - start);
    std::string made = manual_options();
    if (getenv("RK_UPDATE_MANUAL") != nullptr && section != made) {
        // RK_UPDATE_MANUAL=1 puts the table's section in doc/rk.1.
        std::ofstream out(RK_MANUAL, std::ios::binary);
        // The two pieces kept are exactly what lies outside section, so the next heading stays at
        // the start of a line as long as the made text ends in a newline.
        out << page.substr(0, start + 1) << made << page.substr(end + 1);
        // section still holds the old text, so comparing it now would fail; the next run checks
        // the new page.
        return;
    }
    EXPECT_EQ(section, made) << "RK_UPDATE_MANUAL=1 puts the section the table makes in "
                             << RK_MANUAL;
}

}  // namespace
