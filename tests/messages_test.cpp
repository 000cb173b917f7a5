// What the built program says on standard error about where a fault lies and about its
// options, beside the console text that stays as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/console_text.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

using test_support::read_file;
using test_support::run_rk;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

using console_text::kBanner;
using console_text::kCompletedZero;
// The from-file of the two tests whose layouts are refused. It holds two good records, so an empty
// to-file there shows that the run stopped at the instructions and not for want of input.
const std::string kRecords = "Smith xx  $12.50ABCQ1  \r\nJones yy(1,234)   Z   \r\n";

// Holds two reports of one fault to each other: the console text, which gives no place, and the
// line on standard error, which gives file, line and column. A change to either one breaks the
// exact comparison below.
TEST(Messages, BadLayoutsAreToldWithTheirPlace) {
    struct Case {
        const char* name;
        std::string layout;
        // The exit status tells the kind of fault: 4 for a field type, 5 for a field length, 6 for
        // lengths that add up to too much, 7 for too many fields.
        int status;
        std::string console;  // between "Reading lay.ins for instructions" and the end
        std::string err;
    };
    const Case cases[] = {
        {"a blank for a type letter", "C6 NAME\r\nN8 AMOUNT\r\n \r\n", 4,
         "Bad field TYPE in instruction-file:  \r\n\r - must be N, B, S or C\r\n\r",
         "rk: lay.ins:3:1: bad field type ' ' (one of C, N, Z, B, S, D)\n"},
        {"a wrong letter, typed in lower case", "C6 NAME\n\nq5 Code\n", 4,
         "Bad field TYPE in instruction-file: Q\r\n\r - must be N, B, S or C\r\n\r",
         "rk: lay.ins:3:1: bad field type 'q' (one of C, N, Z, B, S, D)\n"},
        {"a tab for a type letter", "\tC5\n", 4,
         "Bad field TYPE in instruction-file: \t\r\n\r - must be N, B, S or C\r\n\r",
         "rk: lay.ins:1:1: bad field type '^I' (one of C, N, Z, B, S, D)\n"},
        {"a letter for a length", "C1\nC2\nC3\nC4\nC5\nC6\nCx5 Name\n", 5,
         "Bad field LENGTH in instruction-file: Cx5 Name\r\n\r\n\r - must be a number\r\n\r",
         "rk: lay.ins:7:2: bad field length 'x5'\n"},
        {"a minus after a blank", "N8 A\r\nC -5 Name\r\n", 5,
         "Bad field LENGTH in instruction-file: C -5 Name\r\n\r\n\r - must be a number\r\n\r",
         "rk: lay.ins:2:3: bad field length '-5'\n"},
        {"past 1025 characters", "C1000 A\nC 20 B\nN 7 C\nN9000\n", 6,
         "Line length from instruction-file is too big: 10027\r\n\r - exceeds maximum of 1025 "
         "characters.\r\n\r",
         "rk: lay.ins:3:3: the field lengths add up to 1027 here, past the maximum of 1025 "
         "characters\n"},
        {"past 100 fields",
         [] {
             std::string layout;
             for (int i = 0; i < 104; ++i) layout += "C1 F\r\n";
             return layout;
         }(),
         7, "Too many fields per line: 100\r\n\r - exceeds maximum of 100\r\n\r",
         "rk: lay.ins:101:1: field 101 is past the maximum of 100 fields\n"},
        {"CR line ends count lines", "C6 A\rN8 B\rY1\r", 4,
         "Bad field TYPE in instruction-file: Y\r\n\r - must be N, B, S or C\r\n\r",
         "rk: lay.ins:3:1: bad field type 'Y' (one of C, N, Z, B, S, D)\n"},
    };
    TempDir dir;
    write_file(dir.file("from.txt"), kRecords);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is replaced for each case while from.txt stays, so the cases differ in
        // nothing but their instructions.
        write_file(dir.file("lay.ins"), c.layout);
        RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", "lay.ins"});
        EXPECT_EQ(run.status, c.status);
        // The console is compared whole: the case's text has to stand between the reading line and
        // the closing text for zero lines, with nothing before, between or after.
        EXPECT_EQ(run.out, kBanner + "\r\nReading lay.ins for instructions\r\n\r" + c.console +
                               kCompletedZero);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(read_file(dir.file("to.csv")), "") << "nothing translated";
    }
}

