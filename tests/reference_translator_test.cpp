// The reference translator against the worked examples of the rules it is written from: if it
// is wrong, the tests that compare the program with it prove nothing.

#include "tests/reference_translator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/number_cases.h"

namespace {

using reference::Field;
using reference::Options;

// The limit of 1,024 counts bytes of the file before CRs are dropped, so a piece can come out
// shorter than that: 1,023 CRs and a b fill one piece, which gives "b" and leaves the LF to the
// next.
TEST(ReferenceTranslator, LineRules) {
    struct Case {
        const char* name;
        std::string from;
        std::vector<std::string> lines;
    };
    // With CR and LF after them, 1,023 characters make 1,025 bytes: the CR is the 1,024th and is
    // dropped, and the LF becomes a line of its own. One character fewer and the LF still fits in
    // the same piece.
    const std::string z1023(1023, 'z');
    const std::string long_line(2000, 'l');
    // Literals are split after \x1a because a hex escape takes in every hex digit that follows,
    // and the c, d, a and b of the text would be read as part of it. The NUL case gives its
    // length, since a plain literal would end at the NUL.
    const Case cases[] = {
        {"CR LF and a last line without an end", "ab\r\ncd", {"ab\n", "cd"}},
        {"CRs anywhere are dropped", "a\rb\r\r\n\r\n", {"ab\n", "\n"}},
        {"Ctrl-Z inside a line ends it",
         "ab\x1a"
         "cd\r\n",
         {"ab", "cd\n"}},
        {"Ctrl-Z at a line start ends the input",
         "ab\n\x1a"
         "cd\n",
         {"ab\n"}},
        {"a CR alone before the Ctrl-Z",
         "ab\n\r\x1a"
         "cd\n",
         {"ab\n"}},
        {"the file starts with Ctrl-Z",
         "\x1a"
         "abc",
         {}},
        {"1,023 characters and CR LF", z1023 + "\r\n", {z1023, "\n"}},
        {"1,022 characters and CR LF", z1023.substr(1) + "\r\n", {z1023.substr(1) + "\n"}},
        {"long lines in pieces of 1,024",
         long_line + "\n",
         {long_line.substr(0, 1024), long_line.substr(1024) + "\n"}},
        {"a run of 1,024 CRs is no line", "a\n" + std::string(1024, '\r') + "b\n", {"a\n", "b\n"}},
        {"runs of CRs longer still",
         "a\n" + std::string(3000, '\r') + "\nb\n",
         {"a\n", "\n", "b\n"}},
        {"1,023 CRs and a byte fill a line",
         "a\n" + std::string(1023, '\r') + "b\n",
         {"a\n", "b", "\n"}},
        {"a Ctrl-Z past the 1,024th byte",
         std::string(1024, 'x') + "\x1a"
                                  "b",
         {std::string(1024, 'x')}},
        {"NUL bytes are kept", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole vectors are compared, so a piece too many, too few or out of order fails like a
        // wrong byte.
        EXPECT_EQ(reference::read_lines(c.from), c.lines);
    }
}

TEST(ReferenceTranslator, CleanedNumbers) {
    for (const number_cases::CleanedNumber& c : number_cases::cleaned_numbers) {
        // The brackets show the blanks at either end of the field in a failure's message.
        SCOPED_TRACE("[" + c.field + "]");
        EXPECT_EQ(reference::clean_number(c.field), c.text);
    }
}

TEST(ReferenceTranslator, NumberForm) {
    for (const number_cases::NumberForm& c : number_cases::number_forms) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reference::number_form(c.value), c.text);
    }
}

// Goes through the three steps in the order an N field with a slash needs: the characters are
// cleaned, the cleaned text is valued, and the value is put in the general number form.
TEST(ReferenceTranslator, Fractions) {
    // Some expected values are not plain arithmetic and must stay so: "1.5/2" is 3.5, as 1 + 5/2
    // gives, "3-1/2" is -15.5, as -(31/2) gives, and a zero below the slash gives 0. The 23 nines
    // come out at about 2 to the 63rd, not at 1E23.
    const std::pair<std::string, const char*> cases[] = {
        {"1/2", "5.000000E-1"},
        {"3 1/2", "3.500000"},
        {"-3 1/2", "-3.500000"},
        {"(3 1/2)", "-3.500000"},
        {"3 1/2-", "-3.500000"},
        {"3 1/2CR", "-3.500000"},
        {"( 1/2)", "-5.000000E-1"},
        {"6/3", "2"},
        {"6 2/2", "7"},
        {"5/0", "0"},
        {"5 1/0", "0"},
        {"0/5", "0"},
        {"3-1/2", "-15.500000"},
        {"1.5/2", "3.500000"},
        {"1 / 2", "1"},
        {"1/2/3", "5.000000E-1"},
        {"100/3", "33.333333"},
        {"12 /", "0"},
        {"40000 1/2", "40000.500000"},
        {"1/40000", "2.500000E-5"},
        {"99999999999999999999999/1", "9.223372E18"},
    };
    for (const auto& [field, text] : cases) {
        std::string cleaned = reference::clean_number(field);
        EXPECT_EQ(reference::number_form(reference::fraction_value(cleaned)), text) << field;
    }
}

