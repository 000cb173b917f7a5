// Layouts made from descriptions, run as a user runs them: an instruction-file named
// copybook:FILE, csv:FILE or sas:FILE translates as the hand-written layout does, byte for byte;
// a description that cannot be mapped ends the run with its place and reason, the to-file
// untouched.

#include <gtest/gtest.h>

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

using console_text::completed;
using console_text::instructions_read;
using console_text::kBanner;
using console_text::kCompletedZero;
using console_text::reading;

// One record layout, described four ways: by hand, as a copybook (with sequence numbers), as
// a schema CSV and as a SAS program.
const std::string kHandLayout =
    "C6 CUST-ID\nC14 CUST-NAME\nS2\nN7.2 BALANCE\nZ5.2 CHANGE\nN6.1 RATE\n";
const std::string kCopybook =
    "000100* CUSTOMER BALANCES                                              CUSTB001\n"
    "000200 01  BALANCE-RECORD.                                              CUSTB002\n"
    "000300     05  CUST-ID          PIC X(6).                               CUSTB003\n"
    "000400     05  CUST-NA                                                  CUSTB004\n"
    "000450-        ME               PIC X(14).                              CUSTB045\n"
    "000500     05  FILLER           PIC XX.                                 CUSTB005\n"
    "000600     05  BALANCE          PIC 9(5)V99.                            CUSTB006\n"
    "000700     05  CHANGE           PIC S9(3)V99.                           CUSTB007\n"
    "000800     05  RATE             PIC S9(4)V9                             CUSTB008\n"
    "000900                          SIGN TRAILING SEPARATE.                 CUSTB009\n";
// CUST-NAME leaves its type empty and is still to become C14. It ends at column 7 + 14 - 1 = 20
// and BALANCE starts at 23, so the two columns between must become a skip. The lines end in CR LF,
// which must not leak into the last column's value.
const std::string kSchema =
    "column,start,length,type\r\nCUST-ID,1,6,C\r\nCUST-NAME,7,14,\r\nBALANCE,23,7,N7.2\r\n"
    "CHANGE,30,5,Z5.2\r\nRATE,35,6,N6.1\r\n";
// Mixes the ways an INPUT statement places a variable: a pointer (@23), a column range (7-20), and
// no place at all. CHANGE has no place, so it starts where BALANCE ends, at 23 + 7 = 30, and RATE
// follows at 35.
const std::string kSasProgram =
    "/* balances */\nDATA balances;\n  INFILE 'from.txt';\n  INPUT @1 CUST-ID $6.\n"
    "        CUST-NAME $ 7-20\n        @23 BALANCE 7.2\n        CHANGE ZD5.2 RATE 6.1;\nRUN;\n";
// The full records are 6 + 14 + 2 + 7 + 5 + 6 = 40 characters long. The last character of CHANGE
// carries digit and sign together: 0100{ is +01000, so 10.00, and 0000J is -00001, so -0.01. RATE
// has its sign behind the digits: 00050- gives -5.0. The third record stops after 11 characters,
// inside CUST-NAME, so that field is still given and BALANCE comes out empty as the last one on
// its line.
const std::string kRecords =
    "C00001Smith & Sons  xx00123450100{01234+\r\n"
    "C00002Jones Ltd     xx99999990000J00050-\r\n"
    "C00003Short\r\n";

// kRecords translated with -ctq by any of the four.
const std::string kExpected =
    "\"CUST-ID\",\"CUST-NAME\",\"BALANCE\",\"CHANGE\",\"RATE\"\r\n"
    "\"C00001\",\"Smith & Sons\",123.45,10.00,123.4\r\n"
    "\"C00002\",\"Jones Ltd\",99999.99,-0.01,-5.0\r\n"
    "\"C00003\",\"Short\",\r\n";