// The console cuts a long name at 64 characters, but the place on standard error must give it in
// full, or it could not be used to find the file.
TEST(Messages, ThePlaceNamesTheWholeName) {
    TempDir dir;
    write_file(dir.file("from.txt"), kRecords);
    const std::string folder = dir.file(std::string(70, 'd'));
    // Without the folder the layout cannot be written and the checks below would fail for the
    // wrong reason, so the test stops here.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    write_file(folder + "/lay.ins", "C6 A\nX1\n");
    // The name as the program gets it, relative to the folder it runs in: 70 letters and 8 more
    // characters make 78, well past the 64 that the console shows.
    const std::string name = std::string(70, 'd') + "/lay.ins";
    RunResult run = run_rk(dir.path(), {"from.txt", "to.csv", name});
    EXPECT_EQ(run.status, 4);
    // The cut name is 64 times d with the rest of the sentence straight after it, so a cut at any
    // other length, or none, is not found.
    EXPECT_NE(run.out.find("\r\nReading " + name.substr(0, 64) + " for instructions"),
              std::string::npos);
    EXPECT_EQ(run.err, "rk: " + name + ":2:1: bad field type 'X' (one of C, N, Z, B, S, D)\n");
}

// A CR alone ends a line of the layout, so three fields are counted and not one long line. Their
// lengths are 6 + 1 + 22 = 29, the total on the console and the length of the record.
TEST(Messages, CrLineEndsInTheInstructionFile) {
    TempDir dir;
    write_file(dir.file("cr.ins"), "C6 A\rS1 f\rC22 B\r");
    // As long as the layout, so that the run has no warning to give.
    write_file(dir.file("from.txt"), "abcdefghijklmnopqrstuvwxyzABC\r\n");
    RunResult run = run_rk(dir.path(), {"-tq", "from.txt", "to.csv", "cr.ins"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kBanner +
                           "\r\nReading cr.ins for instructions"
                           "\r\n\t- OK, looking for 3 fields in from.txt"
                           "\r\n\t- Total length of fields in from.txt is 29\r\n"
                           "\r\nReading from.txt..."
                           "\r\n\rTranslation completed, 1 lines written.\r\n\r");
    // The S field shows in the row of names as f but gives no value: a to f go to the first
    // column, g is dropped, and h to C, 22 characters, go to the second. A Ctrl-Z closes the file.
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"A\",\"f\",\"B\"\r\n\"abcdef\",\"hijklmnopqrstuvwxyzABC\"\r\n\x1a");
    EXPECT_EQ(run.err, "");
}

TEST(Messages, InstructionsAndRecordsBothOnTheConsole) {
    // The console is read no further than the instructions' end: the records follow them.
    TempDir dir;
    // The input is two literals because a hex escape takes in all the hex digits that follow:
    // written in one piece, the abc12 after \x1a would become part of the escape. The Ctrl-Z ends
    // the instructions, and the records start at the next byte.
    RunResult run = run_rk(dir.path(), {"CON:", "to.csv", "CON:"},
                           "C3 A\rN2 B\r\x1a"
                           "abc12\r\nxyz-3\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"abc\",12\r\n\"xyz\",-3\r\n\x1a");
}

// The fields cover columns 1-6, 7-8, 9-16, 17-19 and 20-23, and the columns expected in the tab
// cases are counted from these. B3 has no name on purpose, so that a tab in it has to be told by
// number, as field 4.
const std::string kLayout = "C6 Name\r\nS2 Gap\r\nN8 Amount\r\nB3\r\nC4 Code\r\n";