TEST(ReferenceTranslator, Records) {
    // The widths add up to 23, the length of the worked record: "Smith ", "xx", "  $12.50", "ABC"
    // and "Q1  ". The B field is written as three blanks whatever the record holds there, so ABC
    // does not show.
    const std::vector<Field> worked = {
        {'C', 6, "NAME"}, {'S', 2, "GAP"}, {'N', 8, "AMOUNT"}, {'B', 3, "PAD"}, {'C', 4, "CODE"}};
    struct Case {
        const char* name;
        std::vector<Field> layout;
        // Filled in the order title mode, field per line, CSV; {} means no title, fields side by
        // side and the traditional form with its Ctrl-Z.
        Options options;
        std::string from;
        std::string to;
    };
    // Small differences here are rules. A record that runs out leaves a comma after its last
    // value, but one used up by an S field gives a bare line end. The empty table writes three
    // line ends: one for the title and one for each of the two records that are not empty. After
    // 1,023 characters the LF arrives as a separate empty line, which adds no record.
    const Case cases[] = {
        {"worked example",
         worked,
         {},
         "Smith xx  $12.50ABCQ1  \r\n",
         "\"Smith\",12.50,\"   \",\"Q1\"\r\n\x1a"},
        {"one field per line",
         worked,
         {0, true, false},
         "Smith xx  $12.50ABCQ1  \r\n",
         "\"Smith\"\r\n12.50\r\n\"   \"\r\n\"Q1\"\r\n\r\n\x1a"},
        {"empty lines give nothing", {{'C', 3, "A"}}, {}, "\r\n\nabc\r\n", "\"abc\"\r\n\x1a"},
        {"blanks", {{'C', 3, "A"}, {'N', 3, "B"}}, {}, "      \r\n", "\"\",0\r\n\x1a"},
        {"short record", {{'C', 3, "A"}, {'C', 5, "B"}}, {}, "XYZ\r\n", "\"XYZ\",\r\n\x1a"},
        {"last entry S", {{'C', 3, "A"}, {'S', 2, "B"}}, {}, "XYZab\r\n", "\"XYZ\",\r\n\x1a"},
        {"S uses up the record", {{'S', 3, "A"}, {'C', 5, "B"}}, {}, "XYZ\r\n", "\r\n\x1a"},
        {"B past the end",
         {{'C', 2, "A"}, {'B', 4, "B"}},
         {},
         "abc\r\n",
         "\"ab\",\"    \"\r\n\x1a"},
        {"length 0",
         {{'C', 0, "A"}, {'B', 0, "B"}, {'C', 2, "C"}},
         {},
         "xy\r\n",
         "\"\",\"\",\"xy\"\r\n\x1a"},
        {"last line without end",
         {{'C', 2, "A"}, {'C', 1, "B"}},
         {},
         "abc",
         "\"ab\",\"c\"\r\n\x1a"},
        {"quotes and commas unchanged",
         {{'C', 8, "A"}},
         {},
         "  a\"b,c\r\n",
         "\"  a\"b,c\"\r\n\x1a"},
        {"empty table", {}, {'x', false, false}, "abc\r\n\r\ndef\r\n", "\r\n\r\n\r\n\x1a"},
        {"1,023 characters", {{'C', 1, "A"}}, {}, std::string(1023, 'z') + "\r\n", "\"z\"\r\n\x1a"},
        {"quoted title, one field per line",
         {{'C', 1, "A"}, {'S', 1, "B"}, {'N', 1, "C"}},
         {'q', true, false},
         "123\r\n",
         "\"A\"\r\n,\"B\"\r\n,\"C\"\r\n\r\n\"1\"\r\n3\r\n\r\n\x1a"},
        {"plain title, one field per line",
         {{'C', 1, "A"}, {'S', 1, "B"}, {'N', 1, "C"}},
         {'x', true, false},
         "123\r\n",
         "A,B,C\r\n\"1\"\r\n3\r\n\r\n\x1a"},
        {"standard CSV",
         {{'C', 8, "Name \"A\""},
          {'S', 2, "Gap"},
          {'N', 4, "Sum"},
          {'B', 2, "Pad"},
          {'S', 1, "End"}},
         {'q', false, true},
         "a\"b\"\"   xx  12zzz\r\nabc\r\n",
         "\"Name \"\"A\"\"\",\"Sum\",\"Pad\"\r\n\"a\"\"b\"\"\"\"\",12,\"  \"\r\n\"abc\",\r\n"},
        {"standard CSV, plain title, a field per line",
         {{'C', 8, "Name \"A\""},
          {'S', 2, "Gap"},
          {'N', 4, "Sum"},
          {'B', 2, "Pad"},
          {'S', 1, "End"}},
         {'x', true, true},
         "\"\r\n",
         "\"Name \"\"A\"\"\",Sum,Pad\r\n\"\"\"\"\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reference::Translation t = reference::translate(c.from, c.layout, c.options);
        EXPECT_EQ(t.to_file, c.to);
        // None of the records holds a tab, so a line number here would mean that the run was cut
        // short.
        EXPECT_EQ(t.tab_line, 0u);
    }
}

// The tab's line is counted in lines, as is the empty line before it, so both numbers are 3. What
// was written before the tab stays, without the Ctrl-Z of a completed run.
TEST(ReferenceTranslator, TabEndsTheRunAtItsLine) {
    reference::Translation t =
        reference::translate("abc\r\n\r\na\tc\r\nxyz\r\n", {{'C', 3, "A"}}, {'q', false, false});
    EXPECT_EQ(t.tab_line, 3u);
    EXPECT_EQ(t.lines, 3u);
    EXPECT_EQ(t.to_file, "\"A\"\r\n\"abc\"\r\n") << "no end mark";
    t = reference::translate(std::string(1200, 'a') + "\tb\r\n", {{'C', 3, "A"}}, {});
    EXPECT_EQ(t.tab_line, 2u) << "in the second piece of a long line";
    // The Ctrl-Z at the line start ends the input first, so the tab behind it is not reached.
    t = reference::translate("ok\n\x1a\t\n", {{'C', 3, "A"}}, {});
    EXPECT_EQ(t.tab_line, 0u) << "after the end of the input";
    EXPECT_EQ(t.lines, 1u);
}

TEST(ReferenceTranslator, NumberForms) {
    struct Case {
        std::string field;
        int decimals;
        bool zoned;
        std::string written;
    };
    // With two implied decimals 00000347405 becomes 3474.05, but a point in the field wins, so
    // 34.5 stays. In zoned fields the last character holds a digit and the sign: J is 1 and minus,
    // so 0000347J is -34.71, and { is 0 and plus. Blanks give 0 while a written 0 gives 0.00, and
    // an empty result marks text that does not fit the form.
    const Case cases[] = {
        {"00000347405", 2, false, "3474.05"},
        {"-0000012", 2, false, "-0.12"},
        {"        ", 2, false, "0"},
        {"    34.5", 2, false, "34.5"},
        {"       0", 2, false, "0.00"},
        {"     6/3", 2, false, "2"},
        {"00003474{", 2, true, "347.40"},
        {"0000347J", 2, true, "-34.71"},
        {"0000347J", -1, true, "-3471"},
        {"  -12.50", 2, true, ""},
        {"000-1234", 2, true, ""},
        {"000-1234", -1, true, "-0001234"},
        {"-00003474", 2, true, "-34.74"},
        {"00003474-", 2, true, "-34.74"},
        {"      N/A", 2, false, ""},
        {"        -", 2, false, ""},
        {"  1,000", 2, false, ""},
        {"   12,5", 2, false, "1.25"},
        {"1,234.56", 2, false, "1234.56"},
        {"00012", -1, false, "00012"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reference::formed_number(c.field, c.decimals, c.zoned), c.written) << c.field;
    }
    // The same rules through a whole record: 00120J is the digits 001201 with a minus, two of them
    // decimals, so -12.01, and 01625 with one decimal is 162.5.
    EXPECT_EQ(reference::translate("AB00120J01625\n",
                                   {{'C', 2, "Code"}, {'Z', 6, "Net", 2}, {'N', 5, "Hours", 1}},
                                   Options{})
                  .to_file,
              "\"AB\",-12.01,162.5\r\n\x1a");
}

}  // namespace
