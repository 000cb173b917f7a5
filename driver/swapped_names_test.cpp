/*
 * Checks the two ways of telling a data file from a translation of it: by the width of its first
 * lines, and by whether its bytes frame as records or read as text. Both tests run tables of small
 * inputs held in memory, so no file is opened. The first feeds each input through FirstLineWidths
 * in pieces of several sizes; the second calls records_frame and reads_as_lines on whole inputs,
 * then tries the rule that combines their answers.
 */
#include "driver/swapped_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The widths of the first lines, the bytes given whole or a few at a time, as a file is read.
long widths_of(const std::string& bytes, const LineLook& look, size_t piece) {
    FirstLineWidths widths(look);
    // Bytes that take leaves behind, such as the start of a line whose end has not come yet, stay
    // here and are given again in front of the next piece.
    std::string pending;
    for (size_t at = 0; at < bytes.size() && !widths.done(); at += piece) {
        pending += bytes.substr(at, piece);
        bool at_end = at + piece >= bytes.size();
        pending.erase(0, widths.take(pending.data(), pending.size(), at_end));
    }
    // The loop does not run for an empty input, so the end of the input is told here.
    if (bytes.empty()) widths.take("", 0, true);
    return widths.width();
}

TEST(FirstLineWidths, AreThoseOfTheLinesTheRunTranslates) {
    // Chooses the lines with a D in the first column: of H1, D123, D456 and T9 the two of width 4
    // remain, and the others cannot make the widths differ.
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
    // Köln is 5 bytes but 4 characters, so beside Bonn it gives 4 with utf8 set and widths that
    // differ without it.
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
        // Pieces of 1 and 3 bytes cut through line ends and UTF-8 characters, while 4096 holds any
        // of these inputs whole; the width must come out the same.
        for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(widths_of(c.bytes, c.look, piece), c.width);
        }
    }
}

TEST(RecordsLook, TellsDataFilesFromTheTextOfTheirTranslations) {
    RecordFraming fixed;
    fixed.kind = RecordKind::fixed;
    RecordFraming v;
    v.kind = RecordKind::v;
    RecordFraming vb;
    vb.kind = RecordKind::vb;
    RecordFraming v_little = v;
    v_little.little = true;
    const std::string csv = "\"Smith\",12.50\r\n\"Jones\",1.00\r\n";
    // Two records, whose lengths count their own 4-byte words: 6 for ab and 5 for c, 11 bytes in
    // all. The length is passed because the text holds NUL bytes.
    const std::string rdws = std::string("\0\x06\0\0ab\0\x05\0\0c", 11);
    struct Case {
        const char* name;
        std::string bytes;
        RecordFraming framing;
        // Used by the fixed framing only; the cases with descriptor words give 0.
        size_t record_length;
        bool frames;
        bool lines;
    };
    // The csv text has 29 bytes, which 4 does not divide; three more make 32, or 8 records, so
    // that text frames too. A block word of 15 covers its own 4 bytes and the 11 of rdws, while
    // one of 14 ends inside the second record.
    const Case cases[] = {
        {"whole fixed records", std::string(8, '\xc1'), fixed, 4, true, false},
        {"a record cut short", std::string(9, '\xc1'), fixed, 4, false, false},
        {"the text of a translation", csv, fixed, 4, false, true},
        {"text that frames by chance", csv + "abc", fixed, 4, true, true},
        {"UTF-8 ending in a Ctrl-Z", "K\xc3\xb6ln;1\n\x1a", fixed, 4, false, true},
        {"a Ctrl-Z inside",
         "ab\n\x1a"
         "cd\n",
         fixed, 7, true, false},
        {"no line end at all", "abcd", fixed, 4, true, false},
        {"a CR alone", "ab\rcd\n", fixed, 4, false, false},
        {"a code page's bytes", "K\xf6ln\n", fixed, 4, false, false},
        {"descriptor words", rdws, v, 0, true, false},
        {"the last word past the end", rdws.substr(0, 10), v, 0, false, false},
        {"words of a PC", std::string("\x06\0\0\0ab", 6), v_little, 0, true, false},
        {"text as words", csv, v, 0, false, true},
        {"a block of words", std::string("\0\x0f\0\0", 4) + rdws, vb, 0, true, false},
        {"a block its words do not fill", std::string("\0\x0e\0\0", 4) + rdws, vb, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no header or trailer in these cases, the size of the block is also the size of the
        // records.
        EXPECT_EQ(records_frame(c.bytes.data(), c.bytes.size(), c.bytes.size(), c.framing,
                                c.record_length),
                  c.frames);
        EXPECT_EQ(reads_as_lines(c.bytes.data(), c.bytes.size(), true), c.lines);
    }
    // Words that go on past the first block frame as far as they are seen.
    EXPECT_TRUE(records_frame(rdws.data(), 6, 1000, v, 0));
    // A character cut at the block's end is taken as whole.
    EXPECT_TRUE(reads_as_lines("ab\nK\xc3", 5, false));
    // The same bytes as a whole file fail, since the byte that should follow \xc3 can no longer
    // come.
    EXPECT_FALSE(reads_as_lines("ab\nK\xc3", 5, true));

    // The rule: a to-file that frames, while the from-file does not, or reads as text that
    // the to-file is not.
    const RecordsLook data{true, false};
    // Each look is named for the file it stands for: framing_text is text whose size happens to be
    // a whole number of records, as in the 32-byte case above.
    const RecordsLook text{false, true};
    const RecordsLook framing_text{true, true};
    const RecordsLook neither{false, false};
    EXPECT_TRUE(records_look_swapped(text, data));
    EXPECT_TRUE(records_look_swapped(framing_text, data));
    EXPECT_TRUE(records_look_swapped(neither, data));
    // Two files that both frame are told apart only by a from-file that reads as lines while the
    // to-file does not; without that difference the names stand.
    EXPECT_FALSE(records_look_swapped(data, data));
    EXPECT_FALSE(records_look_swapped(data, text));
    EXPECT_FALSE(records_look_swapped(data, framing_text));
    EXPECT_FALSE(records_look_swapped(framing_text, framing_text));
    EXPECT_FALSE(records_look_swapped(text, neither));
}

}  // namespace