// The console text of a run that meets a tab on the given line of from.txt, with the progress
// lines before it.
std::string tab_console(unsigned line) {
    // The 5 fields and the length of 23 are those of kLayout and must change with it.
    std::string text = kBanner +
                       "\r\nReading lay.ins for instructions"
                       "\r\n\t- OK, looking for 5 fields in from.txt"
                       "\r\n\t- Total length of fields in from.txt is 23\r\n"
                       "\r\nReading from.txt...";
    for (unsigned n = 100; n <= line; n += 100) {
        text += "\r\n\t" + std::to_string(n) + " lines written in to.csv";
    }
    // The closing text is the one for zero lines even when progress lines came before it.
    return text + "\r\n\rFound tabs in from-file\r\n\r - translation ended in line " +
           std::to_string(line) + "\r\n\r" + kCompletedZero;
}

// The place of a tab must come out the same whether the program runs with helper threads or
// without. A column counts characters of the record and leaves CRs out: in Jo, CR, nes, tab the
// letters take columns 1 to 5 and the tab is at 6.
TEST(Messages, ATabIsToldWithItsColumnAndField) {
    struct Case {
        const char* name;
        std::string from;
        unsigned line;
        std::string err;
    };
    std::string many;
    for (int i = 0; i < 449; ++i) many += "Smith xx  $12.50ABCQ1  \r\n";
    std::string huge;
    // 60,000 lines of 25 bytes are 1,500,000 bytes, and they are put both before and after the
    // line with the tab. The line number must be right that deep in the file, and the records
    // behind the tab must not change what is told.
    for (int i = 0; i < 60000; ++i) huge += "Smith xx  $12.50ABCQ1  \r\n";
    const Case cases[] = {
        {"in a named C field", "Smith xx  $12.50ABCQ1  \r\nJo\tes\r\n", 2,
         "rk: from.txt:2:3: a tab in field 'Name' (C6)\n"},
        {"in an S field", "\r\nJones y\ty(1,234)   Z   \r\n", 2,
         "rk: from.txt:2:8: a tab in field 'Gap' (S2)\n"},
        {"in a field without a name", "Jones yy(1,234)  \tZ   \n", 1,
         "rk: from.txt:1:18: a tab in field 4 (B3)\n"},
        {"in the last field", "Jones yy(1,234)   Z  \t\n", 1,
         "rk: from.txt:1:22: a tab in field 'Code' (C4)\n"},
        {"after the last field", "Jones yy(1,234)   Z      \t\r\n", 1,
         "rk: from.txt:1:26: a tab after the last field, which ends at column 23\n"},
        {"a CR before it takes no column", "Jo\rnes\tyy\r\n", 1,
         "rk: from.txt:1:6: a tab in field 'Name' (C6)\n"},
        {"on line 450", many + "Smith xx  $12.50ABC\tQ1 \r\n", 450,
         "rk: from.txt:450:20: a tab in field 'Code' (C4)\n"},
        {"far into a big file", huge + "Smith xx\t$12.50ABCQ1  \r\n" + huge, 60001,
         "rk: from.txt:60001:9: a tab in field 'Amount' (N8)\n"},
    };
    TempDir dir;
    write_file(dir.file("lay.ins"), kLayout);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.file("from.txt"), c.from);
        for (bool one_cpu : {true, false}) {
            SCOPED_TRACE(one_cpu ? "the record loop" : "the pipeline");
            test_support::RunOptions options;
            options.one_cpu = one_cpu;
            // run_rk has no parameter for the number of processors, so the options go to
            // run_program directly.
            RunResult run = test_support::run_program(RK_PROGRAM, dir.path(),
                                                      {"from.txt", "to.csv", "lay.ins"}, options);
            EXPECT_EQ(run.status, 10);
            EXPECT_EQ(run.out, tab_console(c.line));
            EXPECT_EQ(run.err, c.err);
        }
    }
}

TEST(Messages, ATabInRecordsFromTheConsole) {
    TempDir dir;
    write_file(dir.file("lay.ins"), kLayout);
    RunResult run = run_rk(dir.path(), {"CON:", "to.csv", "lay.ins"}, "ab\r\nSmith\t\r\n");
    EXPECT_EQ(run.status, 10);
    // The name CON: ends in a colon of its own, hence two colons before the line number.
    EXPECT_EQ(run.err, "rk: CON::2:6: a tab in field 'Name' (C6)\n");
}

