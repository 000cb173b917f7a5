// Runs the built program on byte ranges of a from-file, as a driver that hands out the pieces
// of a big file does: rk --split=N cuts, rk --range=START:END translates a piece, and the
// parts joined in order must be the bytes of one run on the whole file, whatever the options;
// each fault (a tab, a Ctrl-Z that ends the input, a failed read or write) is told with the
// byte offset of its line in the whole file.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/console_text.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

using console_text::completed;
using console_text::kBanner;
using test_support::run_program;
using test_support::run_rk;
using test_support::RunOptions;
using test_support::RunResult;

const std::string kLayout = "C4 NAME\r\nN5 QTY\r\nS1 GAP\r\n";

// Lines of ten characters and CR LF, with an empty line and a short one now and then, and a
// line longer than one read of the line reader (three records).
std::string make_records(int count) {
    std::string records;
    for (int i = 1; i <= count; ++i) {
        if (i % 37 == 0) {
            records += "\r\n";
        } else if (i % 53 == 0) {
            records += "AB\r\n";
        } else if (i == 120) {
            records += std::string(2500, 'x') + "\r\n";
        } else {
            char line[32];
            snprintf(line, sizeof line, "L%03d%5d.\r\n", i % 1000, i * 7);
            records += line;
        }
    }
    return records;
}

