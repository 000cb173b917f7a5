// Runs the built program on small fixture files in a temporary folder and compares its
// console output, its exit status and the files it leaves, byte for byte.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/console_text.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

using test_support::file_exists;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

using test_support::run_rk;
using test_support::RunResult;

using console_text::completed;
using console_text::instructions_read;
using console_text::kBanner;
using console_text::kCompletedZero;
using console_text::reading;

// The widths add up to 6 + 2 + 8 + 3 + 4 = 23 columns, the record length that the console text
// reports with the count of five fields.
const std::string kLayout = "C6 NAME\r\nS2 GAP\r\nN8 AMOUNT\r\nB3 PAD\r\nC4 CODE\r\n";
// The first record fills all 23 columns. The second has only 22, so its last field is cut one
// short, which must not change the result because that field is blank.
const std::string kRecords = "Smith xx  $12.50ABCQ1  \r\nJones yy(1,234)   Z   \r\n";
// Each field type shows in this text: C is quoted with its trailing blanks dropped, S writes
// nothing, and N turns $12.50 into 12.50 and the bracketed (1,234) into -1234. B writes blanks of
// its own width whatever the record holds there, so both ABC and the stray Z come out as three
// blanks. One \x1a closes the file.
const std::string kTranslated =
    "\"Smith\",12.50,\"   \",\"Q1\"\r\n\"Jones\",-1234,\"   \",\"\"\r\n\x1a";

// GoogleTest builds a new fixture object for each test, so a test may overwrite or delete these
// files without touching another. The tests tell failures apart by exit status: 1 for wrong
// arguments, 2, 3 and 8 for a from-file, to-file or instruction-file that cannot be opened, 4 for
// a bad instruction, 10 for a tab, 11 for leaving the form and 12 for a write error.
class EndToEnd : public ::testing::Test {
  protected:
    // No to-file is made here. Tests that check whether a run created one depend on that, and
    // those that need an old one write it themselves.
    void SetUp() override {
        write_file(dir.file("from.txt"), kRecords);
        write_file(dir.file("layout.txt"), kLayout);
    }
    TempDir dir;
};

TEST_F(EndToEnd, TranslatesAndReports) {
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    // Two records are too few for a progress line, which comes at every hundredth, so the
    // completion text follows the reading line directly.
    EXPECT_EQ(run.out, kBanner + instructions_read("layout.txt", 5, "from.txt", 23) +
                           reading("from.txt") + completed(2));
    EXPECT_EQ(read_file(dir.file("to.csv")), kTranslated);
}

// Options may stand before, between or after the three names, which keep their order among
// themselves.
TEST_F(EndToEnd, OptionsAnywhere) {
    RunResult run = run_rk(dir.path(), {"from.txt", "-tq", "to.csv", "-w", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    // With -w each field has its own line and an empty line ends the record. The title lists all
    // five names, GAP included, and starts each name after the first with a comma, while a record
    // has four lines without commas because the S field writes nothing.
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"NAME\"\r\n,\"GAP\"\r\n,\"AMOUNT\"\r\n,\"PAD\"\r\n,\"CODE\"\r\n\r\n"
              "\"Smith\"\r\n12.50\r\n\"   \"\r\n\"Q1\"\r\n\r\n"
              "\"Jones\"\r\n-1234\r\n\"   \"\r\n\"\"\r\n\r\n\x1a");
}

TEST_F(EndToEnd, WrongNumberOfNames) {
    // One, two, four and five names are refused, and so is an unknown option followed by the right
    // three names. No names at all is not in the list because that opens the form, which
    // FormFromAScript covers.
    const std::vector<std::vector<std::string>> cases = {
        {"a"}, {"a", "b"}, {"a", "b", "c", "d"}, {"a", "b", "c", "d", "e"}, {"-x", "a", "b", "c"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, kBanner + "\r\n\rUsage: RK from-file to-file instruction-file\r\n\r" +
                               kCompletedZero);
    }
    // The second name would be the to-file, so this shows that the arguments are refused before
    // anything is created.
    EXPECT_FALSE(file_exists(dir.file("b")));
}

TEST_F(EndToEnd, UsageWins) {
    const std::string usage =
        "\r\n\rRekordant: usage is RK [-t] [FROM TO INSTRUCTIONS]"
        "\r\n\r  - use RK alone to enter filenames within Rekordant.\r\n\r";
    // A request for help ends the run with status 0 and without the completion line that failed
    // runs print. It wins over valid file names, and over an unknown option that comes after it.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-?"}, {"-?", "from.txt", "new.csv", "layout.txt"}, {"a", "-?", "-x"}}) {
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kBanner + usage);
    }
    EXPECT_FALSE(file_exists(dir.file("new.csv")));
    // Arguments are judged from left to right: here the unknown option comes first, so the run
    // fails before it reaches -?.
    EXPECT_EQ(run_rk(dir.path(), {"-x", "-?"}).status, 1);
}

