// Runs the built program as other tools and scripts run it: --help and --version, and the
// standard CSV of -c, compared byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/console_text.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

using test_support::run_rk;
using test_support::RunResult;

TEST(LongOptions, HelpAndVersionOnStandardOutput) {
    TempDir dir;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"from.txt", "--help"}, {"-x", "--help", "a", "b", "c"}}) {
        SCOPED_TRACE(args.size());
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: rk [OPTION]... FROM TO INSTRUCTIONS\n", 0), 0u) << run.out;
        for (const char* shown :
             {"\n  -t<c> ", "\n  -tq ", "\n  -w ", "\n  -c ", "\n  -j N, --jobs=N\n", "\n  -? ",
              "\n  CON: ", "\n  PRN:, LST: ", "\nExit status: 0 ",
              " 12 a write to the to-file failed.\n", "\nThe manual: man rk\n"}) {
            EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
        }
        EXPECT_EQ(run.out.find('\r'), std::string::npos) << "plain lines, no banner";
    }
    RunResult run = run_rk(dir.path(), {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "rk (Rekordant) " + console_text::kVersion + "\n");
    EXPECT_EQ(run_rk(dir.path(), {"--helpme"}).status, 1) << "only the whole word";
}

// A layout whose C fields hold double quotes, commas and blanks, with S fields in the middle
// and at the end.
const std::string kLayout = "C10 Name\nS2 Kind\nN8 Amount\nC12 Note \"x\"\nB2 Pad\nS3 Rest\n";
const std::string kRecords =
    "Bob \"B\"   01 1,234.5Say, \"hi\"   xx...\r\n"
    "  lead    02    (12)  , ,\"\"     yy...\r\n"
    "\r\n"
    "Short\r\n";

TEST(StandardCsv, RecordsAndTitle) {
    TempDir dir;
    write_file(dir.file("from.txt"), kRecords);
    write_file(dir.file("layout.ins"), kLayout);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string to;
    };
    const std::string records =
        "\"Bob \"\"B\"\"\",1234.5,\"Say, \"\"hi\"\"\",\"  \"\r\n"
        "\"  lead\",-12,\"  , ,\"\"\"\"\",\"  \"\r\n"
        "\"Short\",\r\n";
    const Case cases[] = {
        {"-c", {"-c"}, records},
        {"-ctq", {"-ctq"}, "\"Name\",\"Amount\",\"Note \"\"x\"\"\",\"Pad\"\r\n" + records},
        {"-c -tx", {"-c", "-tx"}, "Name,Amount,\"Note \"\"x\"\"\",Pad\r\n" + records},
        {"without -c",
         {"-tq"},
         "\"Name\",\"Kind\",\"Amount\",\"Note \"x\"\",\"Pad\",\"Rest\"\r\n"
         "\"Bob \"B\"\",1234.5,\"Say, \"hi\"\",\"  \",\r\n"
         "\"  lead\",-12,\"  , ,\"\"\",\"  \",\r\n"
         "\"Short\",\r\n\x1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        for (const char* name : {"from.txt", "to.csv", "layout.ins"}) args.emplace_back(name);
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(read_file(dir.file("to.csv")), c.to);
        EXPECT_NE(run.out.find("Translation completed, 4 lines written."), std::string::npos);
    }
}

TEST(StandardCsv, HelpersAndTheRecordLoopAgree) {
    // A from-file file is translated on helper threads (where the machine has them); from
    // standard input it is translated line by line. Both give the same bytes.
    TempDir dir;
    std::string many;
    for (int i = 0; i < 20000; ++i) many += kRecords;
    many += std::string(10, '"') + "xx       7" + std::string(12, '"') + "\r\n";
    write_file(dir.file("from.txt"), many);
    write_file(dir.file("layout.ins"), kLayout);
    RunResult helpers = run_rk(dir.path(), {"-ctq", "from.txt", "helpers.csv", "layout.ins"});
    RunResult alone = run_rk(dir.path(), {"-ctq", "CON:", "alone.csv", "layout.ins"}, many);
    EXPECT_EQ(helpers.status, 0);
    EXPECT_EQ(alone.status, 0);
    std::string written = read_file(dir.file("helpers.csv"));
    EXPECT_EQ(written, read_file(dir.file("alone.csv")));
    std::string last = "\"" + std::string(20, '"') + "\",7,\"" + std::string(24, '"') + "\",\r\n";
    EXPECT_EQ(written.substr(written.size() - last.size()), last)
        << "fields of quotes only, and no Ctrl-Z";
}

TEST(StandardCsv, AFilterOnPiecesGivesTheWholeFile) {
    // rk -c CON: CON: is a filter: records on standard input, CSV on standard output, the log
    // on standard error. Split at line ends, translated piece by piece and put together, a
    // from-file gives the bytes it gives whole, as tools that run a filter per chunk need.
    TempDir dir;
    std::string many;
    for (int i = 0; i < 3000; ++i) many += kRecords;
    write_file(dir.file("from.txt"), many);
    write_file(dir.file("layout.ins"), kLayout);
    RunResult whole = run_rk(dir.path(), {"-c", "from.txt", "whole.csv", "layout.ins"});
    ASSERT_EQ(whole.status, 0);
    std::string joined;
    size_t start = 0;
    for (size_t piece : {1u, 7u, 500u, 4000u, 100000u}) {
        size_t end = std::min(many.size(), start + piece * 40);
        end = many.find('\n', end);
        end = end == std::string::npos ? many.size() : end + 1;
        RunResult part = run_rk(dir.path(), {"-c", "CON:", "CON:", "layout.ins"},
                                many.substr(start, end - start));
        EXPECT_EQ(part.status, 0);
        EXPECT_NE(part.err.find("Translation completed"), std::string::npos) << "the log";
        joined += part.out;
        start = end;
        if (start == many.size()) break;
    }
    EXPECT_EQ(start, many.size());
    EXPECT_EQ(joined, read_file(dir.file("whole.csv")));
}

}  // namespace

namespace {

TEST(Jobs, EveryNumberOfProcessorsGivesTheSameRun) {
    // -j1 is the record loop, -j N takes N helpers at once, and without it the run chooses
    // after its first megabyte: the to-file, the console text and the status are the same.
    TempDir dir;
    std::string many;
    for (int i = 0; i < 60000; ++i) many += kRecords;
    write_file(dir.file("from.txt"), many);
    write_file(dir.file("layout.ins"), kLayout);
    RunResult chosen = run_rk(dir.path(), {"from.txt", "to.csv", "layout.ins"});
    ASSERT_EQ(chosen.status, 0) << chosen.out;
    std::string expected = read_file(dir.file("to.csv"));
    for (std::vector<std::string> options :
         {std::vector<std::string>{"-j1"}, {"-j", "2"}, {"--jobs=3"}, {"-j16"}}) {
        SCOPED_TRACE(options[0]);
        std::vector<std::string> args = options;
        for (const char* name : {"from.txt", "to.csv", "layout.ins"}) args.emplace_back(name);
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, chosen.out);
        EXPECT_EQ(run.err, chosen.err);
        EXPECT_EQ(read_file(dir.file("to.csv")), expected);
    }
    // A -j without its number is a wrong command line.
    for (const char* wrong : {"-j", "-j0", "--jobs=x"}) {
        SCOPED_TRACE(wrong);
        RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "layout.ins", wrong});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("rk: no number of processors in '") + wrong +
                               "'; -j takes one from 1 to 32767\n");
    }
}

}  // namespace