// The ranges that rk --split=n gives.
std::vector<std::string> split(const std::string& dir, int n) {
    RunResult run = run_rk(dir, {"--split=" + std::to_string(n), "from.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> ranges;
    std::istringstream lines(run.out);
    for (std::string range; std::getline(lines, range);) ranges.push_back(range);
    EXPECT_EQ(ranges.size(), static_cast<size_t>(n)) << run.out;
    return ranges;
}

// Standard error without the warnings that tell after a run what the check would find.
std::string without_warnings(const std::string& err) {
    std::string kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("rk: warning: ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

uint64_t counted_lines(const std::string& console) {
    size_t at = console.rfind("Translation completed, ");
    return at == std::string::npos ? 0 : std::stoull(console.substr(at + 23));
}

class Ranges : public ::testing::Test {
  protected:
    void SetUp() override { write_file(dir.file("lay.ins"), kLayout); }
    RunResult whole(const std::vector<std::string>& options, const std::string& to = "whole.csv") {
        std::vector<std::string> args = options;
        for (const std::string& name : {std::string("from.txt"), to, std::string("lay.ins")}) {
            args.push_back(name);
        }
        return run_rk(dir.path(), args);
    }
    RunResult part(const std::vector<std::string>& options, const std::string& range,
                   const std::string& to = "part.csv") {
        std::vector<std::string> args = options;
        args.push_back("--range=" + range);
        return whole(args, to);
    }
    TempDir dir;
};

TEST_F(Ranges, PartsJoinedInOrderAreTheWholeRun) {
    const std::string records = make_records(400) + "no line end";
    write_file(dir.file("from.txt"), records);
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {},
             {"-tq"},
             {"-ctq"},
             {"-wtx"},
             {"-c"},
             {"-ctq", "--bom"},
             {"-tq", "--skip=7"},
             {"-tq", "-j3"}}) {  // helper threads from the first chunk
        std::string shown;
        for (const std::string& option : options) shown += option + " ";
        RunResult one = whole(options);
        ASSERT_EQ(one.status, 0) << shown;
        const std::string expected = read_file(dir.file("whole.csv"));
        for (int n : {1, 2, 7, 60}) {
            SCOPED_TRACE(shown + ", " + std::to_string(n) + " ranges");
            std::string joined;
            uint64_t lines = 0;
            bool skip = !options.empty() && options.back() == "--skip=7";
            for (const std::string& range : split(dir.path(), n)) {
                std::vector<std::string> quiet = options;
                quiet.push_back("-q");
                RunResult run = part(quiet, range);
                bool first = range.rfind("0:", 0) == 0;
                if (skip && first && run.status == 1) {
                    // The first range holds fewer lines than --skip passes over: refused.
                    EXPECT_NE(run.err.find("fewer than --skip=7 passes over"), std::string::npos);
                    joined = expected;
                    lines = counted_lines(one.out);
                    break;
                }
                EXPECT_EQ(run.status, 0) << range << run.err;
                EXPECT_EQ(without_warnings(run.err),
                          skip && first ? "rk: passed over the first 7 lines (--skip=7)\n" : "");
                // With -q, the completion line alone, counting the range's lines.
                EXPECT_EQ(run.out, completed(counted_lines(run.out))) << range;
                lines += counted_lines(run.out);
                joined += read_file(dir.file("part.csv"));
            }
            EXPECT_EQ(joined, expected);
            EXPECT_EQ(lines, counted_lines(one.out));
        }
    }
}

TEST_F(Ranges, AnyOffsetsThatFollowEachOtherDo) {
    // Offsets in the middle of lines: a range holds the lines that begin in it.
    const std::string records = "AAAA    1 \r\nBBBB    2 \r\nCCCC    3 \r\nDDDD    4 \r\n";
    write_file(dir.file("from.txt"), records);
    struct Case {
        const char* range;
        std::string to;
        uint64_t lines;
    };
    const Case cases[] = {
        {"0:1", "\"AAAA\",1,\r\n", 1},
        {"1:13", "\"BBBB\",2,\r\n", 1},  // line 2 begins at 12
        {"12:12", "", 0},
        {"13:48", "\"CCCC\",3,\r\n\"DDDD\",4,\r\n\x1a", 2},
        {"48:48", "", 0},  // past the last line: neither the title nor the end mark
        {"30:9999", "\"DDDD\",4,\r\n\x1a", 1},
        {"5000:9999", "", 0},
        {"0:48", "\"AAAA\",1,\r\n\"BBBB\",2,\r\n\"CCCC\",3,\r\n\"DDDD\",4,\r\n\x1a", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        RunResult run = part({"-q"}, c.range);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir.file("part.csv")), c.to);
        EXPECT_EQ(run.out, completed(c.lines));
    }

    // An empty file: the first range holds its start and its end, the title and the end mark.
    write_file(dir.file("from.txt"), "");
    ASSERT_EQ(whole({"-tq"}).status, 0);
    std::string joined;
    for (const std::string& range : split(dir.path(), 3)) {
        EXPECT_EQ(part({"-tq"}, range).status, 0);
        joined += read_file(dir.file("part.csv"));
    }
    EXPECT_EQ(joined, read_file(dir.file("whole.csv")));
    EXPECT_EQ(joined, "\"NAME\",\"QTY\",\"GAP\"\r\n\x1a");
}

TEST_F(Ranges, ProgressLinesCountTheRangesLinesAndQuietHasNone) {
    write_file(dir.file("from.txt"), make_records(450));
    std::vector<std::string> ranges = split(dir.path(), 2);
    ASSERT_EQ(ranges.size(), 2u);
    RunResult run = part({}, ranges[1]);
    ASSERT_EQ(run.status, 0);
    uint64_t lines = counted_lines(run.out);
    ASSERT_GT(lines, 200u);
    std::string progress;
    for (uint64_t line = 100; line <= lines; line += 100) {
        progress += "\r\n\t" + std::to_string(line) + " lines written in part.csv";
    }
    EXPECT_EQ(run.out, kBanner + console_text::instructions_read("lay.ins", 3, "from.txt", 10) +
                           console_text::reading("from.txt") + progress + completed(lines));

    // -q on a whole run too: the completion line, nothing before it.
    RunResult quiet = whole({"-q"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, completed(452)) << "the long line is three records";
}

TEST_F(Ranges, ATabNamesTheByteOffsetOfItsLine) {
    std::string records = make_records(300);
    // A tab in line 170 (record 172: the long line before it is three), in the fourth of
    // five ranges.
    size_t line_start = 0;
    for (int i = 1; i < 170; ++i) line_start = records.find('\n', line_start) + 1;
    records[line_start + 2] = '\t';
    write_file(dir.file("from.txt"), records);
    RunResult one = whole({"-tq"});
    ASSERT_EQ(one.status, 10);

    uint64_t lines_before = 0;
    int failed = 0;
    int k = 0;
    for (const std::string& range : split(dir.path(), 5)) {
        SCOPED_TRACE(range);
        // The fourth range on helper threads, the others in the record loop.
        std::vector<std::string> options = {"-q", "-tq"};
        if (++k == 4) options.push_back("-j3");
        RunResult run = part(options, range, "part" + std::to_string(k) + ".csv");
        uint64_t start = std::stoull(range);
        uint64_t end = std::stoull(range.substr(range.find(':') + 1));
        if (start <= line_start && line_start < end) {
            ++failed;
            EXPECT_EQ(run.status, 10);
            // The console shows the line as the range counts it; standard error, where it
            // begins in the whole file.
            EXPECT_EQ(run.out, console_text::tab_stop(172 - lines_before) + completed(0));
            EXPECT_EQ(run.err,
                      "rk: from-file 'from.txt': a tab in field 'NAME' (C4), in the line "
                      "at byte " +
                          std::to_string(line_start) + ", column 3\n");
            // A failed part leaves its to-file as a failed run leaves one: a new name empty.
            EXPECT_EQ(read_file(dir.file("part" + std::to_string(k) + ".csv")), "");
            EXPECT_EQ(read_file(dir.file("whole.csv")), "");
            EXPECT_NE(end, records.size()) << "a range follows it";
        } else {
            EXPECT_EQ(run.status, 0) << "the other ranges know nothing of it";
        }
        lines_before += counted_lines(run.out);
    }
    EXPECT_EQ(failed, 1);
}

TEST_F(Ranges, ACtrlZThatEndsTheInputEndsTheRangeWithItsOwnStatus) {
    std::string records = make_records(300);
    size_t line_start = 0;
    for (int i = 1; i < 170; ++i) line_start = records.find('\n', line_start) + 1;
    struct Case {
        const char* name;
        std::string stop;  // put at the start of line 170
        const char* told;
    };
    const Case cases[] = {
        {"a Ctrl-Z", "\x1a", "a Ctrl-Z ends"},
        {"CRs and a Ctrl-Z", "\r\r\x1a", "a Ctrl-Z ends"},
        {"a line of CRs and a Ctrl-Z", std::string(1024, '\r') + "\x1a", "a Ctrl-Z ends"}};
    for (const Case& c : cases) {
        write_file(dir.file("from.txt"),
                   records.substr(0, line_start) + c.stop + records.substr(line_start));
        for (const std::vector<std::string>& options :
             std::vector<std::vector<std::string>>{{"-tq"}, {"-ctq"}}) {
            SCOPED_TRACE(std::string(c.name) + " " + options[0]);
            RunResult one = whole(options);
            ASSERT_EQ(one.status, 0);
            std::vector<std::string> quiet = options;
            quiet.push_back("-q");
            std::string joined;
            uint64_t lines_before = 0;
            int ended = 0;
            for (const std::string& range : split(dir.path(), 5)) {
                SCOPED_TRACE(range);
                RunResult run = part(quiet, range);
                uint64_t start = std::stoull(range);
                uint64_t end = std::stoull(range.substr(range.find(':') + 1));
                if (start <= line_start && line_start < end) {
                    ++ended;
                    EXPECT_EQ(run.status, 14);
                    EXPECT_EQ(without_warnings(run.err),
                              "rk: from-file 'from.txt': " + std::string(c.told) +
                                  " the input in the line at byte " + std::to_string(line_start) +
                                  "\n");
                    // The completion line counts the lines read, up to the end as in one run.
                    EXPECT_EQ(run.out, completed(171 - lines_before));
                    // The parts up to it are the one run, its end mark included.
                    EXPECT_EQ(joined + read_file(dir.file("part.csv")),
                              read_file(dir.file("whole.csv")));
                    EXPECT_NE(end, records.size() + c.stop.size()) << "a range follows it";
                } else {
                    EXPECT_EQ(run.status, 0) << "the other ranges know nothing of it";
                }
                lines_before += counted_lines(run.out);
                joined += read_file(dir.file("part.csv"));
            }
            EXPECT_EQ(ended, 1);
        }
    }

    // A Ctrl-Z as the last byte of the file, after the last line, ends nothing early; nor
    // does one inside a line, which only ends the line; nor do runs of CRs, however long,
    // which are dropped.
    const std::string inside_a_line =
        "AAAA\x1a"
        "1\r\nBBBB    2 \r\n";
    size_t line_30 = 0;
    for (int i = 1; i < 30; ++i) line_30 = records.find('\n', line_30) + 1;
    const std::string crs = records.substr(0, line_30) + std::string(1024, '\r') +
                            records.substr(line_30, line_start - line_30) +
                            std::string(5000, '\r') + "\n" + records.substr(line_start);
    for (const std::string& from : {records + "\x1a", inside_a_line, crs}) {
        write_file(dir.file("from.txt"), from);
        RunResult one = whole({});
        std::string expected = read_file(dir.file("whole.csv"));
        std::string joined;
        for (const std::string& range : split(dir.path(), 3)) {
            RunResult run = part({"-q"}, range);
            EXPECT_EQ(run.status, 0) << range << run.err;
            EXPECT_EQ(without_warnings(run.err), "");
            joined += read_file(dir.file("part.csv"));
        }
        EXPECT_EQ(joined, expected);
    }
}

TEST_F(Ranges, FailedReadsAndWritesNameTheLineWhereTheyStopped) {
    std::string records;
    for (int i = 0; i < 20000; ++i) records += "ABCDEFGHI\r\n";
    write_file(dir.file("from.txt"), records);
    // The record loop, and helper threads from the first chunk on.
    for (const char* jobs : {"-j1", "-j3"}) {
        SCOPED_TRACE(jobs);
        // A read that fails at byte 150,005 of the file, inside the range that starts at 110,000.
        RunOptions faulty;
        faulty.environment = test_support::with_faults(
            {"RK_FAULT_FILE=" + dir.file("from.txt"), "RK_FAULT_READ_AT=150005"});
        RunResult read = run_program(
            RK_PROGRAM, dir.path(),
            {"-q", jobs, "--range=110000:220000", "from.txt", "part.csv", "lay.ins"}, faulty);
        EXPECT_EQ(read.status, 2);
        EXPECT_NE(read.err.find("rk: cannot read from-file 'from.txt': Input/output error\n"),
                  std::string::npos)
            << read.err;
        // The line that was read in part begins at 149,996.
        EXPECT_NE(read.err.find("rk: from-file 'from.txt': the translation stopped in the line at "
                                "byte 149996\n"),
                  std::string::npos)
            << read.err;

        // A to-file that may not grow past 1,000 bytes.
        RunOptions limited;
        limited.file_size_limit = 1000;
        RunResult write = run_program(
            RK_PROGRAM, dir.path(),
            {"-q", jobs, "--range=110000:220000", "from.txt", "part.csv", "lay.ins"}, limited);
        EXPECT_EQ(write.status, 12);
        EXPECT_NE(write.err.find("rk: from-file 'from.txt': the translation stopped in the line at "
                                 "byte 110000\n"),
                  std::string::npos)
            << write.err;
    }
}

TEST_F(Ranges, WrongUses) {
    write_file(dir.file("from.txt"), "AAAA    1 \r\nBBBB    2 \r\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"--skip past the first range",
         {"--skip=5", "--range=0:12", "from.txt", "to.csv", "lay.ins"},
         1,
         "rk: the range of from-file 'from.txt' holds 1 line, fewer than --skip=5 passes over\n"},
        {"a range of standard input",
         {"--range=0:5", "CON:", "to.csv", "lay.ins"},
         2,
         "rk: from-file 'CON:' is not a regular file, which --range needs\n"},
        {"a range of a pipe",
         {"--range=0:5", "/dev/stdin", "to.csv", "lay.ins"},
         2,
         "rk: from-file '/dev/stdin' is not a regular file, which --range needs\n"},
        {"START after END",
         {"--range=9:5", "from.txt", "to.csv", "lay.ins"},
         1,
         "rk: option '--range=9:5' wants START:END, two byte offsets, START no greater than "
         "END\n"},
        {"no END",
         {"--range=9", "from.txt", "to.csv", "lay.ins"},
         1,
         "rk: option '--range=9' wants START:END, two byte offsets, START no greater than END\n"},
        {"no such long option",
         {"--ranges=0:9", "from.txt", "to.csv", "lay.ins"},
         1,
         "rk: unknown option '--ranges=0:9'; rk --help lists the options\n"},
        {"--split with a to-file",
         {"--split=2", "from.txt", "to.csv"},
         1,
         "rk: usage: rk --split=N FROM (N from 1 to 1000000)\n"},
        {"--split=0",
         {"--split=0", "from.txt"},
         1,
         "rk: usage: rk --split=N FROM (N from 1 to 1000000)\n"},
        {"--split of a missing file",
         {"--split=2", "missing.txt"},
         2,
         "rk: cannot open from-file 'missing.txt': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.input = "AAAA    1 \r\n";
        std::vector<std::string> args = c.args;
        std::string program = RK_PROGRAM;
        if (args[1] == "/dev/stdin") {
            // Standard input a pipe, not the file that the runner gives.
            std::string command = "printf x | " + program;
            for (const std::string& arg : args) command += " " + arg;
            args = {"-c", command};
            program = "/bin/sh";
        }
        RunResult run = run_program(program, dir.path(), args, options);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 1 && c.args[0].rfind("--split", 0) != 0) {
            EXPECT_NE(run.out.find("Usage: RK from-file to-file instruction-file"),
                      std::string::npos)
                << run.out << run.err;
        }
        if (!c.err.empty()) {
            EXPECT_EQ(without_warnings(run.err), c.err);
        }
        // Nothing is written: a to-file that the run made is left empty.
        EXPECT_EQ(read_file(dir.file("to.csv")), "");
        unlink(dir.file("to.csv").c_str());
    }
}

TEST_F(Ranges, HelpTellsOfThem) {
    RunResult run = run_rk(dir.path(), {"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* shown : {"\n  or:  rk --split=N FROM\n", "\n  -q ", "\n  --range=START:END\n",
                              "\nWith --range, 14: a Ctrl-Z ended the input inside the range.\n"}) {
        EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
    }
}

}  // namespace
