/*
 * Checks the field writers and the line rules against exact bytes, offsets and counts. A text for
 * put_encoded_text_field goes through in_record, which adds the margin a writer may read, and
 * encoded_text, which opens the code page and sizes the output. Input in a code page is given as
 * hex escapes, expected text as UTF-8.
 */
#include "translate/export_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "translate/field_text.h"

namespace {

// The field as a record holds it: followed by the margin the writers may read.
std::vector<char> in_record(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.resize(text.size() + BUFFER_MARGIN, ' ');
    return bytes;
}

std::string encoded_text(const std::string& text, const char* code_page, bool csv,
                         uint64_t* replaced) {
    TextEncoding encoding;
    EXPECT_EQ(encoding.open(code_page), nullptr);
    std::vector<char> field = in_record(text);
    // Twice the bound, because standard CSV doubles each double quote of the text.
    std::vector<char> out(2 * encoded_text_bound(text.size()) + BUFFER_MARGIN);
    char* end =
        put_encoded_text_field(out.data(), field.data(), text.size(), encoding, csv, replaced);
    return std::string(out.data(), end);
}

TEST(ExportFields, EncodedTextFields) {
    struct Case {
        std::string text;
        const char* code_page;
        bool csv;
        std::string written;
        uint64_t replaced;
    };
    // The same byte 0x81 is ü in CP850 but has no character in CP1252, where it is written as
    // U+FFFD (EF BF BD) and counted once. White space in front is kept, and six blanks leave just
    // the two quotes.
    const Case cases[] = {
        {"M\x81ller GmbH   ", "CP850", false, "\"Müller GmbH\"", 0},
        {"  Zo\x89 \"Zed\" ", "CP850", false, "\"  Zoë \"Zed\"\"", 0},
        {"  Zo\x89 \"Zed\" ", "CP850", true, "\"  Zoë \"\"Zed\"\"\"", 0},
        {"caf\xE9\x81", "CP1252", true, "\"café\xEF\xBF\xBD\"", 1},
        {"M\xC3\xBCller\xFF  ", "UTF-8", false, "\"Müller\xEF\xBF\xBD\"", 1},
        {"      ", "CP437", false, "\"\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        uint64_t replaced = 0;
        EXPECT_EQ(encoded_text(c.text, c.code_page, c.csv, &replaced), c.written);
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(ExportFields, EncodeInPlace) {
    TextEncoding encoding;
    ASSERT_EQ(encoding.open("CP858"), nullptr);
    char buffer[64] = "-12\xD5";
    uint64_t replaced = 0;
    char* end = encode_in_place(buffer, buffer + 4, encoding, &replaced);
    // The one byte 0xD5 becomes the three of the euro sign, so end is buffer + 6.
    EXPECT_EQ(std::string(buffer, end), "-12€");
    char plain[64] = "1234.50";
    EXPECT_EQ(encode_in_place(plain, plain + 7, encoding, &replaced), plain + 7);
    EXPECT_EQ(replaced, 0u);
}

TEST(ExportFields, QuotedForASeparator) {
    struct Case {
        std::string text;
        char separator;
        std::string written;
    };
    // A double quote calls for quoting even without the separator: 12" grows from 3 bytes to 6.
    const Case cases[] = {
        {"1234.50", ';', "1234.50"}, {"1;5", ';', "\"1;5\""}, {"12\"", '\t', "\"12\"\"\""},
        {"A|B", '|', "\"A|B\""},     {"A|B", ';', "A|B"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        memcpy(buffer, c.text.data(), c.text.size());
        char* end = quote_for_separator(buffer, buffer + c.text.size(), c.separator);
        EXPECT_EQ(std::string(buffer, end), c.written);
    }
}

TEST(ExportFields, Utf8CharacterStarts) {
    const std::string line =
        "Mü\xFF"
        "€x\n";
    uint16_t starts[16];
    size_t count = utf8_character_starts(line.data(), line.size(), starts);
    EXPECT_EQ(count, 6u);
    // ü takes bytes 1 and 2, the stray 0xFF byte 3 alone, € bytes 4 to 6; the last entry, 9, is
    // the length.
    EXPECT_EQ(std::vector<uint16_t>(starts, starts + count + 1),
              (std::vector<uint16_t>{0, 1, 3, 4, 7, 8, 9}));
}

TEST(ExportFields, LineSelection) {
    LineSelection detail;
    detail.column = 1;
    strcpy(detail.text, "D");
    detail.text_length = 1;
    LineSelection later;
    later.column = 4;
    strcpy(later.text, "ab");
    later.text_length = 2;
    LineSelection utf8 = later;
    utf8.utf8 = true;
    struct Case {
        const LineSelection& selection;
        std::string line;
        bool selected;
    };
    // ü is two bytes, so in ü3ab the text ab stands at byte column 4 but at character column 3:
    // later takes the line and utf8 does not.
    const Case cases[] = {
        {detail, "D0001", true},  {detail, "H0001", false}, {detail, "", false},
        {detail, "d0001", false}, {later, "123ab", true},   {later, "123a", false},
        {later, "12ab", false},   {later, "ü3ab", true},    {utf8, "ü3ab", false},
        {utf8, "üx3ab", true},    {utf8, "\xFFx3ab", true}, {utf8, "üx", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_is_selected(c.selection, c.line.data(), c.line.size()), c.selected)
            << c.line;
    }
}

}  // namespace