// GoogleTest builds a new fixture object for each test, so a test may add or overwrite files in
// the folder without regard to the others.
class ImportEndToEnd : public ::testing::Test {
  protected:
    // Writes the records and all four descriptions for every test. The names matter: tests pass
    // them as arguments, and the program repeats them in the messages compared below.
    void SetUp() override {
        write_file(dir.file("from.txt"), kRecords);
        write_file(dir.file("hand.ins"), kHandLayout);
        write_file(dir.file("cust.cpy"), kCopybook);
        write_file(dir.file("schema.csv"), kSchema);
        write_file(dir.file("setup.sas"), kSasProgram);
    }
    // Must be a member rather than a local of SetUp, since the test bodies use the folder after
    // SetUp has returned.
    TempDir dir;
};

// The hand-written layout is checked against kExpected first, with ASSERT, so a fault in the
// translation itself stops the test before any description is blamed for it.
TEST_F(ImportEndToEnd, EachDescriptionTranslatesAsTheHandWrittenLayout) {
    RunResult hand = run_rk(dir.path(), {"-ctq", "from.txt", "hand.csv", "hand.ins"});
    ASSERT_EQ(hand.status, 0) << hand.err;
    ASSERT_EQ(read_file(dir.file("hand.csv")), kExpected);
    // Each run writes to the same to.csv. The status and the messages are compared as well, so a
    // run that fails and leaves the earlier, correct file behind does not pass.
    for (const char* name : {"copybook:cust.cpy", "csv:schema.csv", "sas:setup.sas"}) {
        SCOPED_TRACE(name);
        RunResult run = run_rk(dir.path(), {"-ctq", "from.txt", "to.csv", name});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir.file("to.csv")), kExpected);
        EXPECT_EQ(run.err,
                  "rk: warning: 1 line shorter than the layout (first: line 3); rk --check lists "
                  "them\n");
        // The hand-written layout has one field fewer: the copybook's FILLER is an S field
        // of its own, the schema's and the program's gap one too.
        EXPECT_EQ(run.out, kBanner + instructions_read(name, 6, "from.txt", 40) +
                               reading("from.txt") + completed(3));
    }
}

// Both modes must arrive at the same 40 characters from a description: five named fields and the
// skip of two.
TEST_F(ImportEndToEnd, CheckAndPreviewReadTheDescription) {
    RunResult check = run_rk(dir.path(), {"--check", "from.txt", "copybook:cust.cpy"});
    EXPECT_EQ(check.status, 13) << check.err;
    EXPECT_NE(check.out.find("from.txt:3:12: line shorter than the layout (11 of 40 characters)"),
              std::string::npos)
        << check.out;
    RunResult preview = run_rk(dir.path(), {"--preview=1", "from.txt", "sas:setup.sas"});
    EXPECT_EQ(preview.status, 0) << preview.err;
    // rfind with position 0 can match only at the very start, so this compares the heading and
    // leaves the rest of the preview open.
    EXPECT_EQ(preview.out.rfind("from.txt: 1 record; the layout has 6 fields, 40 characters\n", 0),
              0u)
        << preview.out;
}

// Only the options are arguments here; the three file names arrive through standard input,
// separated by tabs and ended by a carriage return.
TEST_F(ImportEndToEnd, TheFormTakesADescription) {
    // No terminal: the form reads its keys as bytes from standard input.
    RunResult run = run_rk(dir.path(), {"-ctq"}, "from.txt\tto.csv\tcsv:schema.csv\r");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(dir.file("to.csv")), kExpected);
    EXPECT_NE(run.out.find("Reading csv:schema.csv for instructions"), std::string::npos);
}

// With a folder in front, the argument no longer begins with a kind and must be taken as a file
// name, colon included.
TEST_F(ImportEndToEnd, APlainFileWhoseNameLooksLikeAKind) {
    write_file(dir.file("copybook:cust.cpy"), kHandLayout);
    RunResult run = run_rk(dir.path(), {"-ctq", "from.txt", "to.csv", "./copybook:cust.cpy"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("to.csv")), kExpected);
    // The translated file cannot tell the two readings apart, because cust.cpy is in the folder
    // too and gives the same result. The name shown on the console does.
    EXPECT_NE(run.out.find("Reading ./copybook:cust.cpy for instructions\r\n\t- OK, looking for 6"),
              std::string::npos)
        << run.out;
}

