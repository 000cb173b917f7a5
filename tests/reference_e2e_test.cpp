// The built program against the reference translator: every output option, on files and in
// a pipe (CON: as both from-file and to-file), lines of every kind the line rules know. The
// to-file's bytes, the count of lines in the completion line and a tab's failure must be the
// reference translator's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console_text.h"
#include "tests/line_kinds.h"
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
    const std::string from = line_kinds::every_kind_of_line(3000);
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
    const std::string from = line_kinds::every_kind_of_line(2000) + std::string(1100, 'x') +
                             "\ty\r\n" + line_kinds::every_kind_of_line(50);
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