TEST_F(EndToEnd, MissingFromFileCreatesNothing) {
    RunResult run = run_rk(dir.path(), {"missing.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, kBanner +
                           "\r\n\rCan't open from-file: missing.txt\r\n\r - translation ended"
                           "\r\n\r" +
                           kCompletedZero);
    // The from-file is opened before the to-file, so a missing one leaves no trace in the folder.
    EXPECT_FALSE(file_exists(dir.file("to.csv")));
}

TEST_F(EndToEnd, MissingInstructionFileKeepsAnExistingToFile) {
    write_file(dir.file("to.csv"), "previous contents");
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "nolayout.txt"});
    EXPECT_EQ(run.status, 8);
    // This message goes straight on to the completion text, without the extra \r\n\r that follows
    // the messages for the from-file and the to-file.
    EXPECT_EQ(run.out, kBanner +
                           "\r\n\rCan't open instruction-file: nolayout.txt\r\n\r"
                           " - translation ended" +
                           kCompletedZero);
    // The to-file is opened before the instruction-file, yet its old contents must survive when
    // the latter is missing. The second run shows the other side of that order: a to-file that did
    // not exist is created and stays empty.
    EXPECT_EQ(read_file(dir.file("to.csv")), "previous contents");
    run = run_rk(dir.path(), {"from.txt", "new.csv", "nolayout.txt"});
    EXPECT_EQ(run.status, 8);
    EXPECT_TRUE(file_exists(dir.file("new.csv")));
    EXPECT_EQ(read_file(dir.file("new.csv")), "") << "a new to-file is left behind empty";
}

TEST_F(EndToEnd, UncreatableToFile) {
    RunResult run = run_rk(dir.path(), {"from.txt", "nodir/to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, kBanner +
                           "\r\n\rCan't open to-file: nodir/to.csv\r\n\r - translation ended"
                           "\r\n\r" +
                           kCompletedZero);
}

TEST_F(EndToEnd, ToFileMustNotBeAnInput) {
    // A hard link gives the from-file a second name, so comparing names alone would not notice
    // that ./alias.txt is the same file. ASSERT is used because without the link that case would
    // name an ordinary new to-file.
    ASSERT_EQ(link(dir.file("from.txt").c_str(), dir.file("alias.txt").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    const Case cases[] = {
        {{"from.txt", "from.txt", "layout.txt"}, "from.txt"},
        {{"from.txt", "./alias.txt", "layout.txt"}, "./alias.txt"},
        {{"from.txt", "layout.txt", "layout.txt"}, "layout.txt"},
    };
    // The cases share one set of input files, so the contents are compared after each run and not
    // just at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        RunResult run = run_rk(dir.path(), c.args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, kBanner + "\r\n\rCan't open to-file: " + c.shown +
                               "\r\n\r - translation ended\r\n\r" + kCompletedZero);
        EXPECT_EQ(read_file(dir.file("from.txt")), kRecords);
        EXPECT_EQ(read_file(dir.file("layout.txt")), kLayout);
    }
}

TEST_F(EndToEnd, ReadOnlyFromFileIsRead) {
    // As root, rk runs as the unprivileged user nobody, for whom the file is read-only.
    bool root = geteuid() == 0;
    ASSERT_EQ(chmod(dir.file("from.txt").c_str(), 0444), 0);
    if (root) {
        // The user nobody needs write permission on the folder to create to.csv, and read
        // permission on the layout whatever umask it was written under.
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        ASSERT_EQ(chmod(dir.file("layout.txt").c_str(), 0444), 0);
    }
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "layout.txt"}, "", "", -1, root);
    // These two statuses mean that rk itself never ran, so they are tested before the expectations
    // and skip the test instead of failing it.
    if (run.status == 126) GTEST_SKIP() << "cannot become the user nobody";
    if (run.status == 125) GTEST_SKIP() << "the user nobody cannot reach the built program";
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(dir.file("to.csv")), kTranslated);
}