// Each failure shows twice in different words: standard error has the place and the full reason,
// the console the short message about a field's type or length.
TEST_F(ImportEndToEnd, ADescriptionThatCannotBeMappedLeavesTheToFile) {
    struct Case {
        const char* name;
        std::string description;
        const char* layout;
        int status;
        std::string err;
        std::string console;
    };
    const Case cases[] = {
        {"a clause with no layout form",
         "       01  R.\n           05  A  PIC S9(3) SIGN LEADING.\n", "copybook:bad.cpy", 4,
         "rk: bad.cpy:2:29: SIGN LEADING without SEPARATE: no layout form reads a sign "
         "overpunched on the first digit\n",
         "\r\n\rBad field TYPE in instruction-file: S\r\n\r - must be N, B, S or C\r\n\r"},
        {"a letter that lines do not take",
         "       01  R.\n           05  ID  PIC X(2).\n           05  AMT PIC S9(5) COMP-3.\n",
         "copybook:bad.cpy", 4,
         "rk: bad.cpy:3:12: field type 'P' is read from records without line ends "
         "(--records=fixed, v or vb): its bytes may hold line ends, in the layout line 'P3 AMT' "
         "made from it\n",
         "\r\n\rBad field TYPE in instruction-file: P\r\n\r - must be N, B, S or C\r\n\r"},
        {"overlapping columns", "name,start,length\nA,1,5\nB,3,2\n", "csv:bad.csv", 4,
         "rk: bad.csv:3:1: start 3, length 2 overlaps 'A' of line 2 (start 1, length 5)\n",
         "\r\n\rBad field TYPE in instruction-file: s\r\n\r - must be N, B, S or C\r\n\r"},
        {"a length that is no number", "name,start,length\nA,1,x\n", "csv:bad.csv", 5,
         "rk: bad.csv:2:5: length 'x' is no number from 1 up\n",
         "\r\n\rBad field LENGTH in instruction-file: length 'x' is no number from 1 up\r\n\r - "
         "must be a number\r\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument carries the kind, but the file on disk and the messages do not:
        // copybook:bad.cpy is written as bad.cpy.
        const std::string file = std::string(c.layout).substr(std::string(c.layout).find(':') + 1);
        write_file(dir.file(file), c.description);
        // Written anew for each case, so the comparison at the end shows that this run left the
        // file alone.
        write_file(dir.file("to.csv"), "kept\n");
        RunResult run = run_rk(dir.path(), {"-ctq", "from.txt", "to.csv", c.layout});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, kBanner + "\r\nReading " + c.layout + " for instructions" + c.console +
                               kCompletedZero);
        EXPECT_EQ(read_file(dir.file("to.csv")), "kept\n");
    }
}

