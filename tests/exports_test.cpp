// Runs the built program on files made like real exports: code pages, decimal commas, implied
// and zoned decimals, record types picked by a column, report headers passed over, and CSV
// for spreadsheets. Compares the to-file, the console, standard error and the exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/test_support.h"

using test_support::file_exists;
using test_support::read_file;
using test_support::run_rk;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Each test writes a layout and a from-file into its own temporary folder, runs the program with
// the options in question and compares the to-file byte for byte. Most runs use -c, which leaves
// out the closing 0x1A and drops S fields from the title as well as from the records. Console text
// is mostly checked by its end, while remarks on skipped lines, replaced bytes and doubtful fields
// are expected on standard error. Since runs in one test write the same to.csv, its contents are
// read before the next run starts.
const std::string kCompletedZero = "\r\n\rTranslation completed, 0 lines written.\r\n\r";

// The number counts the lines read from the from-file, including empty ones and those passed over,
// so it can be larger than the number of records in the to-file. The wording stays "1 lines" for
// one.
std::string completed(int lines) {
    return "\r\n\rTranslation completed, " + std::to_string(lines) + " lines written.\r\n\r";
}

// The size is tested first because the subtraction would wrap around for a shorter text, and
// compare would then throw instead of giving false.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One field of one record, in a layout of that one line, with the options: what is written.
TEST(NumberForms, Table) {
    struct Case {
        const char* layout;
        std::vector<std::string> options;
        std::string field;
        std::string written;
    };
    const std::vector<std::string> comma = {"--decimal-comma"};
    const Case cases[] = {
        // Without the options, as always.
        {"N10", {}, "  1.234,50", "1.23450"},
        {"N7", {}, "782,39-", "-78239"},
        {"N4", {}, "0,00", "000"},
        {"N8", {}, "00000347", "00000347"},
        // A decimal comma: a point or a blank between digits groups thousands.
        {"N10", comma, "  1.234,50", "1234.50"},
        {"N7", comma, "782,39-", "-782.39"},
        {"N4", comma, "0,00", "0.00"},
        {"N12", comma, " 1 234 567,8", "1234567.8"},
        {"N10", comma, "(1.234,50)", "-1234.50"},
        {"N10", comma, "  12,50CR ", "-12.50"},
        {"N10", comma, "     3 1/2", "3.500000"},
        {"N10", comma, "    1234.5", "12345"},
        {"N6", comma, "      ", "0"},
        // Implied decimals, when the field holds no decimal mark.
        {"N11.2", {}, "00000347405", "3474.05"},
        {"N8.2", {}, "-0000012", "-0.12"},
        {"N8.2", {}, "        ", "0"},
        {"N8.2", {}, "    34.5", "34.5"},
        {"N8.2", {}, "       0", "0.00"},
        {"N8.2", {}, "       7", "0.07"},
        {"N8.2", {}, "  (1234)", "-12.34"},
        {"N8.2", {}, "$1,234CR", ""},
        {"N8.2", {}, "     6/3", "2"},
        {"N8.2", {}, "  ABC   ", ""},
        {"N6.0", {}, "000120", "120"},
        {"N9.9", {}, "000000005", "0.000000005"},
        {"N8.2", comma, "1.234,5 ", "1234.5"},
        {"N8.2", comma, "   1.234", ""},
        // Zoned decimals, the sign overpunched on the last character.
        {"Z9.2", {}, "00003474{", "347.40"},
        {"Z8.2", {}, "0000347J", "-34.71"},
        {"Z8.2", {}, "0000347I", "34.79"},
        {"Z8.2", {}, "0000347R", "-34.79"},
        {"Z8.2", {}, "0000000}", "-0.00"},
        {"Z8.2", {}, "00012345", "123.45"},
        {"Z8", {}, "0000347J", "-3471"},
        {"Z8.2", {}, "        ", "0"},
        // Plain digits with a sign of their own.
        {"Z8.2", {}, "-0003474", "-34.74"},
        {"Z8.2", {}, "0003474-", "-34.74"},
        // Not zoned, nor of any form of implied decimals: written empty, not as a number
        // whose decimals are lost.
        {"Z8.2", {}, "  -12.50", ""},
        {"Z8.2", {}, "000-1234", ""},
        {"Z8.2", {}, "0001234a", ""},
        {"Z8.2", comma, "  -12,50", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " [" + c.field + "]");
        write_file(dir.file("layout.ins"), std::string(c.layout) + " Amount\r\n");
        write_file(dir.file("from.txt"), c.field + "\r\n");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-c", "from.txt", "to.csv", "layout.ins"});
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(dir.file("to.csv")), c.written + "\r\n");
        // Some of the fields are no numbers, or shorter than the layout, on purpose: what the
        // check on the way says of them is its own tests' business.
        std::string err = run.err;
        for (size_t at; (at = err.find("rk: warning: ")) != std::string::npos;) {
            err.erase(at, err.find('\n', at) + 1 - at);
        }
        EXPECT_EQ(err, "");
    }
}

