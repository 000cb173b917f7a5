// Runs the built program on from-files whose records are no lines: fixed-length records, with
// a header and a trailer passed over. Compares the to-file, standard error and the exit status.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/test_support.h"

using test_support::read_file;
using test_support::run_rk;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

// The same data as lines and as fixed-length records gives the same to-file, the same
// console and the same status, with every to-file form (title, -w, -c) and on one processor
// and all.
TEST(FixedRecords, GiveTheToFileOfTheSameLines) {
    TempDir dir;
    const std::string layout =
        "C6 Id\nS1 Filler\nC12 Name\nN10 Amount\nZ7.2 Zoned\nB3 Gap\nN8.2 Implied\nS2\n";
    const size_t width = 6 + 1 + 12 + 10 + 7 + 3 + 8 + 2;
    std::mt19937 random(27);
    const std::string pieces[] = {"12", "-3.5", "(4)", "1,234.50", "3 1/2", "x", "  ", "7CR"};
    const std::string zoned[] = {"000012{", "001234J", "0000005", "       "};
    std::string lines;
    std::string records;
    // Many blocks of input: the records go on across the reads.
    for (int i = 0; i < 30000; ++i) {
        std::string record = std::to_string(100000 + i) + "#";
        std::string name = "Name \"" + std::to_string(i % 13) + "\"";
        name.resize(12, ' ');
        record += name;
        std::string amount = pieces[random() % 8];
        record += std::string(10 - amount.size(), ' ') + amount;
        record += zoned[random() % 4];
        record += "abc";
        record += std::to_string(10000000 + i);
        record += "zz";
        ASSERT_EQ(record.size(), width);
        lines += record + (i % 3 == 0 ? "\r\n" : "\n");
        records += record;
    }
    write_file(dir.path() + "/lay.ins", layout);
    write_file(dir.path() + "/data.txt", lines);
    write_file(dir.path() + "/data.dat", records);
    const std::vector<std::vector<std::string>> forms = {{},       {"-tq"}, {"-w"},
                                                         {"-ctq"}, {"-j1"}, {"-j3", "-t"}};
    for (const auto& form : forms) {
        std::vector<std::string> as_lines = form;
        as_lines.insert(as_lines.end(), {"data.txt", "out.csv", "lay.ins"});
        std::vector<std::string> as_records = form;
        as_records.insert(as_records.end(), {"--records=fixed", "data.dat", "out.csv", "lay.ins"});
        RunResult line_run = run_rk(dir.path(), as_lines);
        std::string line_csv = read_file(dir.path() + "/out.csv");
        RunResult fixed_run = run_rk(dir.path(), as_records);
        SCOPED_TRACE(form.empty() ? "" : form[0]);
        EXPECT_EQ(fixed_run.status, 0);
        EXPECT_EQ(fixed_run.status, line_run.status);
        EXPECT_EQ(read_file(dir.path() + "/out.csv"), line_csv);
        std::string console = line_run.out;
        size_t at = console.find("data.txt");
        while (at != std::string::npos) {
            console.replace(at, 8, "data.dat");
            at = console.find("data.txt");
        }
        EXPECT_EQ(fixed_run.out, console);
        EXPECT_EQ(fixed_run.err,
                  "rk: warning: 3734 fields that are no numbers (first: record 4 "
                  "at byte 147, the N field at byte 19 of the record)\n");
    }
}

