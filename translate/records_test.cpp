/*
 * Runs whole from-files through translate_records and compares the to-file, byte for byte, with
 * text written out by hand. The fixture writes the input to a temporary directory, opens both
 * streams, runs the translation inside a step that hands back status, detail and console text,
 * then closes the streams and reads the result. Table-driven cases cover record layout, title
 * lines and standard CSV; the later tests cover tab failures, line counts and a failing write.
 * Options live in the fixture, so a value set for one translation stays in force for the next one
 * in the same test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "textio/fatal.h"
#include "textio/progress.h"
#include "textio/text_ops.h"
#include "translate/translate.h"

using test_support::read_file;
using test_support::run_step;
using test_support::StepResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

// One entry of a layout; the order in the vector is the order of the columns in the record. As the
// expected outputs show, C gives quoted text, N a number, B quoted blanks whatever the record
// holds there, and S passes over its columns.
struct Layout {
    char type;
    int16_t length;
    const char* name;
};

// The field table as the instruction reader fills it, each name in memory of its own.
void fill_table(FieldTable& table, const std::vector<Layout>& layout) {
    // Appends from table.count on, so the table has to be a fresh one for the layout to start at
    // its first entry.
    for (const Layout& field : layout) {
        table.fields[table.count++] = {field.type, field.length, copy_text(field.name)};
    }
}

class RecordsTest : public ::testing::Test {
  protected:
    // These names are what console lines and fatal details show; the paths that are opened come
    // from dir, so expected texts need no temporary path.
    void SetUp() override {
        ASSERT_TRUE(streams_start());
        strcpy(from.name, "from.txt");
        strcpy(to.name, "to.csv");
    }

    // Translates the from-file bytes with the layout; gives the to-file bytes.
    std::string translate(const std::vector<Layout>& layout, const std::string& bytes,
                          uint64_t* lines = nullptr, StepResult* step = nullptr) {
        // A new table for each call keeps the fields of an earlier layout out of this one.
        FieldTable table;
        fill_table(table, layout);
        write_file(dir.file("from.txt"), bytes);
        from.stream = stream_open(dir.file("from.txt").c_str(), "r");
        to.stream = stream_open(dir.file("to.csv").c_str(), "w");
        stream_empty_file(to.stream);
        uint64_t count = 0;
        // A fatal error comes back in the result instead of leaving the test, so the streams below
        // are still closed. The assignment to count is then not reached and it stays 0.
        StepResult result = run_step([&] {
            ConsoleProgress progress(to.name);
            count = translate_records(table, options, from, to, -1, nullptr, nullptr, &progress);
        });
        // Closing comes before read_file, so that output still held in the stream's buffer is in
        // the file when it is compared.
        stream_close(to.stream);
        stream_close(from.stream);
        from.stream = to.stream = EMPTY_STREAM;
        if (lines != nullptr) *lines = count;
        if (step != nullptr) *step = result;
        return read_file(dir.file("to.csv"));
    }

    TempDir dir;
    OutputOptions options;
    NamedFile from;
    NamedFile to;
};

const std::vector<Layout> kWorkedExample = {
    {'C', 6, "NAME"}, {'S', 2, "GAP"}, {'N', 8, "AMOUNT"}, {'B', 3, "PAD"}, {'C', 4, "CODE"}};

// The columns split as "Smith ", "xx", "  $12.50", "ABC" and "Q1  ". With a field on each line the
// commas go, and an empty line ends the record.
TEST_F(RecordsTest, WorkedExample) {
    std::string record = "Smith xx  $12.50ABCQ1  \r\n";
    EXPECT_EQ(translate(kWorkedExample, record), "\"Smith\",12.50,\"   \",\"Q1\"\r\n\x1a");
    options.field_per_line = true;
    EXPECT_EQ(translate(kWorkedExample, record),
              "\"Smith\"\r\n12.50\r\n\"   \"\r\n\"Q1\"\r\n\r\n\x1a");
}

TEST_F(RecordsTest, Records) {
    struct Case {
        const char* name;
        std::vector<Layout> layout;
        std::string from;
        std::string to;
    };
    // A field that is not the layout's last entry is followed by a comma, and the record stops
    // once its bytes are used up. So "abcd  " with lengths 2, 9 and 4 gives "ab", then "cd"
    // trimmed from the four bytes left, then a comma and nothing for the third field. In the NUL
    // case the literals are split because "\0" followed by 2 would be read as one octal escape,
    // and the explicit lengths 9 and 12 keep the bytes after the NUL.
    const Case cases[] = {
        {"empty lines give nothing", {{'C', 3, "A"}}, "\r\n\nabc\r\n", "\"abc\"\r\n\x1a"},
        {"blanks give empty texts and 0",
         {{'C', 3, "A"}, {'N', 3, "B"}},
         "      \r\n",
         "\"\",0\r\n\x1a"},
        {"short record stops", {{'C', 3, "A"}, {'C', 5, "B"}}, "XYZ\r\n", "\"XYZ\",\r\n\x1a"},
        {"last entry S keeps the comma",
         {{'C', 3, "A"}, {'S', 2, "B"}},
         "XYZab\r\n",
         "\"XYZ\",\r\n\x1a"},
        {"S uses up the record", {{'S', 3, "A"}, {'C', 5, "B"}}, "XYZ\r\n", "\r\n\x1a"},
        {"field past the end",
         {{'C', 2, "A"}, {'C', 9, "B"}, {'B', 4, "C"}},
         "abcd  \r\n",
         "\"ab\",\"cd\",\r\n\x1a"},
        {"B past the end keeps its blanks",
         {{'C', 2, "A"}, {'B', 4, "B"}},
         "abc\r\n",
         "\"ab\",\"    \"\r\n\x1a"},
        {"length 0",
         {{'C', 0, "A"}, {'B', 0, "B"}, {'C', 2, "C"}},
         "xy\r\n",
         "\"\",\"\",\"xy\"\r\n\x1a"},
        {"last line without line end",
         {{'C', 2, "A"}, {'C', 1, "B"}},
         "abc",
         "\"ab\",\"c\"\r\n\x1a"},
        {"leading blanks and quotes stay", {{'C', 8, "A"}}, "  a\"b,c\r\n", "\"  a\"b,c\"\r\n\x1a"},
        {"NUL bytes are kept",
         {{'C', 4, "A"}, {'N', 3, "B"}},
         std::string("a\0b 1\0"
                     "2\r\n",
                     9),
         std::string("\"a\0b\",1\0"
                     "2\r\n\x1a",
                     12)},
        {"fractions beside plain numbers",
         {{'N', 3, "A"}, {'N', 4, "B"}},
         " 12 1/2\r\n",
         "12,5.000000E-1\r\n\x1a"},
        {"empty table", {}, "abc\r\n\r\ndef\r\n", "\r\n\r\n\x1a"},
        {"1023 characters", {{'C', 1, "A"}}, std::string(1023, 'z') + "\r\n", "\"z\"\r\n\x1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translate(c.layout, c.from), c.to);
    }
}

TEST_F(RecordsTest, TitleLines) {
    const std::vector<Layout> layout = {{'C', 1, "A"}, {'S', 1, "B"}, {'N', 1, "C"}};
    struct Case {
        int16_t title_mode, field_per_line;
        std::string to;
    };
    // Without standard CSV the S field keeps its name in the title, though it has no value in the
    // record. Only the quoted title is split over lines here, each later name led by its comma; x
    // keeps one line even with field_per_line.
    const Case cases[] = {
        {'x', 0, "A,B,C\r\n\"1\",3\r\n\x1a"},
        {'q', 0, "\"A\",\"B\",\"C\"\r\n\"1\",3\r\n\x1a"},
        {'Q', 1, "\"A\"\r\n,\"B\"\r\n,\"C\"\r\n\r\n\"1\"\r\n3\r\n\r\n\x1a"},
        {'x', 1, "A,B,C\r\n\"1\"\r\n3\r\n\r\n\x1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.title_mode)) +
                     std::to_string(c.field_per_line));
        options.title_mode = c.title_mode;
        options.field_per_line = c.field_per_line != 0;
        EXPECT_EQ(translate(layout, "123\r\n"), c.to);
    }
    options.title_mode = 'x';
    options.field_per_line = false;
    EXPECT_EQ(translate({}, ""), "\r\n\x1a") << "empty table: an empty title line";
}

TEST_F(RecordsTest, StandardCsv) {
    const std::vector<Layout> layout = {
        {'C', 8, "Name \"A\""}, {'S', 2, "Gap"}, {'N', 4, "Sum"}, {'B', 2, "Pad"}, {'S', 1, "End"}};
    struct Case {
        const char* name;
        int16_t title_mode, field_per_line;
        std::string from, to;
    };
    // The layout ends in an S field, which standard CSV leaves out altogether, so a full record
    // has no comma at its end. Eight quotes double to sixteen, plus the enclosing pair.
    const Case cases[] = {
        {"quotes doubled, no Ctrl-Z", 0, 0, "a\"b\"\"   xx  12zzz\r\n",
         "\"a\"\"b\"\"\"\"\",12,\"  \"\r\n"},
        {"a field of quotes only", 0, 0, "\"\"\"\"\"\"\"\"xx   1zz\r\n",
         "\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\",1,\"  \"\r\n"},
        {"commas and blanks stay as they are", 0, 0, " a, b   xx-1,0zz\r\n",
         "\" a, b\",-10,\"  \"\r\n"},
        {"a short record still ends with a comma", 0, 0, "abc\r\n", "\"abc\",\r\n"},
        {"quoted title without S fields", 'q', 0, "x\r\n",
         "\"Name \"\"A\"\"\",\"Sum\",\"Pad\"\r\n\"x\",\r\n"},
        {"plain title without S fields", 'x', 0, "x\r\n",
         "\"Name \"\"A\"\"\",Sum,Pad\r\n\"x\",\r\n"},
        {"one field per line", 'q', 1, "\"\r\n",
         "\"Name \"\"A\"\"\"\r\n,\"Sum\"\r\n,\"Pad\"\r\n\r\n\"\"\"\"\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.csv = true;
        options.title_mode = c.title_mode;
        options.field_per_line = c.field_per_line != 0;
        EXPECT_EQ(translate(layout, c.from), c.to);
    }
    // Back to the defaults: the same record now has its inner quotes single, a comma before the
    // final S field, and the Ctrl-Z.
    options = OutputOptions{};
    EXPECT_EQ(translate(layout, "a\"b\"\"   xx  12zzz\r\n"), "\"a\"b\"\"\",12,\"  \",\r\n\x1a")
        << "without -c nothing changes";
}

TEST_F(RecordsTest, TabEndsTheRunAtItsLine) {
    StepResult step;
    std::string to = translate({{'C', 3, "A"}}, "abc\r\n\r\na\tc\r\nxyz\r\n", nullptr, &step);
    EXPECT_EQ(step.status, 10);
    EXPECT_EQ(step.detail, "3") << "the line of the tab";

    // Lines that the fast path does not take: a CR inside the line, and a line cut after
    // 1,024 bytes whose tab lies in its second piece.
    struct Case {
        const char* name;
        std::string from;
        std::string detail;
    };
    const Case cases[] = {
        {"after a CR", "abc\r\nx\ry\tz\r\n", "2"},
        {"in the second piece", std::string(1200, 'a') + "\tb\r\n", "2"},
        {"in the first column", "\tabc\r\n", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        translate({{'C', 3, "A"}}, c.from, nullptr, &step);
        EXPECT_EQ(step.status, 10);
        EXPECT_EQ(step.detail, c.detail);
    }
    // This is the copy returned by the first call; the loop has since overwritten the file itself.
    EXPECT_EQ(to, "\"abc\"\r\n") << "records before it stay written, no end mark";
}

TEST_F(RecordsTest, CountsAndProgressBeyond16Bits) {
    std::string from;
    // Every seventh line is empty and gives no record, yet is counted. A 16-bit counter would end
    // at 70000 - 65536 = 4464.
    for (int i = 0; i < 70000; ++i) from += i % 7 == 0 ? "\r\n" : "ab\r\n";
    uint64_t lines = 0;
    StepResult step;
    translate({{'C', 2, "A"}}, from, &lines, &step);
    EXPECT_EQ(lines, 70000u);
    EXPECT_NE(step.console.find("\r\n\t100 lines written in to.csv"), std::string::npos);
    std::string last = "\r\n\t70000 lines written in to.csv";
    EXPECT_EQ(step.console.substr(step.console.size() - last.size()), last);
    // The leading tab matters: without it, "100 lines" would match too.
    EXPECT_EQ(step.console.find("\t0 lines"), std::string::npos) << "no wrap to 0";
}

TEST_F(RecordsTest, FailedWriteIsFatal12) {
    if (!test_support::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    FieldTable table;
    fill_table(table, {{'C', 3, "A"}});
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += "abc\r\n";
    write_file(dir.file("from.txt"), bytes);
    from.stream = stream_open(dir.file("from.txt").c_str(), "r");
    // Opening /dev/full succeeds and writing to it fails for lack of space. The fixture's
    // translate always opens to.csv, so the steps are spelled out here, while to.name stays
    // "to.csv".
    to.stream = stream_open("/dev/full", "w");
    ConsoleProgress progress(to.name);
    StepResult step = run_step(
        [&] { translate_records(table, options, from, to, -1, nullptr, nullptr, &progress); });
    stream_close(from.stream);
    stream_close(to.stream);
    EXPECT_EQ(step.status, 12);
    EXPECT_EQ(step.detail, "to.csv") << "the to-file's name";
}

}  // namespace