// The new field types also work with the older output forms. The record splits into "AB  ",
// "00120J" and "01625": J is 1 with minus, so 1201 with two decimals is -12.01, and 1625 with one
// decimal is 162.5. Without -c the 0x1A is back at the end.
TEST(NumberForms, TitleLinesAndAFieldOnEachLine) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "C4 Code\nZ6.2 Net\nN5.1 Hours\n");
    write_file(dir.file("from.txt"), "AB  00120J01625\n");
    RunResult run = run_rk(dir.path(), {"-tq", "-w", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"Code\"\r\n,\"Net\"\r\n,\"Hours\"\r\n\r\n"
              "\"AB\"\r\n-12.01\r\n162.5\r\n\r\n\x1a");
}

// In CP850 the byte 0x81 is ü and 0xE1 is ß. The record is cut by its bytes first, 7, 8 and 8 of
// them, and the pieces become UTF-8 afterwards, so the longer UTF-8 forms do not shift the
// columns. The layout file is read in the same code page.
TEST(Encodings, CodePagesBecomeUtf8) {
    TempDir dir;
    // A CP850 layout and record: the names and the C fields are written in UTF-8, the widths
    // count the bytes of the code page.
    write_file(dir.file("layout.ins"), "C7 Stra\xE1\x65\r\nC8 Ort\r\nN8 Saldo\r\n");
    write_file(dir.file("from.txt"), "M\x81ller Z\x81rich  1.234,50\r\n");
    RunResult run = run_rk(dir.path(), {"-ctq", "--encoding=CP850", "--decimal-comma", "from.txt",
                                        "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"Straße\",\"Ort\",\"Saldo\"\r\n\"Müller\",\"Zürich\",1234.50\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ends_with(run.out, completed(1)));

    // Without the option the bytes pass through as they are.
    run = run_rk(dir.path(), {"-ctq", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"Stra\xE1\x65\",\"Ort\",\"Saldo\"\r\n\"M\x81ller\",\"Z\x81rich\",1.23450\r\n");

    // The names are any that iconv knows, in any letter case; without -c too.
    write_file(dir.file("from.txt"), "\x80 caf\xE9\x81\n");
    write_file(dir.file("layout.ins"), "C8 Name\n");
    // The name is given in small letters, and the message repeats it in that form.
    run = run_rk(dir.path(), {"--encoding=cp1252", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"€ café\xEF\xBF\xBD\"\r\n\x1a");
    EXPECT_EQ(run.err,
              "rk: 1 byte not valid in cp1252 was written as U+FFFD, in line 1\n"
              "rk: warning: 1 line shorter than the layout (first: line 1); rk --check lists them\n"
              "rk: warning: 1 field with bytes not valid in the code page (first: line 1); rk "
              "--check lists them\n"
              "rk: warning: 1 layout whose width is not most lines' length; rk --check lists "
              "them\n");
}

TEST(Encodings, Utf8WidthsCountCharacters) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "C6 Name\nC3 Code\nN6 Amount\n");
    write_file(dir.file("from.txt"),
               "Müllerabc  12.5\n"
               "Zoë   xyz    -1\n"
               "\xFF\xFE"
               "abcdABC     7\n"
               "東京    def 3\n"
               "Plain abc    4\n");
    // UTF-8 under each name that iconv gives it.
    for (const char* name : {"UTF-8", "ISO-10646/UTF8/", "ISO-IR-193", "utf8//"}) {
        SCOPED_TRACE(name);
        RunResult run = run_rk(dir.path(), {"-c", std::string("--encoding=") + name, "from.txt",
                                            "to.csv", "layout.ins"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(dir.file("to.csv")),
                  "\"Müller\",\"abc\",12.5\r\n"
                  "\"Zoë\",\"xyz\",-1\r\n"
                  "\"\xEF\xBF\xBD\xEF\xBF\xBD"
                  "abcd\",\"ABC\",7\r\n"
                  "\"東京\",\"def\",3\r\n"
                  "\"Plain\",\"abc\",4\r\n");
        // The check counts the columns in characters too: only the last two lines are short.
        EXPECT_EQ(
            run.err,
            "rk: 2 bytes not valid in " + std::string(name) +
                " were written as U+FFFD, the first in line 3\n"
                "rk: warning: 2 lines shorter than the layout (first: line 4); rk --check lists "
                "them\n"
                "rk: warning: 1 field with bytes not valid in the code page (first: line 3); rk "
                "--check lists them\n");
    }
    // Without the option a byte is a column.
    RunResult run = run_rk(dir.path(), {"-c", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(read_file(dir.file("to.csv")).substr(0, 21), "\"M\xC3\xBClle\",\"rab\",C  12.");
}

TEST(Encodings, AConverterThatCannotBeHadLosesNoText) {
    // A code page of more than one byte a character is converted by iconv: a thread that the
    // system cannot give a converter of its own takes turns at the shared one, and one that
    // cannot be had at all is not enough memory, not a code page that iconv does not know.
    TempDir dir;
    write_file(dir.file("layout.ins"), "C8 Name\nN6 Amount\n");
    std::string from;
    for (int i = 0; i < 150000; ++i) {  // past the first megabyte, which the helpers leave
        from += std::string("\xD6\xD0\xCE\xC4") + (i % 2 == 0 ? "ab" : "\xB1\xA1") + "  " +
                std::to_string(100000 + i) + "\r\n";
    }
    write_file(dir.file("from.txt"), from);
    const std::vector<std::string> args = {"-c", "--encoding=GB18030", "from.txt", "to.csv",
                                           "layout.ins"};
    test_support::RunOptions alone;
    alone.one_cpu = true;
    RunResult expected = test_support::run_program(RK_PROGRAM, dir.path(), args, alone);
    ASSERT_EQ(expected.status, 0) << expected.err;
    std::string translated = read_file(dir.file("to.csv"));
    ASSERT_NE(translated.find("\"中文ab\",100000\r\n"), std::string::npos);
    for (bool one_cpu : {true, false}) {
        SCOPED_TRACE(one_cpu ? "one processor" : "all processors");
        test_support::RunOptions faulty;
        faulty.one_cpu = one_cpu;
        faulty.environment = test_support::with_faults({"RK_FAULT_ICONV_FROM=2"});
        RunResult run = test_support::run_program(RK_PROGRAM, dir.path(), args, faulty);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(run.err, expected.err);
        EXPECT_EQ(read_file(dir.file("to.csv")), translated);
    }
    test_support::RunOptions no_memory;
    no_memory.environment = test_support::with_faults({"RK_FAULT_ICONV_FROM=1"});
    RunResult run = test_support::run_program(RK_PROGRAM, dir.path(), args, no_memory);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "rk: not enough memory\n");
    EXPECT_NE(run.out.find("\r\n\rnot enough memory\r\n\r"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(dir.file("to.csv")), translated) << "the to-file as it was";
    test_support::RunOptions unknown;
    unknown.environment =
        test_support::with_faults({"RK_FAULT_ICONV_FROM=1", "RK_FAULT_ICONV_ERRNO=22"});
    run = test_support::run_program(RK_PROGRAM, dir.path(), args, unknown);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "rk: encoding 'GB18030' is not a code page that iconv knows (rk --help lists the "
              "usual ones)\n");
}

TEST(Encodings, UnknownNamesAreRefused) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "C6 Name\n");
    write_file(dir.file("from.txt"), "abc\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--encoding=CP9999"},
         "rk: encoding 'CP9999' is not a code page that iconv knows (rk --help lists the usual "
         "ones)\n"},
        {{"--encoding=IBM037"},
         "rk: encoding 'IBM037' writes the characters of ASCII with other bytes\n"},
        {{"--encoding=UTF-8//TRANSLIT"},
         "rk: encoding 'UTF-8//TRANSLIT' has a suffix after //, which rk does not take: give "
         "the code page alone (a byte not valid in it is written as U+FFFD and told)\n"},
        {{"--encoding=UTF-8 "},
         "rk: encoding 'UTF-8 ' is not the name of a code page: it holds a blank, a control "
         "character or a byte outside ASCII\n"},
        {{"--encoding=ISO-2022-JP"},
         "rk: encoding 'ISO-2022-JP' has shift states (as ISO-2022 and UTF-7 do), which a field "
         "read apart from the text before it would lose\n"},
        {{"-c", "--separator=x"}, "rk: --separator 'x' is not one of , ; | and tab\n"},
        {{"--bom"}, "rk: option '--bom' needs -c\n"},
        {{"--separator=;"}, "rk: option '--separator' needs -c\n"},
        {{"--select=0:D"},
         "rk: --select '0:D' is not COLUMN:TEXT, a column from 1 to 1024 and a text\n"},
        {{"--skip=two"}, "rk: --skip 'two' is not a number of lines\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"from.txt", "new.csv", "layout.ins"});
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(ends_with(
            run.out, "\r\n\rUsage: RK from-file to-file instruction-file\r\n\r" + kCompletedZero))
            << run.out;
        EXPECT_FALSE(file_exists(dir.file("new.csv"))) << "nothing is opened";
    }
}

// A bank export: a header, detail records and a trailer, each translated by a run of its own.
const std::string kBank =
    "HACME MANUFACTURING INC  20261130\r\n"
    "D000120261102000001250{CHECK 1042\r\n"
    "D000220261105000025000}WIRE ACME\r\n"
    "\r\n"
    "T0000020000023750}\r\n";

TEST(Selection, OneRecordTypeARun) {
    TempDir dir;
    write_file(dir.file("from.txt"), kBank);
    write_file(dir.file("header.ins"), "S1 Type\nC24 Company\nC8 Date\n");
    write_file(dir.file("detail.ins"), "S1 Type\nN4 Seq\nC8 Date\nZ10.2 Amount\nC12 Text\n");
    write_file(dir.file("trailer.ins"), "S1 Type\nN6 Count\nZ11.2 Total\n");
    // The err text is compared whole, so a row also fails on an extra warning, for example one
    // about lines of another record type that do not fit its layout.
    struct Case {
        const char* select;
        const char* layout;
        std::string to;
        std::string err;
    };
    // The amounts come from the signed last character: "000001250{" is 12500 and gives 125.00,
    // "000025000}" is -250000 and gives -2500.00, and the trailer holds their sum, -2375.00. The
    // detail layout is 35 columns wide while the lines have 33 and 32 characters, hence the
    // warning about both.
    const Case cases[] = {
        {"--select=1:H", "header.ins",
         "\"Company\",\"Date\"\r\n\"ACME MANUFACTURING INC\",\"20261130\"\r\n",
         "rk: passed over 3 lines without 'H' at column 1 (--select=1:H)\n"},
        {"--select=1:D", "detail.ins",
         "\"Seq\",\"Date\",\"Amount\",\"Text\"\r\n"
         "0001,\"20261102\",125.00,\"CHECK 1042\"\r\n"
         "0002,\"20261105\",-2500.00,\"WIRE ACME\"\r\n",
         "rk: passed over 2 lines without 'D' at column 1 (--select=1:D)\n"
         // The detail lines end without the blanks of their text.
         "rk: warning: 2 lines shorter than the layout (first: line 2); rk --check lists them\n"},
        {"--select=1:T", "trailer.ins", "\"Count\",\"Total\"\r\n000002,-2375.00\r\n",
         "rk: passed over 3 lines without 'T' at column 1 (--select=1:T)\n"},
    };
    // Each run overwrites to.csv, and the file is never appended to. All runs report 5 lines,
    // since the count covers the whole from-file with its empty line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        RunResult run = run_rk(dir.path(), {"-ctq", c.select, "from.txt", "to.csv", c.layout});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(dir.file("to.csv")), c.to);
        EXPECT_EQ(run.err, c.err) << "the empty line is not among those passed over";
        EXPECT_TRUE(ends_with(run.out, "\r\nReading from.txt..." + completed(5))) << run.out;
    }
}