// The first unknown option is named, with its dash put back when it stood among other letters: -cz
// gives -z. A letter of more than one byte is shown whole, as the two bytes after -w are.
TEST(Messages, UnknownOptionsAreNamed) {
    const std::string usage = "\r\n\rUsage: RK from-file to-file instruction-file\r\n\r";
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    const Case cases[] = {
        {{"-z", "a", "b", "c"}, "-z"},
        {{"a", "b", "c", "-cz"}, "-z"},
        {{"-Q"}, "-Q"},  // -q is an option: no progress lines
        {{"-ctqX", "-X"}, "-X"},
        {{"-w\xc3\xa9"}, "-\xc3\xa9"},
        {{"--frobnicate", "a", "b", "c"}, "--frobnicate"},
        {{"-x", "-?"}, "-x"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        RunResult run = run_rk(dir.path(), c.args);
        // The names a, b and c do not exist in the folder, which would give status 2. Status 1
        // shows that the options are judged before a file is opened.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, kBanner + usage + kCompletedZero) << "the console as ever";
        EXPECT_EQ(run.err, "rk: unknown option '" + c.shown + "'; rk --help lists the options\n");
    }
    // A wrong number of names names no option, but says what is wrong; -? before a wrong
    // letter still wins.
    for (const std::vector<std::string>& names :
         std::vector<std::vector<std::string>>{{"a"}, {"a", "b"}, {"a", "b", "c", "d"}}) {
        RunResult run = run_rk(dir.path(), names);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, kBanner + usage + kCompletedZero);
        EXPECT_EQ(run.err,
                  "rk: a translation takes three names: FROM TO INSTRUCTIONS (none opens the "
                  "form)\n");
    }
    RunResult run = run_rk(dir.path(), {"-q", "a", "b"});
    EXPECT_EQ(run.status, 1);
    // The option -q does not silence the message about a wrong number of names.
    EXPECT_NE(run.err, "") << "whatever -q says";
    // The other way round, -x before -?, is among the cases above and is an error: of these two
    // the first decides.
    run = run_rk(dir.path(), {"-?", "-x"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(Messages, DashHIsHelp) {
    // -h and --help are one option: the first of them and --version is answered, wherever it
    // stands before a --, whatever else the command line holds.
    TempDir dir;
    RunResult help = run_rk(dir.path(), {"--help"});
    // The cases compare their output with these two runs, so a failure here makes the rest
    // meaningless and ends the test.
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("  -h, --help show this help and exit\n"), std::string::npos);
    RunResult version = run_rk(dir.path(), {"--version"});
    ASSERT_EQ(version.status, 0);
    struct Case {
        std::vector<std::string> args;
        // A reference, not a copy: help and version must be declared before the cases and live as
        // long as they do.
        const RunResult& shown;
    };
    // Unlike -?, -h and --version win even after an unknown option or a wrong value. Between help
    // and version the earlier word decides.
    const Case cases[] = {
        {{"-h"}, help},
        {{"-wh"}, help},
        {{"-h", "a", "b", "c"}, help},
        {{"-?", "-h"}, help},
        {{"-h", "-x"}, help},
        {{"-x", "-h"}, help},
        {{"-x", "--help"}, help},
        {{"-xh"}, help},
        {{"--preview=0", "-h"}, help},
        {{"-h", "--version"}, help},
        {{"--help", "--version"}, help},
        {{"--version", "-h"}, version},
        {{"--version", "--help"}, version},
        {{"-x", "--version"}, version},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& word : c.args) shown += " " + word;
        SCOPED_TRACE(shown);
        RunResult run = run_rk(dir.path(), c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.shown.out);
        EXPECT_EQ(run.err, "");
    }
    // One case gives a, b and c as names after -h, and b would be its to-file.
    EXPECT_FALSE(test_support::file_exists(dir.file("b"))) << "nothing opened";
    // -th is a title of h, and after -- a -h is a name: no help then.
    RunResult titled = run_rk(dir.path(), {"-th", "a", "b", "c"});
    // Status 2 means that the run went on to open its files and found no a, so the h was not taken
    // as a call for help.
    EXPECT_EQ(titled.status, 2);
    RunResult named = run_rk(dir.path(), {"--", "-h", "b", "c"});
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err, "rk: cannot open from-file '-h': No such file or directory\n");
}

