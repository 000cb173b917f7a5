// Runs the built program on the values a loader must be able to trust: numeric fields that
// hold nothing, written as empty values with --blank=empty. Compares the to-file, the console,
// standard error and the exit status.

#include <gtest/gtest.h>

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

std::string completed(int lines) {
    return "\r\n\rTranslation completed, " + std::to_string(lines) + " lines written.\r\n\r";
}

// One numeric field between two C fields, with and without --blank=empty.
TEST(BlankValues, Table) {
    struct Case {
        const char* layout;
        std::string field;
        std::string with_zero;  // as always
        std::string empty;      // with --blank=empty
    };
    const std::string nul4(4, '\0');
    const Case cases[] = {
        {"N4", "    ", "0", ""},
        {"N4", nul4, nul4, ""},
        {"N4", "   0", "0", "0"},
        {"N4", " 0  ", "0", "0"},
        {"N4", "  - ", "0", "0"},
        {"N4", std::string("\0  \0", 4), std::string("\0  \0", 4), std::string("\0  \0", 4)},
        {"N4", std::string("  \0 ", 4), std::string("\0", 1), std::string("\0", 1)},
        {"N4.2", "    ", "0", ""},
        {"N4.2", "0000", "0.00", "0.00"},
        // NUL bytes are no number of implied decimals: written empty, as --blank=empty does.
        {"N4.2", nul4, "", ""},
        {"Z4.2", "    ", "0", ""},
        {"Z4.2", "012{", "1.20", "1.20"},
        {"N0", "", "0", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " [" + c.field + "]");
        write_file(dir.file("layout.ins"), std::string("C2 A\n") + c.layout + " V\nC2 B\n");
        write_file(dir.file("from.txt"), "ab" + c.field + "cd\n");
        RunResult run = run_rk(dir.path(), {"-c", "-q", "from.txt", "to.csv", "layout.ins"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(dir.file("to.csv")), "\"ab\"," + c.with_zero + ",\"cd\"\r\n");
        run = run_rk(dir.path(), {"-c", "-q", "--blank=empty", "from.txt", "to.csv", "layout.ins"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, completed(1));
        EXPECT_EQ(read_file(dir.file("to.csv")), "\"ab\"," + c.empty + ",\"cd\"\r\n");
    }
}

// The record's end, a field on each line, another separator and the traditional form: the
// empty value stands where the 0 stood.
TEST(BlankValues, EveryForm) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "C3 Name\nN5 Limit\nN5 Due\n");
    write_file(dir.file("from.txt"),
               "Ann  250     \n"
               "Bob          \n"
               "Cy      \n"
               "Di \n");
    struct Case {
        std::vector<std::string> options;
        std::string written;
    };
    const Case cases[] = {
        {{}, "\"Ann\",250,\r\n\"Bob\",,\r\n\"Cy\",,\r\n\"Di\",\r\n\x1a"},
        {{"-c"}, "\"Ann\",250,\r\n\"Bob\",,\r\n\"Cy\",,\r\n\"Di\",\r\n"},
        {{"-c", "--separator=;"}, "\"Ann\";250;\r\n\"Bob\";;\r\n\"Cy\";;\r\n\"Di\";\r\n"},
        {{"-w"},
         "\"Ann\"\r\n250\r\n\r\n\r\n\"Bob\"\r\n\r\n\r\n\r\n\"Cy\"\r\n\r\n\r\n\"Di\"\r\n\r\n"
         "\x1a"},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"-j1", "-j4"}) {
            SCOPED_TRACE(std::string(jobs) + " " + (c.options.empty() ? "" : c.options[0]));
            std::vector<std::string> args = c.options;
            args.insert(args.end(),
                        {jobs, "-q", "--blank=empty", "from.txt", "to.csv", "layout.ins"});
            RunResult run = run_rk(dir.path(), args);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(read_file(dir.file("to.csv")), c.written);
        }
    }
}

// The check counts the blank numeric fields of each field; a field of NUL bytes, which is no
// number as 0 is written, is none of its problems once it is written empty, and --strict does
// not stop at it.
TEST(BlankValues, TheCheckCountsThem) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "C3 Name\nN5 Limit\nN5.2 Due\nS1 Gap\n");
    write_file(dir.file("from.txt"), std::string("Ann  250    1x\n"
                                                 "Bob          x\n"
                                                 "Cy \0\0\0\0\0     x\n",
                                                 45));
    RunResult run = run_rk(dir.path(), {"--check", "--blank=empty", "from.txt", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "from.txt: 3 lines, no problems found\n"
              "blank numeric fields, written empty           count\n"
              "Limit (N5)                                        2\n"
              "Due (N5.2)                                        2\n");
    // Without the option, as always: the NUL bytes are no number, and no count is shown.
    run = run_rk(dir.path(), {"--check", "from.txt", "layout.ins"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.out,
              "from.txt:3:4: not a number (characters that are not part of a number): Limit (N5) "
              "\"^@^@^@^@^@\"\n"
              "from.txt: 3 lines, 1 problem\n"
              "problem                                       count  first line\n"
              "not a number                                      1           3\n");
    run = run_rk(dir.path(),
                 {"-q", "-c", "--strict", "--blank=empty", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"Ann\",250,0.01\r\n\"Bob\",,\r\n\"Cy\",,\r\n");
}

TEST(BlankValues, OtherValuesAreRefused) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "N5 Limit\n");
    write_file(dir.file("from.txt"), "    1\n");
    for (const char* option : {"--blank", "--blank=", "--blank=null", "--blank=EMPTY"}) {
        SCOPED_TRACE(option);
        RunResult run = run_rk(dir.path(), {option, "from.txt", "to.csv", "layout.ins"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("wants empty or zero: --blank=empty"), std::string::npos) << run.err;
    }
    RunResult run =
        run_rk(dir.path(), {"-q", "-c", "--blank=zero", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("to.csv")), "1\r\n");
}

}  // namespace