// Notes and warnings must not change the status or mix with the console output.
TEST_F(ImportEndToEnd, NotesOfTheImportGoToStandardError) {
    write_file(dir.file("odo.cpy"),
               "       01  R.\n           05  N  PIC 9.\n"
               "           05  T  OCCURS 1 TO 2 DEPENDING ON N  PIC X(2).\n"
               "       01  OTHER  PIC X(80).\n");
    // The layout is 1 + 2 + 2 = 5 characters. The second record says it holds one copy and has
    // only 3 characters, so T-2 comes out empty and the line counts as short.
    write_file(dir.file("odo.txt"), "2AABB\r\n1CC\r\n");
    RunResult run = run_rk(dir.path(), {"-ctq", "odo.txt", "to.csv", "copybook:odo.cpy"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"N\",\"T-1\",\"T-2\"\r\n2,\"AA\",\"BB\"\r\n1,\"CC\",\r\n");
    EXPECT_EQ(run.err,
              "rk: odo.cpy:1:8: note: the copybook holds 2 records (R, OTHER); took R; "
              "--record=NAME takes another\n"
              "rk: odo.cpy:3:19: warning: OCCURS DEPENDING ON: the layout holds all 2 copies of T, "
              "the most; in a record that holds fewer, the fields after them stand elsewhere\n"
              "rk: warning: 1 line shorter than the layout (first: line 2); rk --check lists "
              "them\n");
}

// rk --layout-from writes the layout alone on standard output; written to a file, it
// translates as the hand-written layout does.
TEST_F(ImportEndToEnd, LayoutFromWritesTheLayoutThatTranslatesTheSame) {
    // The layout is the exact text expected on standard output, where each piece of the
    // description stands as a * line above the layout line made from it.
    struct Case {
        const char* value;
        std::string layout;
    };
    // Gaps are spelled out: in the schema the skip starts at 7 + 14 = 21 and is 23 - 21 = 2 long.
    // Copybook lines are repeated from column 7 on, without sequence numbers, identification or
    // trailing blanks, which is why the continued line shows as *- here.
    const Case cases[] = {
        {"--layout-from=csv:schema.csv",
         "* CUST-ID,1,6,C\nC6 CUST-ID\n* CUST-NAME,7,14,\nC14 CUST-NAME\n"
         "* (start 21, length 2: no field)\nS2\n* BALANCE,23,7,N7.2\nN7.2 BALANCE\n"
         "* CHANGE,30,5,Z5.2\nZ5.2 CHANGE\n* RATE,35,6,N6.1\nN6.1 RATE\n"},
        {"--layout-from=sas:setup.sas",
         "* @1 CUST-ID $6.\nC6 CUST-ID\n* CUST-NAME $ 7-20\nC14 CUST-NAME\n"
         "* (columns 21 to 22: no field)\nS2\n* @23 BALANCE 7.2\nN7.2 BALANCE\n"
         "* CHANGE ZD5.2\nZ5.2 CHANGE\n* RATE 6.1\nN6.1 RATE\n"},
        {"--layout-from=copybook:cust.cpy",
         "*     05  CUST-ID          PIC X(6).\nC6 CUST-ID\n"
         "*     05  CUST-NA\n*-        ME               PIC X(14).\nC14 CUST-NAME\n"
         "*     05  FILLER           PIC XX.\nS2\n"
         "*     05  BALANCE          PIC 9(5)V99.\nN7.2 BALANCE\n"
         "*     05  CHANGE           PIC S9(3)V99.\nZ5.2 CHANGE\n"
         "*     05  RATE             PIC S9(4)V9\n"
         "*                          SIGN TRAILING SEPARATE.\nN6.1 RATE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RunResult made = run_rk(dir.path(), {c.value});
        EXPECT_EQ(made.status, 0);
        // Standard error must stay empty too, as these descriptions leave nothing to choose or
        // warn about.
        EXPECT_EQ(made.err, "");
        EXPECT_EQ(made.out, c.layout);
        // Reading the output back as a plain instruction-file also proves that its * lines are
        // skipped as comments.
        write_file(dir.file("made.ins"), made.out);
        RunResult run = run_rk(dir.path(), {"-ctq", "from.txt", "to.csv", "made.ins"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir.file("to.csv")), kExpected);
    }
}

// Record A can be mapped and B cannot, so the cases that take A also show that a record left aside
// does not stop the run.
TEST_F(ImportEndToEnd, LayoutFromFailuresAndChoices) {
    write_file(dir.file("two.cpy"),
               "       01  A.\n           05  X  PIC X(2).\n"
               "           05  Y  REDEFINES X  PIC 99.\n"
               "       01  B  PIC S9(3) SIGN LEADING.\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // Names given to --record and --redefine match in either case (a finds A), and the options may
    // stand on both sides of --layout-from. Once a choice is given, the note no longer offers the
    // option. Whenever the status is not 0, the expected output is empty, so a redirected file
    // never receives part of a layout.
    const Case cases[] = {
        {{"--layout-from=copybook:two.cpy"},
         0,
         "*     05  X  PIC X(2).\nC2 X\n",
         "rk: two.cpy:1:8: note: the copybook holds 2 records (A, B); took A; --record=NAME "
         "takes another\n"
         "rk: two.cpy:2:12: note: REDEFINES: took X of X, Y; --redefine=NAME takes another\n"},
        {{"--redefine=y", "--layout-from=copybook:two.cpy", "--record=a"},
         0,
         "*     05  Y  REDEFINES X  PIC 99.\nN2.0 Y\n",
         "rk: two.cpy:1:8: note: the copybook holds 2 records (A, B); took A\n"
         "rk: two.cpy:2:12: note: REDEFINES: took Y of X, Y (--redefine)\n"},
        {{"--layout-from=copybook:two.cpy", "--record=B"},
         4,
         "",
         "rk: two.cpy:4:8: note: the copybook holds 2 records (A, B); took B\n"
         "rk: two.cpy:4:25: SIGN LEADING without SEPARATE: no layout form reads a sign "
         "overpunched on the first digit\n"},
        {{"--layout-from=copybook:two.cpy", "--record=C"},
         1,
         "",
         "rk: copybook 'two.cpy': --record=C: the copybook holds no such record (it holds A, "
         "B)\n"},
        {{"--layout-from=copybook:missing.cpy"},
         8,
         "",
         "rk: cannot open instruction-file 'missing.cpy': No such file or directory\n"},
        {{"--layout-from=copybook:two.cpy", "from.txt"},
         1,
         "",
         "rk: usage: rk --layout-from=KIND:FILE [--record=NAME] [--redefine=NAME]..., no file "
         "names\n"},
        // A value that names no kind or no file: still nothing on standard output.
        {{"--layout-from=cobol:two.cpy"},
         1,
         "",
         "rk: option '--layout-from=cobol:two.cpy' wants KIND:FILE, KIND one of copybook, csv "
         "and sas\n"},
        {{"--layout-from=copybook:"},
         1,
         "",
         "rk: option '--layout-from=copybook:' wants KIND:FILE, KIND one of copybook, csv and "
         "sas\n"},
    };
    for (const Case& c : cases) {
        // Names the case by its first and last argument, so every case needs at least one.
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        RunResult run = run_rk(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// PARTS lays two fields of 7 over the 14 characters of NAME, so the cut falls inside the text:
// "Smith & Sons" becomes "Smith &" and " Sons". The leading blank stays, while trailing blanks go.
TEST_F(ImportEndToEnd, ATranslationTakesTheChoicesToo) {
    write_file(dir.file("alt.cpy"),
               "       01  R.\n           05  ID  PIC X(6).\n           05  NAME  PIC X(14).\n"
               "           05  PARTS  REDEFINES NAME.\n               10  FIRST  PIC X(7).\n"
               "               10  LAST   PIC X(7).\n");
    RunResult run =
        run_rk(dir.path(), {"-ctq", "--redefine=PARTS", "from.txt", "to.csv", "copybook:alt.cpy"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"ID\",\"FIRST\",\"LAST\"\r\n\"C00001\",\"Smith &\",\" Sons\"\r\n"
              "\"C00002\",\"Jones L\",\"td\"\r\n\"C00003\",\"Short\",\r\n");
    // A choice that a plain instruction-file cannot take is no silent no-op.
    run = run_rk(dir.path(), {"-ctq", "--record=R", "from.txt", "to.csv", "hand.ins"});
    // The run must be refused although hand.ins itself is a good layout that translates in the
    // other tests.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "rk: instruction-file 'hand.ins' is no copybook:FILE, and --record and --redefine "
              "choose in a copybook\n");
}

}  // namespace
