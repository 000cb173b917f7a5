// The built program against the reference translator: every output option, on files and in
// a pipe (CON: as both from-file and to-file), lines of every kind the line rules know. The
// to-file's bytes, the count of lines in the completion line and a tab's failure must be the
// reference translator's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console_text.h"
#include "tests/program_runner.h"
#include "tests/reference_translator.h"
#include "tests/test_support.h"

using test_support::read_file;
using test_support::run_rk;
using test_support::run_script;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

const std::string kLayout =
    "C6 Name \"N\"\nS2 Gap\nN9 Amount, net\nB3 Pad\nC5 Code\nN14 Share\nC0 Empty\nS4 Rest\n";
const std::vector<reference::Field> kFields = {
    {'C', 6, "Name \"N\""}, {'S', 2, "Gap"},    {'N', 9, "Amount, net"}, {'B', 3, "Pad"},
    {'C', 5, "Code"},       {'N', 14, "Share"}, {'C', 0, "Empty"},       {'S', 4, "Rest"}};

// Lines of every kind, many times over, so that they fall on every place of the chunks.
std::string every_kind_of_line(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        switch (i % 12) {
            case 0:
                bytes += "Smith xx  $12.50ABCQ1\"  3 1/2 (0.5)  \r\n";
                break;
            case 1:
                bytes += "\r\n";
                break;
            case 2:
                bytes += std::string(1023, 'a' + i % 26) + "\r\n";
                break;
            case 3:
                bytes += std::string(1500 + i % 700, 'l') + "\n";
                break;
            case 4:
                bytes +=
                    "Jo\r\"s, xx (1,234)CR Z,\"  \x1a"
                    "after the Ctrl-Z, 1/3\r\n";
                break;
            case 5:
                bytes += std::string(i % 40, ' ') + "1/2 3 1/4 -100/3 40000 1/2\n";
                break;
            case 6:
                bytes += "short\n";
                break;
            case 7:
                bytes += std::string(3000, 'n') + "\r\r\n";
                break;
            case 8:
                bytes += std::string("nul\0byte 1\0/2    99/7\r\n", 23);
                break;
            case 9:
                bytes += "  lead  yy   -7.25 ..  lower cr   1/2048   tail\r\n";
                break;
            case 10:
                // Runs of CRs, short and as long as several reads of a line.
                if (i % 24 == 10) {
                    bytes += "\r\r\r\n\n";
                } else {
                    bytes += std::string(1000 + i % 3000, '\r') + (i % 48 == 22 ? "\n" : "");
                }
                break;
            default:
                bytes += "12345678901234567890123456789012345678901234567890";
                bytes += "\n";
                break;
        }
    }
    return bytes;
}

struct Outcome {
    std::string to_file;
    std::string log;  // the console text
    int status;
};

// Runs rk with the options on files, or in a pipe: the from-file read from standard input
// (CON:) through cat, the to-file on standard output (CON:), the log then on standard error.
Outcome run_with(const TempDir& dir, const std::vector<std::string>& options,
                 const std::string& from, bool piped) {
    write_file(dir.file("from.txt"), from);
    if (piped) {
        std::string script = "cat from.txt | \"$RK\"";
        for (const std::string& option : options) script += " " + option;
        RunResult result = run_script(RK_PROGRAM, dir.path(), script + " CON: CON: layout.ins");
        return {result.out, result.err, result.status};
    }
    std::vector<std::string> args = options;
    for (const char* name : {"from.txt", "to.csv", "layout.ins"}) args.emplace_back(name);
    RunResult result = run_rk(dir.path(), args);
    return {read_file(dir.file("to.csv")), result.out, result.status};
}

TEST(ProgramAsTheReference, EveryOptionFileAndPipe) {
    TempDir dir;
    write_file(dir.file("layout.ins"), kLayout);
    const std::string from = every_kind_of_line(3000);
    for (int title : {0, int{'q'}, int{'x'}}) {
        for (bool per_line : {false, true}) {
            for (bool csv : {false, true}) {
                std::vector<std::string> options;
                if (title != 0) options.push_back(std::string("-t") + static_cast<char>(title));
                if (per_line) options.push_back("-w");
                if (csv) options.push_back("-c");
                reference::Translation expected =
                    reference::translate(from, kFields, {title, per_line, csv});
                for (bool piped : {false, true}) {
                    SCOPED_TRACE(std::to_string(title) + (per_line ? " -w" : "") +
                                 (csv ? " -c" : "") + (piped ? ", in a pipe" : ", on files"));
                    Outcome got = run_with(dir, options, from, piped);
                    EXPECT_EQ(got.status, 0);
                    std::string difference =
                        reference::where_they_differ(got.to_file, expected.to_file);
                    EXPECT_TRUE(difference.empty()) << difference;
                    EXPECT_NE(got.log.find(console_text::completed(expected.lines)),
                              std::string::npos)
                        << expected.lines << " lines";
                }
            }
        }
    }
}

TEST(ProgramAsTheReference, TabStopsTheRunAtTheReferencesLine) {
    TempDir dir;
    write_file(dir.file("layout.ins"), kLayout);
    // A tab in the second piece of a long line, after many lines of every kind.
    const std::string from =
        every_kind_of_line(2000) + std::string(1100, 'x') + "\ty\r\n" + every_kind_of_line(50);
    reference::Translation expected = reference::translate(from, kFields, {});
    ASSERT_NE(expected.tab_line, 0u);
    for (bool piped : {false, true}) {
        SCOPED_TRACE(piped ? "in a pipe" : "on files");
        Outcome got = run_with(dir, {}, from, piped);
        EXPECT_EQ(got.status, 10);
        EXPECT_NE(
            got.log.find(console_text::tab_stop(expected.tab_line) + console_text::kCompletedZero),
            std::string::npos)
            << "line " << expected.tab_line;
    }
}

}  // namespace