TEST_F(EndToEnd, LongNamesAreOpenedWholeAndShownCut) {
    // The name has 74 characters. The console shows the first 64, all of them f, but the status of
    // 0 proves that the file was opened by its whole name.
    std::string long_name(70, 'f');
    long_name += ".txt";
    write_file(dir.file(long_name), kRecords);
    RunResult run = run_rk(dir.path(), {long_name, "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("in " + long_name.substr(0, 64) + "\r\n"), std::string::npos);
    EXPECT_EQ(run.out.find(long_name), std::string::npos);

    // An error message, unlike the line on the instructions, shows the name uncut, here all 80
    // characters.
    std::string missing(80, 'm');
    run = run_rk(dir.path(), {missing, "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("Can't open from-file: " + missing + "\r\n"), std::string::npos);
}

TEST_F(EndToEnd, DevicesForConsoleAndPrinter) {
    // As a from-file, CON: stands for standard input, which is given the records here.
    RunResult run = run_rk(dir.path(), {"CON:", "to.csv", "layout.txt"}, kRecords);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("to.csv")), kTranslated);

    run = run_rk(dir.path(), {"from.txt", "con:", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    // The device name is taken in lower case too. The translated text is only searched for, not
    // compared with the whole output.
    EXPECT_NE(run.out.find("\"Smith\",12.50,\"   \",\"Q1\"\r\n"), std::string::npos);

    write_file(dir.file("lp"), "#!/bin/sh\ncat > printed.out\n");
    ASSERT_EQ(chmod(dir.file("lp").c_str(), 0755), 0);
    run = run_rk(dir.path(), {"from.txt", "PRN:", "layout.txt"}, "", dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("printed.out")), kTranslated);

    // This lp fails, and its exit status must reach the user as a write error that names the
    // device as it was typed.
    write_file(dir.file("lp"), "#!/bin/sh\nexit 1\n");
    run = run_rk(dir.path(), {"from.txt", "LST:", "layout.txt"}, "", dir.path());
    EXPECT_EQ(run.status, 12) << run.out;
    EXPECT_NE(run.out.find("Rekordant: Error writing to LST:\r\n\r" + kCompletedZero),
              std::string::npos);
}

TEST_F(EndToEnd, FullDiskIsAWriteError) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A short run: everything fits in the last block, which fails at the close.
    RunResult run = run_rk(dir.path(), {"from.txt", "/dev/full", "layout.txt"});
    EXPECT_EQ(run.status, 12);
    EXPECT_NE(run.out.find("Reading from.txt...\r\n\rRekordant: Error writing to /dev/full\r\n\r" +
                           kCompletedZero),
              std::string::npos)
        << run.out;
    // A long one fails while translating.
    std::string many;
    // The 5,000 copies give about 250,000 bytes of output, far more than the short run, so the
    // error comes up before the close.
    for (int i = 0; i < 5000; ++i) many += kRecords;
    write_file(dir.file("from.txt"), many);
    run = run_rk(dir.path(), {"from.txt", "/dev/full", "layout.txt"});
    EXPECT_EQ(run.status, 12);
    // Lines were already translated when the write failed, but the completion line still has to
    // say 0.
    EXPECT_EQ(run.out.substr(run.out.size() - kCompletedZero.size()), kCompletedZero);
    // The failure can be met both while translating and again at the close. The first and last
    // positions are equal only if the second one adds no message.
    EXPECT_EQ(run.out.find("Error writing"), run.out.rfind("Error writing")) << "reported once";
}

TEST_F(EndToEnd, DiskFullInTheMiddleOfALongRun) {
    std::string many;
    // Each copy of the two records becomes 26 + 24 = 50 bytes, so the whole output would take
    // 2,500,000 bytes and the limit of 1,000,000 is met after about 40,000 lines.
    for (int i = 0; i < 50000; ++i) many += kRecords;
    write_file(dir.file("from.txt"), many);
    const long limit = 1000000;
    write_file(dir.file("to.csv"), "the previous translation\r\n");
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "layout.txt"}, "", "", limit);
    // On failure only the last 300 characters are shown, since a long run fills the log with
    // progress lines. The size test keeps the subtraction from wrapping round on a shorter log.
    EXPECT_EQ(run.status, 12) << run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0);
    EXPECT_NE(run.out.find("\r\n\rRekordant: Error writing to to.csv\r\n\r" + kCompletedZero),
              std::string::npos);
    // Both searches also give npos when the text is absent, so it takes the check above, that the
    // message is there, to make this mean exactly once.
    EXPECT_EQ(run.out.find("Error writing"), run.out.rfind("Error writing")) << "reported once";
    EXPECT_EQ(read_file(dir.file("to.csv")), "the previous translation\r\n")
        << "a failed run leaves the old to-file as it was";
}

