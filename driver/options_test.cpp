/*
 * Checks parse_options and name_unknown_option against tables of argument lists. A positive result
 * is one more than the number of names, which then stand from arguments[1] on; a negative one is
 * minus the index of the refused argument. The helper parse builds the argument array, resets the
 * shared options and runs the parser. Settings that its summary leaves out, such as jobs or the
 * range, are read from the shared options, so a test must look at them before it calls parse
 * again.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
    int result;
    std::vector<std::string> names;
    int show_usage, title_mode, field_per_line;
    bool operator==(const Parsed&) const = default;
};

// GoogleTest prints both sides of a failed comparison with this operator; the title's character
// shows as its number, 113 for 'q'.
std::ostream& operator<<(std::ostream& out, const Parsed& p) {
    out << "result " << p.result << " names";
    for (const auto& n : p.names) out << " [" << n << "]";
    return out << " usage " << p.show_usage << " title " << p.title_mode << " per-line "
               << p.field_per_line;
}

Options options;

Parsed parse(std::vector<std::string> words) {
    // Without a fresh Options, a -w from one row would still be set in the next.
    options = Options{};
    std::vector<std::string> storage = {""};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> arguments;
    // The pointers lead into the strings of storage, which must have its final size by now:
    // growing it later could move the texts they point to.
    for (auto& w : storage) arguments.push_back(w.data());
    int result = parse_options(static_cast<int>(arguments.size()), arguments.data(), option_table,
                               OPTION_ROWS, options);
    Parsed parsed{result, {}, options.show_usage, options.title_mode, options.field_per_line};
    // A result of 4 copies arguments 1 to 3; a refusal is negative, so the bound becomes 1 and
    // names stays empty.
    for (int i = 1; i < (result > 0 ? result : 1); ++i) parsed.names.emplace_back(arguments[i]);
    // The texts of the arguments are never changed.
    for (size_t i = 1; i < storage.size(); ++i) EXPECT_EQ(storage[i], words[i - 1]);
    return parsed;
}

TEST(ParseOptions, Table) {
    struct Case {
        std::vector<std::string> words;
        Parsed expected;
    };
    // In -tw the w is the title's character, so field_per_line stays 0, while -wtq sets both. Only
    // the first -- is dropped: a later one is a name, as is a lone minus after it. With -? -x the
    // result is -2 but show_usage is 1, as the option before the refused one has taken effect.
    const Case cases[] = {
        {{}, {1, {}, 0, 0, 0}},
        {{"a", "-w", "b", "c"}, {4, {"a", "b", "c"}, 0, 0, 1}},
        {{"-tq", "a", "b", "c"}, {4, {"a", "b", "c"}, 0, 'q', 0}},
        {{"-tQ"}, {1, {}, 0, 'Q', 0}},
        {{"-Tx"}, {1, {}, 0, 'x', 0}},
        {{"-t", "a"}, {2, {"a"}, 0, 0, 0}},
        {{"-tw"}, {1, {}, 0, 'w', 0}},
        {{"-wtq"}, {1, {}, 0, 'q', 1}},
        {{"-W"}, {1, {}, 0, 0, 1}},
        {{"-tq", "-tx"}, {1, {}, 0, 'x', 0}},
        {{"-", "a"}, {-1, {}, 0, 0, 0}},
        {{"--", "-x", "a", "--", "-"}, {5, {"-x", "a", "--", "-"}, 0, 0, 0}},
        {{"a", "--", "-w"}, {3, {"a", "-w"}, 0, 0, 0}},
        {{"a", "b", "-x"}, {-3, {}, 0, 0, 0}},
        {{"-?", "-x"}, {-2, {}, 1, 0, 0}},
        {{"-x", "-?"}, {-1, {}, 0, 0, 0}},
        {{"-Q"}, {-1, {}, 0, 0, 0}},
        {{"-X"}, {-1, {}, 0, 0, 0}},
        {{"-w?t"}, {1, {}, 1, 0, 1}},
        {{"a", "b", "c", "d", "e"}, {6, {"a", "b", "c", "d", "e"}, 0, 0, 0}},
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
        int result, jobs;
        std::vector<std::string> names;
    };
    // A number in an argument of its own is no name: a -j 1 b c is five words but gives 4, for
    // three names. The last -j wins, and --jobs takes its number only after an equals sign. A
    // refused number leaves jobs at 0.
    const Case cases[] = {
        {{"-j4", "a", "b", "c"}, 4, 4, {"a", "b", "c"}},
        {{"a", "-j", "1", "b", "c"}, 4, 1, {"a", "b", "c"}},
        {{"--jobs=2", "a"}, 2, 2, {"a"}},
        {{"-wj", "3", "a"}, 2, 3, {"a"}},
        {{"-j32767"}, 1, 32767, {}},
        {{"-j4", "-j2"}, 1, 2, {}},
        {{"a", "-j"}, -2, 0, {}},  // no number
        {{"-j0"}, -1, 0, {}},
        {{"-j", "x"}, -1, 0, {}},
        {{"-j4w"}, -1, 0, {}},
        {{"-j32768"}, -1, 0, {}},
        {{"--jobs="}, -1, 0, {}},
        {{"--jobs=-1"}, -1, 0, {}},
        {{"--jobs", "2"}, -1, 0, {}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace);
        Parsed parsed = parse(c.words);
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(options.jobs, c.jobs);
        if (c.result > 0) {
            EXPECT_EQ(parsed.names, c.names);
        }
    }
}

TEST(ParseOptions, CsvOutput) {
    struct Case {
        std::vector<std::string> words;
        int result, csv_output, title_mode, field_per_line;
    };
    const Case cases[] = {
        {{"-c", "a", "b", "c"}, 4, 1, 0, 0},
        {{"-ctq"}, 1, 1, 'q', 0},
        {{"-wc"}, 1, 1, 0, 1},
        {{"-tc"}, 1, 0, 'c', 0},  // the c is the title's character
        {{"-C"}, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        Parsed parsed = parse(c.words);
        EXPECT_EQ((std::vector<int>{parsed.result, options.csv, options.title_mode,
                                    options.field_per_line}),
                  (std::vector<int>{c.result, c.csv_output, c.title_mode, c.field_per_line}));
    }
}

TEST(ParseOptions, HelpAndTheUnknownLetter) {
    EXPECT_EQ(parse({"-h"}).result, 1);
    EXPECT_EQ(options.show_help, 1);
    EXPECT_EQ(parse({"-wh", "a"}).result, 2);
    EXPECT_EQ(options.show_help, 1);
    EXPECT_EQ(parse({"-th"}).result, 1);
    EXPECT_EQ(options.show_help, 0) << "the title's character";

    struct Case {
        std::vector<std::string> words;
        std::string shown;
    };
    // Only the unknown letter is shown, behind a minus sign: -cz gives -z, since c is known. A
    // letter outside ASCII keeps all its UTF-8 bytes, and the x after it is left out.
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
        // This hides the shared options: the loop calls the parser itself, as parse gives back
        // neither the unknown letter nor the argument array.
        Options options;
        std::vector<std::string> storage = {""};
        storage.insert(storage.end(), c.words.begin(), c.words.end());
        std::vector<char*> arguments;
        for (auto& w : storage) arguments.push_back(w.data());
        const char* unknown = nullptr;
        int result = parse_options(static_cast<int>(arguments.size()), arguments.data(),
                                   option_table, OPTION_ROWS, options, &unknown);
        // An ASSERT, because -result is an index below: a positive result would reach before the
        // start of the array.
        ASSERT_LT(result, 0);
        char shown[UNKNOWN_OPTION_SIZE];
        EXPECT_EQ(std::string(name_unknown_option(arguments[-result], unknown, shown)), c.shown);
    }
}

TEST(ParseOptions, QuietAndRange) {
    struct Case {
        std::vector<std::string> words;
        int result, quiet;
        bool has_range;
        uint64_t start, end;
    };
    // The greatest offset taken is 2^63 - 1, though the fields hold unsigned 64-bit numbers. An
    // empty range such as 17:17 is accepted, a reversed one refused. In -cqtq the first q means
    // quiet, the second is the title's character.
    const Case cases[] = {
        {{"-q", "a", "b", "c"}, 4, 1, false, 0, 0},
        {{"-cqtq"}, 1, 1, false, 0, 0},
        {{"a", "--range=0:100", "b", "c"}, 4, 0, true, 0, 100},
        {{"--range=17:17"}, 1, 0, true, 17, 17},
        {{"--range=0:18446744073709551615"}, -1, 0, false, 0, 0},  // past the greatest offset
        {{"--range=0:9223372036854775807"}, 1, 0, true, 0, 9223372036854775807u},
        {{"--range=5:4"}, -1, 0, false, 0, 0},
        {{"--range=5"}, -1, 0, false, 0, 0},
        {{"--range=:5"}, -1, 0, false, 0, 0},
        {{"--range=1:5x"}, -1, 0, false, 0, 0},
        {{"--range=-1:5"}, -1, 0, false, 0, 0},
        {{"--range= 1:5"}, -1, 0, false, 0, 0},
        {{"--range"}, -1, 0, false, 0, 0},
        {{"a", "--ranges=1:2"}, -2, 0, false, 0, 0},
        {{"--"}, 1, 0, false, 0, 0},
        {{"-Q"}, -1, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace);
        Parsed parsed = parse(c.words);
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(options.quiet, c.quiet);
        EXPECT_EQ(options.has_range, c.has_range);
        if (c.has_range) {
            EXPECT_EQ(options.range_start, c.start);
            EXPECT_EQ(options.range_end, c.end);
        }
    }
}

}  // namespace
