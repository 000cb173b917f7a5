/*
 * Compares the formatting functions with exact expected texts: every conversion letter, the cut at
 * the end of the buffer, and control bytes shown or kept. Most checks are rows of a table, and
 * SCOPED_TRACE names the row that fails.
 */
#include "textio/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatText, Conversions) {
    char buffer[512];
    std::string long_text(250, 'n');
    struct Case {
        const char* name;
        std::string got;
        std::string expected;
    };
    // All rows format into the one buffer. That works because got is a std::string, which copies
    // each result before the next row's call overwrites it. For 40000, %d keeps the low 16 bits:
    // 40000 - 65536 = -25536.
    const Case cases[] = {
        {"plain", format_text(buffer, sizeof buffer, "no conversions\n"), "no conversions\n"},
        {"%s cut at 200", format_text(buffer, sizeof buffer, "<%s>", long_text.c_str()),
         std::string("<").append(long_text, 0, 200).append(">")},
        {"%d negative", format_text(buffer, sizeof buffer, "%d", int16_t{-32768}), "-32768"},
        {"%d zero", format_text(buffer, sizeof buffer, "%d", 0), "0"},
        {"%d keeps 16 bits", format_text(buffer, sizeof buffer, "%d", 40000), "-25536"},
        {"%u largest 16-bit", format_text(buffer, sizeof buffer, "%u", uint16_t{65535}), "65535"},
        {"%u beyond 16 bits", format_text(buffer, sizeof buffer, "%u", uint64_t{70000}), "70000"},
        {"%c", format_text(buffer, sizeof buffer, "[%c]", 'X'), "[X]"},
        {"%g", format_text(buffer, sizeof buffer, "%g", 0.5), "5.000000E-1"},
        {"several", format_text(buffer, sizeof buffer, "%s has %d fields", "a.txt", 3),
         "a.txt has 3 fields"},
        {"controls of arguments made visible",
         format_visible(buffer, sizeof buffer, true, "\n\r%s %c\t", "\x1b]0;x\a\x7f\t\n", '\x01'),
         "\n\r^[]0;x^G^?\t\n ^A\t"},
        {"controls kept when not asked",
         format_visible(buffer, sizeof buffer, false, "%s", "\x1b[2J"), "\x1b[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(FormatText, CutsToTheBuffer) {
    // Room for seven characters and the NUL, so "abcdefghijk" is cut after the g.
    char buffer[8];
    EXPECT_EQ(std::string(format_text(buffer, sizeof buffer, "%s", "abcdefghijk")), "abcdefg");
}

TEST(CopyCaretVisible, EveryControlByte) {
    struct Case {
        // A std::string, since it carries its length and so can hold the NUL of the "^@z" row.
        std::string text;
        size_t size;
        std::string shown;
    };
    const Case cases[] = {
        {"x5", 64, "x5"},
        {"\t", 64, "^I"},
        {"a\nb\r", 64, "a^Jb^M"},
        {"\x1b[1m\x7f", 64, "^[[1m^?"},
        {std::string("\0z", 2), 64, "^@z"},
        {"\xc3\xa9", 64, "\xc3\xa9"},
        {"abc\t", 5, "abc"},  // a pair that does not fit whole is left out
        {"abcdef", 4, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // As large as the largest size in the table; the function is told c.size, which sets where
        // the cut falls.
        char buffer[64];
        EXPECT_EQ(std::string(copy_caret_visible(buffer, c.size, c.text.data(), c.text.size())),
                  c.shown);
    }
}

}  // namespace