// In fixed-length records every byte is data: tab, CR, LF, Ctrl-Z and NUL stand in their
// fields, a C field is trimmed of trailing blanks, tabs, CRs and LFs as always, and standard
// CSV quotes a field that holds a line end.
TEST(FixedRecords, EveryByteIsData) {
    TempDir dir;
    write_file(dir.path() + "/lay.ins", "C4 Text\nN3 Number\nS1\n");
    std::string records = std::string("a\tb\n") + "12\r|" + "\x1a\n\"z" + " 1\n|" +
                          std::string("\0x\x1a ", 4) + "x1y|";
    write_file(dir.path() + "/data.dat", records);
    RunResult run = run_rk(dir.path(), {"-q", "--records=fixed", "data.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        read_file(dir.path() + "/out.csv"),
        "\"a\tb\",12,\r\n\"\x1a\n\"z\",1,\r\n\"" + std::string("\0x\x1a", 3) + "\",X1Y,\r\n\x1a");
    EXPECT_EQ(run.err,
              "rk: warning: 1 field that is no numbers (first: record 3 at byte 16, "
              "the N field at byte 4 of the record)\n");
    run = run_rk(dir.path(), {"-q", "-c", "--records=fixed", "data.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.path() + "/out.csv"),
              "\"a\tb\",12\r\n\"\x1a\n\"\"z\",1\r\n\"" + std::string("\0x\x1a", 3) + "\",X1Y\r\n");
}

// fixed:N reads records longer than the layout, the header and the trailer are passed over,
// and a last record that the file's end cuts short is written with the fields that start in
// it and told with its number and byte offset; --strict stops there, with status 13.
TEST(FixedRecords, LengthOffsetsAndACutRecord) {
    TempDir dir;
    write_file(dir.path() + "/lay.ins", "C3 Code\nN4 Amount\n");
    write_file(dir.path() + "/data.dat", "HEADERabc  12..def-3,4..TRL");
    struct Case {
        std::vector<std::string> options;
        std::string written;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--records=fixed:9", "--start-offset=6"},
         "\"abc\",12\r\n\"def\",-34\r\n\"TRL\",\r\n\x1a",
         0,
         "rk: warning: from-file 'data.dat': record 3 at byte 24 is cut short: 3 of its 9 bytes "
         "(the file's length is no whole number of records)\n"},
        {{"--records=fixed:9", "--start-offset=6", "--end-offset=3"},
         "\"abc\",12\r\n\"def\",-34\r\n\x1a",
         0,
         ""},
        {{"--records=fixed:9", "--start-offset=6", "--strict"},
         "",
         13,
         "rk: from-file 'data.dat': record 3 at byte 24 is cut short: 3 of its 9 bytes (the "
         "file's length is no whole number of records)\n"},
        {{"--records=fixed", "--start-offset=40"},
         "\x1a",
         0,
         "rk: warning: from-file 'data.dat' holds 27 bytes, fewer than the header of "
         "--start-offset=40\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"data.dat", "out.csv", "lay.ins"});
        write_file(dir.path() + "/out.csv", "old");
        RunResult run = run_rk(dir.path(), args);
        SCOPED_TRACE(c.options.back());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(read_file(dir.path() + "/out.csv"), c.status == 0 ? c.written : "old");
    }
}

// A layout of records may be as long as 32,760 bytes with 10,000 fields; as lines it is
// refused as always.
TEST(FixedRecords, TakeLongRecordsAndManyFields) {
    TempDir dir;
    std::string layout;
    for (int i = 0; i < 8189; ++i) layout += "C4\n";
    layout += "N4 Last\n";
    write_file(dir.path() + "/lay.ins", layout);
    std::string record;
    for (int i = 0; i < 8189; ++i) record += "ab\n ";
    record += "  -7";
    write_file(dir.path() + "/data.dat", record + record);
    RunResult run = run_rk(dir.path(), {"-q", "--records=fixed", "data.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::string line;
    for (int i = 0; i < 8189; ++i) line += "\"ab\",";
    line += "-7\r\n";
    // Compared as one truth: the record is too long to be shown.
    EXPECT_TRUE(read_file(dir.path() + "/out.csv") == line + line + "\x1a");
    if (!RK_SANITIZED) {
        EXPECT_LT(run.peak_kib, 4 * 1024 + 2048);
    }
    run = run_rk(dir.path(), {"-q", "data.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 7);
    write_file(dir.path() + "/lay.ins", "C32760\nC1\n");
    run = run_rk(dir.path(), {"-q", "--records=fixed", "data.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 6);
}

// What the record options cannot do is refused before the to-file is touched, with the reason.
TEST(FixedRecords, RefusedOptions) {
    TempDir dir;
    write_file(dir.path() + "/lay.ins", "C3 Code\nN4 Amount\n");
    write_file(dir.path() + "/data.dat", "abc  12");
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {{"--records=fixed:6"},
         "rk: option '--records=fixed:6': a record is shorter than the layout, which is 7 bytes "
         "wide\n"},
        {{"--records=fixed:0"},
         "rk: option '--records=fixed:0' wants a kind of record: lines, fixed, fixed:N (N from 1 "
         "to 32760), v, vb, v:little or vb:little\n"},
        {{"--records=lines", "--start-offset=2"},
         "rk: option '--start-offset' goes with --records=fixed, v or vb, not with lines\n"},
        {{"--records=fixed", "--end-offset=x"},
         "rk: option '--end-offset=x' wants the bytes of the file's trailer: --end-offset=N\n"},
        {{"-c", "--records=fixed", "--schema=s.sql"},
         "rk: option '--records' does not go with --schema\n"},
        {{"--records=fixed", "--range=0:7"}, "rk: option '--records' does not go with --range\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"data.dat", "out.csv", "lay.ins"});
        write_file(dir.path() + "/out.csv", "old");
        RunResult run = run_rk(dir.path(), args);
        SCOPED_TRACE(c.options.back());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(read_file(dir.path() + "/out.csv"), "old");
    }
    RunResult run = run_rk(dir.path(), {"--records=fixed", "--check", "data.dat", "lay.ins"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "rk: option '--records' does not go with --check or --preview, which read "
              "lines\n");
}

}  // namespace

namespace {

std::string bytes_of(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += static_cast<char>(value);
    return text;
}

// The number forms of mainframes and PC COBOL, one record each: packed, binary in either
// order, floating point of either form, and the negative digits of PC COBOL in a Z field.
TEST(RecordNumbers, FormsAndOrders) {
    TempDir dir;
    struct Case {
        const char* layout;
        std::vector<std::string> options;
        std::string record;
        std::string written;
    };
    const Case cases[] = {
        {"P5.2 Amount\n", {}, bytes_of({0x00, 0x12, 0x34, 0x56, 0x7C}), "12345.67"},
        {"P3\n", {}, bytes_of({0x12, 0x34, 0x5D}), "-12345"},
        {"I4.2\n", {}, bytes_of({0xFF, 0xFF, 0xCF, 0xC7}), "-123.45"},
        {"I4.2L\n", {}, bytes_of({0xC7, 0xCF, 0xFF, 0xFF}), "-123.45"},
        {"I4.2\n", {"--binary=little"}, bytes_of({0xC7, 0xCF, 0xFF, 0xFF}), "-123.45"},
        {"I4B\n", {"--binary=little"}, bytes_of({0x00, 0x00, 0x01, 0x00}), "256"},
        {"U2\nI2L\n", {}, bytes_of({0x0A, 0x0D, 0x0D, 0x0A}), "2573,2573"},
        {"F4\n", {}, bytes_of({0x42, 0x64, 0x00, 0x00}), "100"},
        {"F8\n",
         {"--float=ieee"},
         bytes_of({0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}),
         "-3.141592653589793"},
        {"F4L\n", {"--float=ieee"}, bytes_of({0x00, 0x00, 0x80, 0x3F}), "1"},
        {"Z5.1\n", {}, "0012t", "-12.4"},
        {"Z4\n", {}, "001p", "-10"},
        {"Z4\n", {}, "001y", "-19"},
        {"D8.YYYYMMDD\n", {}, "20240229", "2024-02-29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        write_file(dir.path() + "/lay.ins", c.layout);
        write_file(dir.path() + "/data.dat", c.record + c.record);
        std::vector<std::string> args = {"-q", "--records=fixed"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"data.dat", "out.csv", "lay.ins"});
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir.path() + "/out.csv"), c.written + "\r\n" + c.written + "\r\n\x1a");
    }
}

// A field whose bytes are not its form is written empty and told with its record and byte
// offset; --strict stops at it. The forms whose bytes may hold line ends are refused for
// lines, and a width that a form cannot have is refused.
TEST(RecordNumbers, BadBytesAndRefusedLayouts) {
    TempDir dir;
    write_file(dir.path() + "/lay.ins", "C2 Code\nP3 Amount\n");
    write_file(dir.path() + "/data.dat", "ab" + bytes_of({0x12, 0x34, 0x5C}) + "cd" +
                                             bytes_of({0x12, 0xA4, 0x5C}) + "ef" +
                                             bytes_of({0x12, 0x34, 0x51}));
    RunResult run = run_rk(dir.path(), {"-q", "--records=fixed", "data.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.path() + "/out.csv"), "\"ab\",12345\r\n\"cd\",\r\n\"ef\",\r\n\x1a");
    EXPECT_EQ(run.err,
              "rk: warning: 2 fields were not of their form, written empty (first: record 2 at "
              "byte 5, the P field at byte 2 of the record: a digit nibble above 9)\n");
    run =
        run_rk(dir.path(), {"-q", "--strict", "--records=fixed", "data.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.err,
              "rk: from-file 'data.dat': record 2 at byte 5: the P field at byte 2 of "
              "the record: a digit nibble above 9\n");
    run = run_rk(dir.path(), {"-q", "data.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err,
              "rk: lay.ins:2:1: field type 'P' is read from records without line ends "
              "(--records=fixed, v or vb): its bytes may hold line ends\n");
    const std::pair<const char*, const char*> refused[] = {
        {"I3\n",
         "rk: lay.ins:1:2: bad field length '3' (I takes 1, 2, 4 or 8 bytes, L or B "
         "after them)\n"},
        {"F4.1\n",
         "rk: lay.ins:1:2: bad field length '4.1' (F takes 4 or 8 bytes, no "
         "decimals, L or B after them)\n"},
        {"P2.4\n",
         "rk: lay.ins:1:2: bad field length '2.4' (P takes 1 to 16 bytes, at most "
         "2w-1 decimals)\n"},
        {"P4L\n",
         "rk: lay.ins:1:2: bad field length '4L' (P takes 1 to 16 bytes, at most "
         "2w-1 decimals)\n"},
        {"N1025\n", "rk: lay.ins:1:2: bad field length: an N field takes at most 1024 bytes\n"},
    };
    for (const auto& [layout, err] : refused) {
        write_file(dir.path() + "/lay.ins", layout);
        run = run_rk(dir.path(), {"-q", "--records=fixed", "data.dat", "out.csv", "lay.ins"});
        EXPECT_EQ(run.status, 5) << layout;
        EXPECT_EQ(run.err, err);
    }
}

}  // namespace

namespace {

// EBCDIC records: C and N fields decoded from the code page field by field, Z fields read by
// their nibbles in every code page (x'C0' is '{' in IBM037 and 'ä' in IBM273), --select
// compared in the code page, the names of the title as the instruction-file writes them.
TEST(EbcdicRecords, DecodedFieldByField) {
    TempDir dir;
    write_file(dir.path() + "/lay.ins", "C6 Näme\nN4 Amount\nZ3.1 Zoned\n");
    // "Müller" in IBM037 and in IBM273, "  12" (x'40' blanks), zoned 12{ and 12}.
    const std::string digits = bytes_of({0x40, 0x40, 0xF1, 0xF2});
    const std::string in_037 =
        bytes_of({0xD4, 0xDC, 0x93, 0x93, 0x85, 0x99}) + digits + bytes_of({0xF1, 0xF2, 0xC0});
    const std::string in_273 =
        bytes_of({0xD4, 0xD0, 0x93, 0x93, 0x85, 0x99}) + digits + bytes_of({0xF1, 0xF2, 0xD0});
    write_file(dir.path() + "/037.dat", in_037 + in_037);
    write_file(dir.path() + "/273.dat", in_273 + in_273);
    RunResult run = run_rk(dir.path(), {"-q", "-ctq", "--records=fixed", "--encoding=IBM037",
                                        "037.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.path() + "/out.csv"),
              "\"Näme\",\"Amount\",\"Zoned\"\r\n\"Müller\",12,12.0\r\n\"Müller\",12,12.0\r\n");
    run = run_rk(dir.path(), {"-q", "-c", "--records=fixed", "--encoding=CP273", "273.dat",
                              "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.path() + "/out.csv"), "\"Müller\",12,-12.0\r\n\"Müller\",12,-12.0\r\n");
    // The text of --select in the code page: ü is x'DC' in IBM037, x'D0' in IBM273.
    run = run_rk(dir.path(), {"-q", "-c", "--records=fixed", "--encoding=IBM273", "--select=2:ü",
                              "273.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(read_file(dir.path() + "/out.csv"), "\"Müller\",12,-12.0\r\n\"Müller\",12,-12.0\r\n");
    run = run_rk(dir.path(), {"-q", "-c", "--records=fixed", "--encoding=IBM273", "--select=2:ü",
                              "037.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(read_file(dir.path() + "/out.csv"), "");
    EXPECT_EQ(run.err, "rk: passed over 2 lines without 'ü' at column 2 (--select=2:ü)\n");
    // A bad zone is written empty and told; lines keep refusing EBCDIC.
    write_file(dir.path() + "/bad.dat", in_037.substr(0, 10) + bytes_of({0xF1, 0xC2, 0xC0}));
    run = run_rk(dir.path(), {"-q", "-c", "--records=fixed", "--encoding=IBM037", "bad.dat",
                              "out.csv", "lay.ins"});
    EXPECT_EQ(read_file(dir.path() + "/out.csv"), "\"Müller\",12,\r\n");
    EXPECT_EQ(run.err,
              "rk: warning: 1 field was not of its form, written empty (first: record 1 "
              "at byte 0, the Z field at byte 10 of the record: a byte that is no zoned "
              "digit)\n");
    run = run_rk(dir.path(), {"-q", "--encoding=IBM037", "037.dat", "out.csv", "lay.ins"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rk: encoding 'IBM037' writes the characters of ASCII with other bytes\n");
}

}  // namespace

namespace {

// A record with its descriptor word: the length, its own four bytes counted, big-endian or
// little-endian, then two zero bytes.
std::string with_word(const std::string& data, bool little = false) {
    auto n = static_cast<unsigned>(data.size() + 4);
    return little ? bytes_of({static_cast<int>(n & 0xFF), static_cast<int>(n >> 8), 0, 0}) + data
                  : bytes_of({static_cast<int>(n >> 8), static_cast<int>(n & 0xFF), 0, 0}) + data;
}

// v and vb records: each record as long as its word says, a record shorter or longer than the
// layout written as a short or long line is, and told; words of a PC.
TEST(DescriptorWords, RecordsAndBlocks) {
    TempDir dir;
    write_file(dir.path() + "/lay.ins", "C3 Code\nN4 Amount\n");
    const std::string records[] = {"abc  12", "de\n  -3", "f", "ghi   4xyz"};
    std::string v, v_little, blocks;
    for (const std::string& record : records) {
        v += with_word(record);
        v_little += with_word(record, true);
    }
    blocks = with_word(with_word(records[0]) + with_word(records[1])) +
             with_word(with_word(records[2]) + with_word(records[3]));
    write_file(dir.path() + "/v.dat", v);
    write_file(dir.path() + "/vl.dat", v_little);
    write_file(dir.path() + "/vb.dat", blocks);
    write_file(dir.path() + "/vbl.dat",
               with_word(with_word(records[0], true) + with_word(records[1], true), true) +
                   with_word(with_word(records[2], true) + with_word(records[3], true), true));
    const std::string written = "\"abc\",12\r\n\"de\",-3\r\n\"f\",\r\n\"ghi\",4\r\n\x1a";
    const std::pair<const char*, const char*> kinds[] = {
        {"--records=v", "v.dat"},
        {"--records=v:little", "vl.dat"},
        {"--records=vb", "vb.dat"},
        {"--records=vb:little", "vbl.dat"},
    };
    for (const auto& [kind, file] : kinds) {
        RunResult run = run_rk(dir.path(), {"-q", kind, file, "out.csv", "lay.ins"});
        SCOPED_TRACE(kind);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(dir.path() + "/out.csv"), written);
        bool block = kind[11] == 'b';
        std::string first_short = block ? "record 3 at byte 30" : "record 3 at byte 22";
        std::string first_long = block ? "record 4 at byte 35" : "record 4 at byte 27";
        EXPECT_EQ(run.err,
                  "rk: warning: 1 record shorter than the layout, which is 7 bytes "
                  "(first: " +
                      first_short +
                      ", 1 byte)\nrk: warning: 1 record longer than the layout, which "
                      "is 7 bytes (first: " +
                      first_long + ", 10 bytes)\n");
    }
}

// A word that gives no length ends the run where the next record cannot be found (status
// 15, the old to-file kept); one that leaves the next record where it is, or a record whose
// word goes past its block, is told and the run goes on.
TEST(DescriptorWords, BadWords) {
    TempDir dir;
    write_file(dir.path() + "/lay.ins", "C3 Code\nN4 Amount\n");
    struct Case {
        const char* kind;
        std::string bytes;
        int status;
        std::string written;
        std::string err;
    };
    const std::string one = with_word("abc  12");
    const Case cases[] = {
        {"--records=v", one + bytes_of({0, 0, 0, 0}) + one, 15, "old",
         "rk: from-file 'data.dat': record 2 at byte 11 has a bad record descriptor word 00 00 00 "
         "00: a length of 0; the records after it cannot be found\n"},
        {"--records=v", one + bytes_of({0, 3, 0, 0}) + one, 15, "old",
         "rk: from-file 'data.dat': record 2 at byte 11 has a bad record descriptor word 00 03 00 "
         "00: a length shorter than the word itself; the records after it cannot be found\n"},
        {"--records=v", one + bytes_of({0x80, 0x01, 0, 0}) + one, 15, "old",
         "rk: from-file 'data.dat': record 2 at byte 11 has a bad record descriptor word 80 01 00 "
         "00: a length past the 32,760 bytes of the longest record; the records after it cannot "
         "be found\n"},
        {"--records=v", one + bytes_of({0, 11, 1, 0}) + "abc  12", 0,
         "\"abc\",12\r\n\"abc\",12\r\n\x1a",
         "rk: warning: from-file 'data.dat': record 2 at byte 11 has a bad record descriptor word "
         "00 0b 01 00: its last two bytes are not zero\n"},
        {"--records=v", one + bytes_of({0, 30, 0, 0}) + "abc  12", 0,
         "\"abc\",12\r\n\"abc\",12\r\n\x1a",
         "rk: warning: from-file 'data.dat': record 2 at byte 11 has a bad record descriptor word "
         "00 1e 00 00: a length past the end of the file (the record is written with the fields "
         "that start in what is there)\n"},
        {"--records=vb", with_word(one + bytes_of({0, 40, 0, 0}) + "xx") + with_word(one), 0,
         "\"abc\",12\r\n\"abc\",12\r\n\x1a",
         "rk: warning: from-file 'data.dat': record 2 at byte 15 has a bad record descriptor word "
         "00 28 00 00: a length past the end of its block; the rest of block 1, 6 bytes, is "
         "passed over\n"},
        {"--records=vb", with_word(one) + bytes_of({0, 0, 0, 0}) + with_word(one), 15, "old",
         "rk: from-file 'data.dat': block 2 at byte 15 has a bad block descriptor word 00 00 00 "
         "00: a length of 0; the records after it cannot be found\n"},
    };
    for (const Case& c : cases) {
        write_file(dir.path() + "/data.dat", c.bytes);
        write_file(dir.path() + "/out.csv", "old");
        RunResult run = run_rk(dir.path(), {"-q", c.kind, "data.dat", "out.csv", "lay.ins"});
        SCOPED_TRACE(c.err);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(read_file(dir.path() + "/out.csv"), c.written);
        EXPECT_EQ(run.err, c.err);
        if (c.status == 15) {
            EXPECT_EQ(run.out,
                      "\r\n\rFound a bad descriptor word in from-file\r\n\r - translation "
                      "ended in record 2\r\n\r\r\n\rTranslation completed, 0 lines "
                      "written.\r\n\r");
        }
    }
}

}  // namespace