// "00012{" is 120 with two decimals, 1.20, and the A of "00001A" is a positive 1, so that field is
// 0.11. The two header lines still count in the 5 lines of the completion text.
TEST(Selection, SkipPassesOverReportHeaders) {
    TempDir dir;
    // The headers hold a tab, which a line passed over may.
    write_file(dir.file("from.txt"),
               "PAYROLL\tREGISTER\r\nEMP  PAY\r\nE01  00012{\r\nE02  00034J\r\nX03  00001A\r\n");
    write_file(dir.file("layout.ins"), "C5 Emp\nZ6.2 Pay\n");
    RunResult run = run_rk(dir.path(), {"-c", "--skip=2", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"E01\",1.20\r\n\"E02\",-3.41\r\n\"X03\",0.11\r\n");
    EXPECT_EQ(run.err, "rk: passed over the first 2 lines (--skip=2)\n");
    EXPECT_TRUE(ends_with(run.out, completed(5)));

    // Skipping comes before selecting. The second header line begins with an E too and would be
    // translated if it were tested, and the remark names just the one line with X as not matching.
    run =
        run_rk(dir.path(), {"-c", "--skip=2", "--select=1:E", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"E01\",1.20\r\n\"E02\",-3.41\r\n");
    EXPECT_EQ(run.err,
              "rk: passed over the first 2 lines (--skip=2)\n"
              "rk: passed over 1 line without 'E' at column 1 (--select=1:E)\n");

    // More to skip than the file holds.
    run = run_rk(dir.path(), {"-c", "--skip=99", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("to.csv")), "");
    EXPECT_EQ(run.err, "rk: passed over the first 5 lines (--skip=99)\n");

    // A tab in a line that is translated still ends the run at its line.
    run = run_rk(dir.path(), {"-c", "--skip=1", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0) << "the second line has no tab";
    // This selects the first header line, whose tab follows the 7 letters of PAYROLL. It is
    // therefore at column 8, and since the first field takes columns 1 to 5, it lies in Pay. The
    // place is given as file, line and column.
    run = run_rk(dir.path(), {"-c", "--select=1:P", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 10);
    EXPECT_TRUE(ends_with(run.out, " - translation ended in line 1\r\n\r" + kCompletedZero));
    EXPECT_EQ(run.err, "rk: from.txt:1:8: a tab in field 'Pay' (Z6.2)\n");
}

// With CON: as the to-file the console text goes to standard error too: the lines on what was
// passed over come after the completion line, each on a line of its own.
TEST(Selection, WhatWasPassedOverFollowsTheCompletionLine) {
    TempDir dir;
    write_file(dir.file("from.txt"), "H header\r\nD 1\r\nD 2\r\nT end\r\n");
    write_file(dir.file("layout.ins"), "C1 Type\nS1 Gap\nC1 Value\n");
    RunResult run = run_rk(dir.path(), {"-c", "--select=1:D", "from.txt", "CON:", "layout.ins"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\"D\",\"1\"\r\n\"D\",\"2\"\r\n");
    EXPECT_TRUE(ends_with(run.err, completed(4) + "rk: passed over 2 lines without 'D' at column 1 "
                                                  "(--select=1:D)\n"))
        << run.err;
}

// Lines alternate between D1 and H2, so the 100 lines after the skipped 150 hold 50 of each.
// Progress is reported per hundred lines read: the first report comes while lines are still being
// skipped, and 250 is no full hundred, so it appears in the completion line alone.
TEST(Selection, ProgressLinesCountTheLinesPassedOver) {
    TempDir dir;
    std::string from;
    for (int i = 0; i < 250; ++i) from += i % 2 == 0 ? "D1\n" : "H2\n";
    write_file(dir.file("from.txt"), from);
    write_file(dir.file("layout.ins"), "C2 X\n");
    RunResult run =
        run_rk(dir.path(), {"--skip=150", "--select=1:D", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(ends_with(run.out,
                          "\r\nReading from.txt...\r\n\t100 lines written in to.csv"
                          "\r\n\t200 lines written in to.csv" +
                              completed(250)))
        << run.out;
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += "\"D1\"\r\n";
    EXPECT_EQ(read_file(dir.file("to.csv")), expected + "\x1a");
    EXPECT_EQ(run.err,
              "rk: passed over the first 150 lines (--skip=150)\n"
              "rk: passed over 50 lines without 'D' at column 1 (--select=1:D)\n");
}

// Ä takes two bytes in UTF-8, so the D of the first line is the fifth byte but the fourth
// character. Both it and the plain "AbcD" are selected at column 4, which shows that columns are
// counted in characters.
TEST(Selection, ColumnsOfAUtf8FileAndACodePage) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "C3 Name\nC1 Kind\n");
    write_file(dir.file("from.txt"), "ÄbcD\nAbcD\nÄbcE\n");
    RunResult run = run_rk(
        dir.path(), {"-c", "--encoding=UTF-8", "--select=4:D", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"Äbc\",\"D\"\r\n\"Abc\",\"D\"\r\n");
    // The text is given in UTF-8 and looked for in the code page's bytes.
    write_file(dir.file("from.txt"), "D\x81xA\nD\x94xB\n");
    run = run_rk(dir.path(),
                 {"-c", "--encoding=CP850", "--select=2:ü", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"Düx\",\"A\"\r\n");
    EXPECT_EQ(run.err, "rk: passed over 1 line without 'ü' at column 2 (--select=2:ü)\n");
}

// The first record has a semicolon both in a number field and in a text field, and the second has
// quotation marks, which are doubled inside a quoted text. The S2 line of the layout has no name
// and needs none.
TEST(Spreadsheets, ByteOrderMarkAndSeparators) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "C6 Name\nN6 Amount\nS2\nC4 Note\n");
    write_file(dir.file("from.txt"), "Bob   1;2   xxa;b\r\nAnn     12.5xx\"q\"\r\n");
    struct Case {
        std::vector<std::string> options;
        std::string to;
    };
    // "1;2" is no number and is normally written bare. When the separator is a semicolon it has to
    // be quoted, or a reader would see two columns. The byte order mark comes once, before the
    // title. With -w the separator leads the title lines after the first one, and the records have
    // none.
    const Case cases[] = {
        {{"--bom"},
         "\xEF\xBB\xBF\"Name\",\"Amount\",\"Note\"\r\n\"Bob\",1;2,\"a;b\"\r\n"
         "\"Ann\",12.5,\"\"\"q\"\"\"\r\n"},
        {{"--separator=;"},
         "\"Name\";\"Amount\";\"Note\"\r\n\"Bob\";\"1;2\";\"a;b\"\r\n"
         "\"Ann\";12.5;\"\"\"q\"\"\"\r\n"},
        {{"--separator=tab", "--bom"},
         "\xEF\xBB\xBF\"Name\"\t\"Amount\"\t\"Note\"\r\n\"Bob\"\t1;2\t\"a;b\"\r\n"
         "\"Ann\"\t12.5\t\"\"\"q\"\"\"\r\n"},
        {{"--separator=|", "-w"},
         "\"Name\"\r\n|\"Amount\"\r\n|\"Note\"\r\n\r\n\"Bob\"\r\n1;2\r\n\"a;b\"\r\n\r\n"
         "\"Ann\"\r\n12.5\r\n\"\"\"q\"\"\"\r\n\r\n"},
        {{"--separator=,"},
         "\"Name\",\"Amount\",\"Note\"\r\n\"Bob\",1;2,\"a;b\"\r\n\"Ann\",12.5,\"\"\"q\"\"\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-ctq", "from.txt", "to.csv", "layout.ins"});
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(dir.file("to.csv")), c.to);
    }
}

// Every option at once, on a file big enough for the helper threads: the plain loop on one
// processor gives the same bytes and console text.
TEST(Exports, PlainLoopAndPipelineAgree) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "S1\nC10 Name\nN10 Saldo\nZ8.2 Net\nN7.2 Gross\n");
    std::string from = "REPORT\r\n";
    const char* names[] = {"M\x81ller    ", "Fran\x87ois  ", "Zo\x89       ", "\x80\x81\x82xx     ",
                           "Plain Name"};
    const char* amounts[] = {"  1.234,50", "   782,39-", "      0,00", "(1 234,5) "};
    const char* zoned[] = {"0001234{", "0000347J", "  -12.50", "        "};
    const char* gross[] = {"0034740", "-000012", "   34.5", "       "};
    for (int i = 0; i < 40000; ++i) {
        from += (i % 3 == 0 ? "H" : "D");
        from += names[i % 5];
        from += amounts[(i / 4) % 4];
        from += zoned[(i / 16) % 4];
        from += gross[(i / 64) % 4];
        from += i % 7 == 0 ? "\n" : "\r\n";
        if (i % 1000 == 0) from += "\r\n";
    }
    write_file(dir.file("from.txt"), from);
    const std::vector<std::string> args = {
        "-ctq",  "--encoding=CP850", "--decimal-comma", "--skip=1", "--select=1:D",
        "--bom", "--separator=;",    "from.txt",        "to.csv",   "layout.ins"};
    test_support::RunOptions alone;
    alone.one_cpu = true;
    RunResult plain = test_support::run_program(RK_PROGRAM, dir.path(), args, alone);
    std::string plain_to = read_file(dir.file("to.csv"));
    RunResult helpers = test_support::run_program(RK_PROGRAM, dir.path(), args, {});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(helpers.status, 0);
    EXPECT_EQ(read_file(dir.file("to.csv")), plain_to);
    EXPECT_EQ(helpers.out, plain.out);
    EXPECT_EQ(helpers.err, plain.err);
    EXPECT_EQ(plain.err,
              "rk: passed over the first line (--skip=1)\n"
              "rk: passed over 13334 lines without 'D' at column 1 (--select=1:D)\n"
              // "  -12.50" in a Z field is no zoned number; the point of "   34.5" groups no
              // thousands with --decimal-comma.
              "rk: warning: 6667 N fields that are not numbers (first: line 35); rk --check lists "
              "them\n"
              "rk: warning: 6656 N fields with a likely decimal point (first: line 131); rk "
              "--check lists them\n")
        << "CP850 defines every byte: none is replaced";
    const std::string first =
        "\xEF\xBB\xBF\"Name\";\"Saldo\";\"Net\";\"Gross\"\r\n"
        "\"Fran\xC3\xA7ois\";1234.50;123.40;347.40\r\n";
    EXPECT_EQ(plain_to.substr(0, first.size()), first);
}

// The texts that begin with a newline and two blanks also fix where an option stands: at the start
// of a line of its own and not just mentioned in another one's description.
TEST(Exports, HelpShowsEachOption) {
    TempDir dir;
    RunResult run = run_rk(dir.path(), {"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* shown :
         {"\n  --encoding=NAME ",
          "CP437\n             CP850 CP852 CP858 CP866 CP1250 CP1252 "
          "ISO-8859-1 ISO-8859-15\n             UTF-8 ",
          "rk --encoding=CP850 kunden.txt", "\n  --decimal-comma ", "1.234,50 gives 1234.50",
          "\n  --select=COLUMN:TEXT ", "--select=1:D", "\n  --skip=N ", "\n  --bom ",
          "\n  --separator=C ", "N11.2", "0000347J in a Z8.2 gives -34.71"}) {
        EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
    }
}

}  // namespace