TEST_F(EndToEnd, BadInstructionFile) {
    // The first line is valid and only the second has an unknown type, so this also shows that a
    // layout is not used up to its first bad line.
    write_file(dir.file("layout.txt"), "C6 NAME\r\nX5 Code\r\n");
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(
        run.out.find("Bad field TYPE in instruction-file: X\r\n\r - must be N, B, S or C\r\n\r" +
                     kCompletedZero),
        std::string::npos);
    EXPECT_EQ(read_file(dir.file("to.csv")), "") << "nothing translated";
}

TEST_F(EndToEnd, TabOnTheThirdLine) {
    write_file(dir.file("from.txt"), "Smith xx  $12.50ABCQ1  \r\n\r\nJo\tes\r\n");
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 10);
    EXPECT_NE(
        run.out.find("\r\n\rFound tabs in from-file\r\n\r - translation ended in line 3\r\n\r" +
                     kCompletedZero),
        std::string::npos);
    EXPECT_EQ(read_file(dir.file("to.csv")), "") << "a new to-file is left behind empty";
}

TEST_F(EndToEnd, SeventyThousandLines) {
    std::string many;
    // The 70,000 lines are more than 16 bits can count: a counter of that size would wrap and
    // report 4,464.
    for (int i = 0; i < 35000; ++i) many += kRecords;
    write_file(dir.file("from.txt"), many);
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\r\n\t70000 lines written in to.csv\r\n\rTranslation completed, "
                           "70000 lines written.\r\n\r"),
              std::string::npos);
    std::string expected;
    // The closing \x1a is taken off before the text is repeated, because it stands once at the end
    // of the whole file and not after each pair.
    std::string pair = kTranslated.substr(0, kTranslated.size() - 1);
    for (int i = 0; i < 35000; ++i) expected += pair;
    EXPECT_EQ(read_file(dir.file("to.csv")), expected + "\x1a");
}

TEST_F(EndToEnd, FormFromAScript) {
    // No terminal: the form reads its keys as bytes from standard input.
    RunResult run = run_rk(dir.path(), {}, "from.txt\tto.csv\tlayout.txt\r");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(dir.file("to.csv")), kTranslated);
    EXPECT_NE(run.out.find("Translation completed, 2 lines written.\r\n\r"), std::string::npos);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no screen in the console log";

    // A failed open waits for a key; the end of the input then leaves the form as Esc does.
    run = run_rk(dir.path(), {}, "from.txt\tnew.csv\tmissing.txt\r");
    // The same missing file gives status 8 when named on the command line. In the form it is not
    // final, so the status is that of leaving the form.
    EXPECT_EQ(run.status, 11);
    EXPECT_NE(run.out.find("Rekordant terminated voluntarily\r\n\r" + kCompletedZero),
              std::string::npos);
    EXPECT_EQ(read_file(dir.file("new.csv")), "") << "the to-file was created when it opened";
    EXPECT_EQ(run_rk(dir.path(), {}, "").status, 11) << "no keys at all";
}