TEST(Messages, WrongValuesAndArgumentsSayWhatIsWrong) {
    const std::string usage = "\r\n\rUsage: RK from-file to-file instruction-file\r\n\r";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The values 0 and 1001 lie just outside the range of 1 to 1000 on either side. The other
    // cases cover a value that is missing, a value where none is taken, a lone dash, and options
    // that exclude each other.
    const Case cases[] = {
        {{"--preview=0", "a", "b"},
         "rk: option '--preview=0' wants a number of records from 1 to 1000 after the =\n"},
        {{"--preview=1001", "a", "b"},
         "rk: option '--preview=1001' wants a number of records from 1 to 1000 after the =\n"},
        {{"--check=", "a", "b"}, "rk: option '--check=' wants the name of a file after the =\n"},
        {{"--sync=1", "a", "b", "c"}, "rk: option '--sync=1' takes no value\n"},
        {{"--force=yes", "a", "b", "c"}, "rk: option '--force=yes' takes no value\n"},
        {{"--help=1"}, "rk: option '--help=1' takes no value\n"},
        {{"a", "b", "c", "--jobs"},
         "rk: option '--jobs' wants a number of processors from 1 to 32767: --jobs=N\n"},
        {{"a", "b", "c", "--skip"}, "rk: option '--skip' wants a number of lines: --skip=N\n"},
        {{"a", "-", "c", "d"},
         "rk: argument '-' is neither an option nor a name: CON: is standard input or output, "
         "./- a file named -\n"},
        {{"--check", "--range=0:10", "a", "b"},
         "rk: option '--range' does not go with --check or --preview, which read the whole "
         "from-file\n"},
        {{"--preview", "--range=0:10", "a", "b"},
         "rk: option '--range' does not go with --check or --preview, which read the whole "
         "from-file\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        RunResult run = run_rk(dir.path(), c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        // Only the usage text is looked for here; the exact wording under test is that on standard
        // error.
        EXPECT_NE(run.out.find(usage), std::string::npos) << run.out;
    }
}

TEST(Messages, FailuresOfTheCheckFileAndOfRangesSayTheirReason) {
    TempDir dir;
    write_file(dir.file("from.txt"), "Smith 12\r\n");
    write_file(dir.file("lay.ins"), "C6 NAME\r\nN2 N\r\n");
    // /dev/full is a device whose writes fail for want of space. Where it is missing, this part is
    // left out and the ranges are still tested.
    if (test_support::file_exists("/dev/full")) {
        RunResult run = run_rk(dir.path(), {"--check=/dev/full", "from.txt", "lay.ins"});
        EXPECT_EQ(run.status, 12);
        EXPECT_EQ(run.err, "rk: cannot write to-file '/dev/full': No space left on device\n");
        EXPECT_NE(run.out.find("Rekordant: Error writing to /dev/full\r\n\r"), std::string::npos)
            << run.out;
    }
    // A file that says its size is 0 but holds bytes cannot be cut into ranges by its size.
    const std::string unknown_size =
        "rk: from-file '/proc/self/maps' says its size is 0 but holds bytes (a file of /proc?), "
        "which --split and --range need\n";
    RunResult range = run_rk(dir.path(), {"--range=0:100", "/proc/self/maps", "to.csv", "lay.ins"});
    EXPECT_EQ(range.status, 2);
    EXPECT_EQ(range.err, unknown_size);
    // The refusal must come before the to-file is created.
    EXPECT_FALSE(test_support::file_exists(dir.file("to.csv")));
    RunResult split = run_rk(dir.path(), {"--split=2", "/proc/self/maps"});
    EXPECT_EQ(split.status, 2);
    // --split leaves standard output empty when it fails, without even the banner.
    EXPECT_EQ(split.out, "");
    EXPECT_EQ(split.err, unknown_size);
}

}  // namespace
