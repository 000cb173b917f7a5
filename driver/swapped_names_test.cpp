#include "driver/swapped_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The widths of the first lines, the bytes given whole or a few at a time, as a file is read.
long widths_of(const std::string& bytes, const LineLook& look, size_t piece) {
    FirstLineWidths widths(look);
    std::string pending;
    for (size_t at = 0; at < bytes.size() && !widths.done(); at += piece) {
        pending += bytes.substr(at, piece);
        bool at_end = at + piece >= bytes.size();
        pending.erase(0, widths.take(pending.data(), pending.size(), at_end));
    }
    if (bytes.empty()) widths.take("", 0, true);
    return widths.width();
}

TEST(FirstLineWidths, AreThoseOfTheLinesTheRunTranslates) {
    LineSelection details;
    details.column = 1;
    details.text[0] = 'D';
    details.text_length = 1;
    LineLook plain;
    LineLook skip_two;
    skip_two.skip = 2;
    LineLook only_details;
    only_details.selection = &details;
    LineLook utf8;
    utf8.utf8 = true;
    struct Case {
        const char* name;
        std::string bytes;
        LineLook look;
        long width;
    };
    const Case cases[] = {
        {"lines of one width", "abcd\r\nefgh\r\n\r\nijkl\n", plain, 4},
        {"widths that differ", "abcd\r\nefg\r\n", plain, LINE_WIDTHS_DIFFER},
        {"only the first five lines count", "ab\nab\nab\nab\nab\nabc\n", plain, 2},
        {"a last line without a line end counts", "abcd", plain, 4},
        {"and must fit too", "abcd\r\nabc", plain, LINE_WIDTHS_DIFFER},
        {"an empty file", "", plain, 0},
        {"a Ctrl-Z ends it",
         "ab\n\x1a"
         "abc\n",
         plain, 2},
        {"the lines --skip passes over do not count", "title\r\n\r\nabcd\r\nefgh\r\n", skip_two, 4},
        {"an empty line is a line --skip passes over", "\r\nabc\r\nabcd\r\n", skip_two, 4},
        {"only the lines --select chooses", "H1\r\nD123\r\nD456\r\nT9\r\n", only_details, 4},
        {"no line chosen", "H1\r\nT9\r\n", only_details, 0},
        {"characters of UTF-8", "K\xc3\xb6ln\r\nBonn\r\n", utf8, 4},
        {"bytes of a code page", "K\xc3\xb6ln\r\nBonn\r\n", plain, LINE_WIDTHS_DIFFER},
        {"a line of CRs is no line", "ab\r\n" + std::string(1500, '\r') + "\ncd\r\n", plain, 2},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(widths_of(c.bytes, c.look, piece), c.width);
        }
    }
}

}  // namespace