TEST_F(EndToEnd, Fixtures) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string layout;
        std::string from;
        std::string to;
        std::string console;  // what the console shows between the banner and the end
    };
    std::string long_line(1023, 'z');
    // A record stops at the field where its line ends: XYZ fills C3 and gives "XYZ" with one
    // comma, not two. With an empty layout the empty line writes nothing but is still counted,
    // hence two line ends for three lines. The line of 1,023 characters is counted as two although
    // one record comes out. The NUL strings carry explicit lengths, 9 and 12, because a plain
    // literal would end at the first NUL, and they are split so that \0 and the digit 2 are not
    // read as one octal escape.
    const Case cases[] = {
        {"worked example, one field per line",
         {"-w"},
         kLayout,
         "Smith xx  $12.50ABCQ1  \r\n",
         "\"Smith\"\r\n12.50\r\n\"   \"\r\n\"Q1\"\r\n\r\n\x1a",
         instructions_read("layout.txt", 5, "from.txt", 23) + reading("from.txt") + completed(1)},
        {"plain title", {"-T+"}, "C1 A\nN1 B\n", "12\n", "A,B\r\n\"1\",2\r\n\x1a", ""},
        {"-t alone gives no title", {"-t"}, "C1 A\nN1 B\n", "12\n", "\"1\",2\r\n\x1a", ""},
        {"quoted title", {"-tq"}, "C1 A\nN1 B\n", "12\n", "\"A\",\"B\"\r\n\"1\",2\r\n\x1a", ""},
        {"plain title with -w",
         {"-tx", "-w"},
         "C1 A\nN1 B\n",
         "12\n",
         "A,B\r\n\"1\"\r\n2\r\n\r\n\x1a",
         ""},
        {"empty instruction-file",
         {},
         "",
         "abc\r\n\r\nxy\r\n",
         "\r\n\r\n\x1a",
         instructions_read("layout.txt", 0, "from.txt", 0) + reading("from.txt") + completed(3)},
        {"short records",
         {},
         "C3 A\nC5 B\nN2 C\n",
         "XYZ\r\nXYZab\r\n",
         "\"XYZ\",\r\n\"XYZ\",\"ab\",\r\n\x1a",
         "Translation completed, 2 lines written."},
        {"last line without line end", {}, "C2 A\nC1 B\n", "abc", "\"ab\",\"c\"\r\n\x1a", ""},
        {"1,023 characters and CR LF",
         {},
         "C1 A\n",
         long_line + "\r\n",
         "\"z\"\r\n\x1a",
         "Translation completed, 2 lines written."},
        {"NUL bytes inside records",
         {},
         "C4 A\nN3 B\n",
         std::string("a\0b 1\0"
                     "2\r\n",
                     9),
         std::string("\"a\0b\",1\0"
                     "2\r\n\x1a",
                     12),
         ""},
        {"fractions", {}, "N6 A\nN6 B\n", " 3 1/2(1/2) \r\n", "3.500000,-5.000000E-1\r\n\x1a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These replace the files from SetUp and from the case before, while to.csv stays from the
        // last run and must be replaced by rk itself.
        write_file(dir.file("layout.txt"), c.layout);
        write_file(dir.file("from.txt"), c.from);
        std::vector<std::string> args = c.options;
        for (const char* name : {"from.txt", "to.csv", "layout.txt"}) args.emplace_back(name);
        RunResult run = run_rk(dir.path(), args);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(read_file(dir.file("to.csv")), c.to);
        EXPECT_EQ(run.out.substr(0, kBanner.size()), kBanner);
        EXPECT_NE(run.out.find(c.console), std::string::npos) << run.out;
    }
}

TEST_F(EndToEnd, RunsOfCrsDropNoLine) {
    // A run of 1,024 CRs (a whole read of a line that stores nothing) between two lines, and a
    // longer one later: the CRs are dropped and every line after them is translated.
    std::string from = std::string(96, 'X') + "\r\n" + std::string(1024, '\r') + "\n";
    std::string to = "\"" + std::string(90, 'X') + "\",\"XXXXXX\"\r\n";
    for (int i = 0; i < 1000; ++i) {
        if (i == 500) from += std::string(5000, '\r');
        // Counting from 100000 keeps the number at six digits, the width of field B, and gives
        // each line a value of its own, so a dropped or swapped line can be told from its
        // neighbours.
        from += std::string(90, 'Y') + std::to_string(100000 + i) + "\r\n";
        to += "\"" + std::string(90, 'Y') + "\",\"" + std::to_string(100000 + i) + "\"\r\n";
    }
    write_file(dir.file("c.txt"), from);
    write_file(dir.file("lay.ins"), "C90 A\r\nC6 B\r\n");
    // The result must not depend on the number of jobs, so both runs are held to the same expected
    // bytes.
    for (const char* jobs : {"-j1", "-j4"}) {
        SCOPED_TRACE(jobs);
        RunResult run = run_rk(dir.path(), {"-q", jobs, "c.txt", "c.csv", "lay.ins"});
        EXPECT_EQ(run.status, 0);
        // The count is the X line, the line made of CRs and the 1,000 Y lines. The CR line is
        // counted but writes nothing, so the to-file has 1,001 records. With -q the completion
        // text is all that is printed.
        EXPECT_EQ(run.out, completed(1002));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir.file("c.csv")), to + "\x1a");
        // A check takes two names, since it writes no to-file, and must count the same 1,002 lines
        // as the translation.
        RunResult check = run_rk(dir.path(), {"--check", jobs, "c.txt", "lay.ins"});
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.out, "c.txt: 1002 lines, no problems found\n");
        EXPECT_EQ(check.err, "");
    }
}

TEST_F(EndToEnd, OutputToAPipeIsPlainText) {
    // Standard output is a pipe here: the console is the plain log, a progress line every
    // hundred records and no screen control.
    std::string records;
    for (int i = 0; i < 125; ++i) records += kRecords;
    write_file(dir.file("from.txt"), records);
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    // The 125 pairs make 250 records, so progress shows at 100 and 200 and the last 50 appear only
    // in the completion line.
    EXPECT_EQ(run.out, kBanner + instructions_read("layout.txt", 5, "from.txt", 23) +
                           reading("from.txt") + "\r\n\t100 lines written in to.csv" +
                           "\r\n\t200 lines written in to.csv" + completed(250));
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

}  // namespace
