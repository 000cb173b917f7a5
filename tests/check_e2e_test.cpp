// The check, the strict run, the warnings after a run and the preview, as a user sees them:
// the exact report on standard output, the lines on standard error, the exit status and the
// files left behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/test_support.h"

using test_support::read_file;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

// C6 NAME, N8 AMOUNT, C4 CODE: 18 characters.
const std::string kLayout = "C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n";
// Twenty bytes, 6 + 8 + 4 characters and the CR LF, which the expected Ctrl-Z messages rely on:
// one such line after the Ctrl-Z is reported as 20 bytes, two as 40. Widening it changes those
// counts.
const std::string kClean = "Smith    12.50ABCD\r\n";

// Joins the fields as given, without padding, so an argument has to keep its field's width (6, 8,
// 4) unless a shifted or short line is the point. With the defaults the line is clean and 20 bytes
// long, like kClean. What goes into rest starts at column 19, the first past the layout.
std::string line(const std::string& name = "Jones ", const std::string& amount = "   12.50",
                 const std::string& code = "ABCD", const std::string& rest = "") {
    return name + amount + code + rest + "\r\n";
}

// Each test gets its own fixture object, hence its own directory and a fresh layout.txt. A test
// writes its from-file there, runs the program through rk and compares the result and the files
// left behind.
class Check : public ::testing::Test {
  protected:
    // Runs before every test, so a test that writes a layout of its own over layout.txt leaves
    // nothing changed for the next one.
    void SetUp() override { write_file(dir.file("layout.txt"), kLayout); }
    // The run on one processor (the record loop) and on all (the helpers) must say the same.
    RunResult rk(const std::vector<std::string>& args, std::vector<std::string> environment = {}) {
        // Both runs work in the same directory, one after the other. The second finds what the
        // first wrote, and the files a test reads afterwards are those of the run on all
        // processors. Whatever a test expects of an old file therefore has to hold over two runs
        // in a row.
        RunOptions one;
        one.one_cpu = true;
        one.environment = environment;
        RunResult alone = test_support::run_program(RK_PROGRAM, dir.path(), args, one);
        RunOptions all;
        all.environment = environment;
        RunResult helped = test_support::run_program(RK_PROGRAM, dir.path(), args, all);
        // These are EXPECT and not ASSERT because the function returns a value, and a fatal
        // assertion can only return from a void function. After a difference the test goes on with
        // the second run's result.
        EXPECT_EQ(alone.status, helped.status);
        EXPECT_EQ(alone.out, helped.out);
        EXPECT_EQ(alone.err, helped.err);
        return helped;
    }
    // The names in the arguments are relative to this directory, which is why the expected
    // messages can show plain names such as from.txt.
    TempDir dir;
};

// One row of the table: a faulty line and the report it must give. The name goes into the trace,
// so a failure tells which row it came from.
struct Fault {
    const char* name;
    // A line with a NUL is built with an explicit length, since a std::string made from a plain
    // literal would end at the NUL. Literals are split after a hex escape when the next letter is
    // a hex digit: "\x1b" followed directly by C would be read as one longer escape.
    std::string line;  // the second line of three, between two clean ones
    // The whole of the placed report for the line, line ends included, and not just its first
    // line: the loop checks that the summary follows it directly.
    std::string reported;
};

TEST_F(Check, ReportsEachPlantedFaultWhereItStands) {
    // NAME takes columns 1 to 6, AMOUNT 7 to 14, CODE 15 to 18. A number's fault is placed at the
    // start of its field, a bad byte where it stands, a short line at the first missing column: 6
    // + 8 + 2 characters give column 17. The line with 1100 x has 1118 characters: its first 1,024
    // go 1006 past the layout, the other 94 go 76 past it. With 1005 x the CR is byte 1,024, so
    // "yy" is left over.
    const Fault faults[] = {
        {"short", line("Jones ", "   12.50", "AB"),
         "from.txt:2:17: line shorter than the layout (16 of 18 characters): CODE (C4) \"AB\"\n"},
        {"long", line("Jones ", "   12.50", "ABCD", "XY"),
         "from.txt:2:19: line longer than the layout (2 characters past it): \"XY\"\n"},
        {"trailing blanks", line("Jones ", "   12.50", "ABCD", "  "),
         "from.txt:2:19: blanks past the layout (2 characters past it): \"  \"\n"},
        {"N/A", line("Jones ", "     N/A"),
         "from.txt:2:7: not a number (letters): AMOUNT (N8) \"     N/A\"\n"},
        {"12-3", line("Jones ", "    12-3"),
         "from.txt:2:7: not a number (a sign inside the digits): AMOUNT (N8) \"    12-3\"\n"},
        {"CREDIT", line("Jones ", "  CREDIT"),
         "from.txt:2:7: not a number (letters): AMOUNT (N8) \"  CREDIT\"\n"},
        {"blanks between digits", line("Jones ", " 1 234.5"),
         "from.txt:2:7: not a number (blanks between digits): AMOUNT (N8) \" 1 234.5\"\n"},
        {"two decimal marks", line("Jones ", " 1.234.5"),
         "from.txt:2:7: not a number (two decimal marks): AMOUNT (N8) \" 1.234.5\"\n"},
        {"a decimal comma", line("Jones ", "   12,50"),
         "from.txt:2:7: likely a decimal comma: AMOUNT (N8) \"   12,50\"\n"},
        {"a malformed fraction", line("Jones ", "   1.5/2"),
         "from.txt:2:7: not a number (a malformed fraction): AMOUNT (N8) \"   1.5/2\"\n"},
        {"a zero denominator", line("Jones ", "     5/0"),
         "from.txt:2:7: not a number (a zero denominator): AMOUNT (N8) \"     5/0\"\n"},
        {"tab", line("Jo\tes "), "from.txt:2:3: tab: NAME (C6) \"Jo^Ies \"\n"},
        {"NUL", line(std::string("Jo\0es ", 6)),
         "from.txt:2:3: control byte in a C field: NAME (C6) \"Jo^@es \"\n"},
        {"ESC",
         line("Jones ", "   12.50",
              "AB\x1b"
              "C"),
         "from.txt:2:17: control byte in a C field: CODE (C4) \"AB^[C\"\n"},
        {"outside ASCII", line("Jos\xc3\xa9 "),
         "from.txt:2:4: bytes outside ASCII: NAME (C6) \"JosM-CM-) \"\n"},
        {"Ctrl-Z at the start of a line", "\x1a" + line(),
         "from.txt:2:1: Ctrl-Z before the end (it ends the input: 2 lines and 40 bytes after "
         "it are not read)\n"},
        {"Ctrl-Z inside a line", "Jones\x1a" + line().substr(5),
         "from.txt:2:6: line shorter than the layout (5 of 18 characters): NAME (C6) \"Jones\"\n"
         "from.txt:2:6: Ctrl-Z before the end (what follows it is read as the next line)\n"
         "from.txt:3:7: not a number (letters): AMOUNT (N8) \".50ABCD\"\n"
         "from.txt:3:14: line shorter than the layout (13 of 18 characters): AMOUNT (N8) "
         "\".50ABCD\"\n"},
        {"a line over 1,024 bytes", line("Jones ", "   12.50", "ABCD", std::string(1100, 'x')),
         "from.txt:2:19: line longer than the layout (1006 characters past it): \"" +
             std::string(60, 'x') +
             "...\"\n"
             "from.txt:2:1025: line cut at 1,024 bytes (the rest is read as the next line)\n"
             "from.txt:2:7: not a number (letters): AMOUNT (N8) \"xxxxxxxx\"\n"
             "from.txt:2:19: line longer than the layout (76 characters past it): \"" +
             std::string(60, 'x') + "...\"\n"},
        {"a line whose 1,024 bytes end in a CR",
         line("Jones ", "   12.50", "ABCD", std::string(1005, 'x') + "\ryy"),
         "from.txt:2:19: line longer than the layout (1005 characters past it): \"" +
             std::string(60, 'x') +
             "...\"\n"
             "from.txt:2:1024: CR without LF (it is dropped: the text after it moves left)\n"
             "from.txt:2:1024: line cut at 1,024 bytes (the rest is read as the next line)\n"
             "from.txt:2:3: line shorter than the layout (2 of 18 characters): NAME (C6) "
             "\"yy\"\n"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        write_file(dir.file("from.txt"), kClean + fault.line + kClean);
        RunResult run = rk({"--check", "from.txt", "layout.txt"});
        // Status 13 is the check's answer when it has found problems. The report is on standard
        // output, so standard error has to stay empty.
        EXPECT_EQ(run.status, 13);
        EXPECT_EQ(run.out.substr(0, fault.reported.size()), fault.reported);
        // A placed report has a digit after "from.txt:", the summary a blank. If the next
        // "from.txt:" behind the expected text is the first "from.txt: " of the output, no further
        // placed report stands between them, and the two clean lines gave none.
        EXPECT_EQ(run.out.find("from.txt:", fault.reported.size()), run.out.find("from.txt: "));
        EXPECT_EQ(run.err, "");
    }
}

// The rest of a line longer than 1,024 bytes is read as a record of its own, but it stands in
// the same line of the file: every place after it names the file's own line, in the report,
// the CSV copy, the warnings and the tab's message, while the console counts records.
TEST_F(Check, PlacesAfterALongLineNameTheFilesOwnLine) {
    const std::string blanks_then_cut = "Smith    12.50ABCD" + std::string(1100, ' ') + "\r\n";
    write_file(dir.file("from.txt"),
               blanks_then_cut + line("Jones ", "     N/A") + line("Jo\tes ") + "\x1a" + kClean);
    RunResult run = rk({"--check=problems.csv", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 13);
    const std::string sixty(60, ' ');
    EXPECT_EQ(run.out,
              "from.txt:1:19: blanks past the layout (1006 characters past it): \"" + sixty +
                  "...\"\n"
                  "from.txt:1:1025: line cut at 1,024 bytes (the rest is read as the next line)\n"
                  "from.txt:1:19: blanks past the layout (76 characters past it): \"" +
                  sixty +
                  "...\"\n"
                  "from.txt:2:7: not a number (letters): AMOUNT (N8) \"     N/A\"\n"
                  "from.txt:3:3: tab: NAME (C6) \"Jo^Ies \"\n"
                  "from.txt:4:1: Ctrl-Z before the end (it ends the input: 1 line and 20 bytes "
                  "after it are "
                  "not read)\n"
                  "from.txt: 4 lines, 6 problems\n"
                  "problem                                       count  first line\n"
                  "blanks past the layout                            2           1\n"
                  "not a number                                      1           2\n"
                  "line cut at 1,024 bytes                           1           1\n"
                  "Ctrl-Z before the end                             1           4\n"
                  "tab                                               1           3\n"
                  "advice: a tab stops a translation: turn the tabs into blanks first (expand)\n");
    std::string csv = read_file(dir.file("problems.csv"));
    std::vector<std::string> starts;
    // Takes the text up to the first comma of each row, which is the line number. It relies on
    // rows that end in CR LF, the last one too: that is what brings at to csv.size() and ends the
    // loop. No quoted text here holds a line end, so each CR LF is the end of a row.
    for (size_t at = 0; at < csv.size(); at = csv.find("\r\n", at) + 2) {
        starts.push_back(csv.substr(at, csv.find(',', at) - at));
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"line", "1", "1", "1", "2", "3", "4"}));
    // The console names the record the tab stopped at, standard error its line.
    run = rk({"from.txt", "to.csv", "layout.txt"});
    // A tab stops a translation with status 10, unlike the other faults in this file, which an
    // ordinary run passes with a warning.
    EXPECT_EQ(run.status, 10);
    EXPECT_NE(run.out.find(" - translation ended in line 4\r\n"), std::string::npos);
    // Compares the first line of standard error alone, its line end included, so that whatever may
    // follow the tab's message does not matter here.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "rk: from.txt:3:3: a tab in field 'NAME' (C6)\n");
    // Without the tab, the warnings name the first line of each class.
    write_file(dir.file("from.txt"), blanks_then_cut + line("Jones ", "     N/A") + kClean);
    run = rk({"from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "rk: warning: 2 lines with blanks past the layout (first: line 1); rk --check "
              "lists them\n"
              "rk: warning: 1 N field that is not a number (first: line 2); rk --check lists "
              "them\n"
              "rk: warning: 1 line cut at 1,024 bytes (first: line 1); rk --check lists them\n");
    // --skip passes over records: the first piece of the long line; its rest is still line 1.
    run = rk({"--skip=1", "--check", "from.txt", "layout.txt"});
    EXPECT_EQ(run.out.substr(0, run.out.find("from.txt: ")),
              "from.txt:1:19: blanks past the layout (76 characters past it): \"" + sixty +
                  "...\"\n"
                  "from.txt:2:7: not a number (letters): AMOUNT (N8) \"     N/A\"\n");
}

// A last line without a line end that fills a record leaves nothing of itself for another:
// it is no cut line; one byte more is.
TEST_F(Check, ALastLineThatFillsARecordIsNotCut) {
    // 1000 + 24 = 1,024, so the layout is exactly as wide as the longest record. A full record is
    // then neither short nor long, and a report can come only from the cut.
    write_file(dir.file("wide.txt"), "C1000 A\r\nC24 B\r\n");
    write_file(dir.file("from.txt"), std::string(1024, 'x'));
    RunResult run = rk({"--check", "from.txt", "wide.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "from.txt: 1 line, no problems found\n");
    // --strict would stop at a cut line with status 13, so status 0 shows that the translation,
    // too, sees none. The to-file then holds both fields in full, 1000 and 24 characters.
    run = rk({"-q", "--strict", "from.txt", "to.csv", "wide.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"" + std::string(1000, 'x') + "\",\"" + std::string(24, 'x') + "\"\r\n\x1a");
    // The one byte over becomes a record of its own. Only the first report is compared, since that
    // single x is also a line far shorter than the layout.
    write_file(dir.file("from.txt"), std::string(1025, 'x'));
    run = rk({"--check", "from.txt", "wide.txt"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "from.txt:1:1025: line cut at 1,024 bytes (the rest is read as the next line)\n");
}

TEST_F(Check, ACleanFileSaysSoAndEndsWithZero) {
    // Holds two things that could pass for faults and must not: an empty line, which is not
    // reported as short although it counts among the 4 lines, and a Ctrl-Z with nothing after it,
    // which is the ordinary end of a file.
    write_file(dir.file("from.txt"), kClean + "\r\n" + line() + kClean + "\x1a");
    RunResult run = rk({"--check", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "from.txt: 4 lines, no problems found\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(Check, ListsTenOfAClassThenTheSummaryAndAdvice) {
    // Every line a character longer than the layout: a field one too narrow.
    std::string from;
    // Twelve lines of 19 characters go past the limit of ten by two. The thirteenth line is also
    // 19 long and has a bad number besides, so it belongs to a class already full and to one still
    // empty.
    for (int i = 0; i < 12; ++i) from += line("Jones ", "   12.50", "ABCD", "E");
    from += line("Jones ", "     N/A", "ABCD", "E");
    write_file(dir.file("from.txt"), from);
    RunResult run = rk({"--check", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 13);
    std::string expected;
    for (int i = 1; i <= 10; ++i) {
        expected += "from.txt:" + std::to_string(i) +
                    ":19: line longer than the layout (1 character past it): \"E\"\n";
    }
    // The count includes what was not listed: 13 long lines, 1 number and 1 layout width make 15.
    // The layout width is a finding about the whole file: it names the layout instead of a line,
    // comes after the lines, and has a dash for its first line.
    expected +=
        "from.txt:13:7: not a number (letters): AMOUNT (N8) \"     N/A\"\n"
        "layout.txt: layout width: the fields add up to 18 characters, and 13 lines have 19\n"
        "from.txt: 13 lines, 15 problems\n"
        "problem                                       count  first line\n"
        "line longer than the layout                      13           1\n"
        "not a number                                      1          13\n"
        "layout width                                      1           -\n"
        "advice: most lines are 19 characters and the layout is 18: a field is one too narrow?\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(Check, WritesEveryProblemAsCsv) {
    std::string from;
    std::string expected = "line,column,field,type,problem,text\r\n";
    for (int i = 1; i <= 12; ++i) {
        // Each line has two faults, so that both classes go past ten. "A,C" leaves the line at 17
        // characters, which puts the second fault at column 18, and its comma shows that the text
        // is quoted in the CSV copy. The quote mark is in NAME, which has no fault and so must not
        // appear.
        from += line("Jo\"es ", "    12-3", "A,C");
        std::string n = std::to_string(i);
        expected +=
            n + ",7,\"AMOUNT\",N,\"not a number (a sign inside the digits)\",\"    12-3\"\r\n" + n +
            ",18,\"CODE\",C,\"line shorter than the layout (17 of 18 characters)\","
            "\"A,C\"\r\n";
    }
    write_file(dir.file("from.txt"), from);
    RunResult run = rk({"--check=problems.csv", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(read_file(dir.file("problems.csv")), expected);
    // The report lists ten of each class; the CSV copy has them all.
    EXPECT_EQ(run.out.find("from.txt:11:"), std::string::npos);
}

TEST_F(Check, TheCsvCopyLoadsWithPythonsCsvInStrictMode) {
    // Four lines: a clean one, one with faults in AMOUNT and CODE, a lone "A", and one whose NAME
    // starts with the byte FF and a NUL. The length 6 keeps the bytes after the NUL. The tab is
    // the sixth character of AMOUNT, so it stands in column 7 + 5 = 12.
    std::string from = kClean + line("Jo\"es ", "   12,50", "A,C\x01") + "A\r\n" +
                       line(std::string("\xff\0ab  ", 6), " 1 2 \t  ");
    write_file(dir.file("from.txt"), from);
    RunResult run = rk({"--check=problems.csv", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 13);
    // strict=True makes the reader raise an error on bad quoting instead of guessing, and
    // encoding='ascii' makes any byte above 127 an error, so the copy has to show such bytes in
    // printable form. newline='' leaves the CR LF to the csv module. repr makes blanks at the end
    // of a text visible in the comparison.
    write_file(dir.file("load.py"),
               "import csv, sys\n"
               "with open('problems.csv', newline='', encoding='ascii') as f:\n"
               "    rows = list(csv.reader(f, strict=True))\n"
               "assert rows[0] == ['line', 'column', 'field', 'type', 'problem', 'text'], rows[0]\n"
               "assert all(len(row) == 6 for row in rows), rows\n"
               "for row in rows[1:]:\n"
               "    print(*row[:5], repr(row[5]), sep='|')\n");
    // exec puts Python in the shell's place, so the status is Python's own: a failed assert or a
    // reading error gives a nonzero one, and the trace on standard error is printed with the
    // failure. The test needs python3 on the machine.
    RunResult load = test_support::run_script(RK_PROGRAM, dir.path(), "exec python3 load.py", {});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.out,
              "2|7|AMOUNT|N|likely a decimal comma|'   12,50'\n"
              "2|18|CODE|C|control byte in a C field|'A,C^A'\n"
              "3|2|NAME|C|line shorter than the layout (1 of 18 characters)|'A'\n"
              "4|1|NAME|C|bytes outside ASCII|'M-^?^@ab  '\n"
              "4|2|NAME|C|control byte in a C field|'M-^?^@ab  '\n"
              "4|7|AMOUNT|N|not a number (blanks between digits)|' 1 2 ^I  '\n"
              "4|12|AMOUNT|N|tab|' 1 2 ^I  '\n");
}

TEST_F(Check, NoFieldsIsTheLayoutsProblem) {
    // An instruction-file of one empty line opens and reads well but defines no field. That is a
    // problem found, with status 13, and not a failure to run.
    write_file(dir.file("empty.txt"), "\r\n");
    write_file(dir.file("from.txt"), kClean);
    RunResult run = rk({"--check", "from.txt", "empty.txt"});
    EXPECT_EQ(run.status, 13);
    // The from-file has a line, yet the report counts 0: without fields there is nothing to
    // measure it by.
    EXPECT_EQ(run.out,
              "empty.txt: layout with no fields\n"
              "from.txt: 0 lines, 1 problem\n"
              "problem                                       count  first line\n"
              "layout with no fields                             1           -\n"
              "advice: the instruction-file needs a line for each field: a type letter, the "
              "width and a name (C20 Name)\n");
}

TEST_F(Check, FailuresAreTheUsualOnes) {
    write_file(dir.file("from.txt"), kClean);
    // A from-file that cannot be opened gives status 2, not 13: the check could not be made. The
    // message is on both outputs, in the console's wording on one and with the system's reason on
    // the other.
    RunResult run = rk({"--check", "missing.txt", "layout.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "rk: cannot open from-file 'missing.txt': No such file or directory\n");
    EXPECT_EQ(run.out, "\r\n\rCan't open from-file: missing.txt\r\n\r - translation ended\r\n\r");
    run = rk({"--check", "from.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rk: --check and --preview take two names: FROM INSTRUCTIONS\n");
    // The CSV copy is given the name of the layout that the same run reads. That has to be refused
    // with status 3 before anything is written, so the layout is compared with its original text.
    run = rk({"--check=layout.txt", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(read_file(dir.file("layout.txt")), kLayout);
    // The number after --preview= is how many records to show. Zero is refused as wrong usage,
    // with the same status as a missing name.
    run = rk({"--preview=0", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 1);
}

}  // namespace

namespace {

// The console's line ends are irregular: a CR LF is often followed by one more CR. The comparisons
// are exact, so these bytes have to stay as they are.
const std::string kBanner =
    "\r\n\rRekordant Version 1.5\r\n\rFixed-width records to delimited text. Free software, no "
    "warranty.\r\n\r";

// What the console shows up to the first outcome of reading. The text has the names layout.txt and
// from.txt, 3 fields and a length of 18 built in, so it fits only runs with those names and
// kLayout's fields.
std::string console_until_reading() {
    return kBanner +
           "\r\nReading layout.txt for instructions"
           "\r\n\t- OK, looking for 3 fields in from.txt"
           "\r\n\t- Total length of fields in from.txt is 18\r\n"
           "\r\nReading from.txt...";
}

TEST_F(Check, AnOrdinaryRunWarnsOnceForEachClass) {
    write_file(dir.file("from.txt"), kClean + line("Jones ", "   12.50", "AB") + kClean +
                                         line("Jones ", "     N/A") +
                                         line("Brown ", "   12.50", "A") + kClean);
    RunResult run = rk({"from.txt", "to.csv", "layout.txt"});
    // The to-file, the console text and the status are those of any run.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              console_until_reading() + "\r\n\rTranslation completed, 6 lines written.\r\n\r");
    // The faulty lines are written like the others: a short CODE as far as it goes, and N/A in a
    // plain N8 field as 0. A field with implied decimals is left empty instead, as the planted
    // faults further down show.
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"Smith\",12.50,\"ABCD\"\r\n\"Jones\",12.50,\"AB\"\r\n\"Smith\",12.50,\"ABCD\"\r\n"
              "\"Jones\",0,\"ABCD\"\r\n\"Brown\",12.50,\"A\"\r\n\"Smith\",12.50,\"ABCD\"\r\n\x1a");
    EXPECT_EQ(run.err,
              "rk: warning: 2 lines shorter than the layout (first: line 2); rk --check lists "
              "them\n"
              "rk: warning: 1 N field that is not a number (first: line 4); rk --check lists "
              "them\n");
    // A clean file has none.
    write_file(dir.file("from.txt"), kClean + kClean);
    run = rk({"from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST_F(Check, StrictStopsAtTheFirstProblem) {
    write_file(dir.file("from.txt"),
               kClean + kClean + line("Jones ", "    12-3") + line("Jones ", "   12.50", "AB"));
    write_file(dir.file("to.csv"), "the old to-file\r\n");
    RunResult run = rk({"--strict", "from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 13);
    // 0 lines written, although two clean lines came before the fault: a strict run that stops
    // gives no part of its output.
    EXPECT_EQ(run.out, console_until_reading() +
                           "\r\n\rFound bad data in from-file\r\n\r - translation ended in line "
                           "3\r\n\r\r\n\rTranslation completed, 0 lines written.\r\n\r");
    EXPECT_EQ(run.err,
              "rk: from.txt:3:7: not a number (a sign inside the digits): AMOUNT (N8) \"    "
              "12-3\"\n");
    // The old to-file is kept, as after any run that fails.
    EXPECT_EQ(read_file(dir.file("to.csv")), "the old to-file\r\n");
    // A clean file translates as without it.
    write_file(dir.file("from.txt"), kClean);
    run = rk({"--strict", "from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"Smith\",12.50,\"ABCD\"\r\n\x1a");
    // A Ctrl-Z that ends the input early is a problem too.
    write_file(dir.file("from.txt"), kClean + "\x1a" + kClean);
    run = rk({"--strict", "from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"Smith\",12.50,\"ABCD\"\r\n\x1a");
    EXPECT_EQ(run.err,
              "rk: from.txt:2:1: Ctrl-Z before the end (it ends the input: 1 line and 20 bytes "
              "after it are not read)\n");
}

}  // namespace

namespace {

TEST_F(Check, PreviewShowsTheLayoutOverTheRecords) {
    // The second line is empty: it is not shown as a record, yet it counts in the numbering, so
    // the three records are 1, 3 and 4. The others are one that fits, one of 17 characters and one
    // of 20.
    write_file(dir.file("from.txt"),
               "Smith    12.50ABCD\r\n\r\nJones     N/A  AB\r\nBrown  1,234.5ABCDEF\r\n");
    RunResult run = rk({"--preview", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The ruler has a + at each fifth column and the tens digit at each tenth, with bars put
    // between the fields. The last row marks the columns that are blank in all the records shown:
    // 6 and 7 here, since column 8 holds the 1 of "1,234.5". The faults are notes under their
    // records and leave the status at 0.
    EXPECT_EQ(run.out,
              "from.txt: 3 records; the layout has 3 fields, 18 characters\n"
              "name  |NAME  |AMOUNT  |CODE|  \n"
              "type  |C6    |N8      |C4  |  \n"
              "ruler |....+.|...1....|+...|.2\n"
              "1     |Smith |   12.50|ABCD|\n"
              "      = \"Smith\",12.50,\"ABCD\"\n"
              "3     |Jones |    N/A | AB\n"
              "      = \"Jones\",0,\" AB\"\n"
              "      ! 17 characters: 1 short of the layout\n"
              "4     |Brown | 1,234.5|ABCD|EF\n"
              "      = \"Brown\",1234.5,\"ABCD\"\n"
              "      ! 20 characters: 2 past the layout\n"
              "blank |     ^|^       |    |  \n");
}

// The preview shows the records that a translation with the same options writes: the lines
// --skip and --select pass over are not among them, the text is read in its code page, and the
// fields are named as the layout writes them.
TEST_F(Check, PreviewReadsTheFromFileAsTheTranslationDoes) {
    // 1 + 6 + 11 + 9 = 27 characters. The S field is shown over the records but is not in the
    // to-file record. N11.2 and Z9.2 have two implied decimals, so 00000001250 gives 12.50 and
    // 000003474 gives 34.74.
    write_file(dir.file("r.ins"), "S1 Type\r\nC6 Name\r\nN11.2 Amount\r\nZ9.2 Net\r\n");
    write_file(dir.file("r.txt"),
               "HREPORT OF 2027-01-01\r\n"
               "DM\x81ller00000001250000003474\r\n"
               "T2 records\r\n"
               "DJones 00000002000000000012\r\n");
    const std::string records =
        "r.txt: 2 records; the layout has 4 fields, 27 characters\n"
        "name  |T|Name  |Amount     |Net      |\n"
        "type  |S|C6    |N11.2      |Z9.2     |\n"
        "ruler |.|...+..|..1....+...|.2....+..|\n"
        "2     |D|M\xc3\xbcller|00000001250|000003474|\n"
        "      = \"M\xc3\xbcller\",12.50,34.74\n"
        "4     |D|Jones |00000002000|000000012|\n"
        "      = \"Jones\",20.00,0.12\n"
        "blank | |      |           |         |\n";
    for (const char* code_page : {"--encoding=CP850", "--encoding=cp437", "--encoding=latin1"}) {
        SCOPED_TRACE(code_page);
        RunResult run = rk({"--preview", "--skip=1", "--select=1:D", code_page, "r.txt", "r.ins"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // Byte 81 is a u with two dots in CP850 but a control character in Latin-1, so the full
        // text is compared for one code page only. The std::string makes this a comparison of
        // text, not of pointers.
        if (std::string(code_page) == "--encoding=CP850") {
            EXPECT_EQ(run.out, records);
        }
        // Every code page shows the record of 27 characters.
        EXPECT_NE(run.out.find("2     |D|M"), std::string::npos) << run.out;
        // The name has one byte outside ASCII, which must count as one character whatever it turns
        // into. Counted otherwise, the record would not have the layout's 27.
        EXPECT_EQ(run.out.find("short of the layout"), std::string::npos) << run.out;
    }
    // A UTF-8 from-file is cut by characters.
    write_file(dir.file("u.txt"), "DM\xc3\xbcller00000001250000003474\r\n");
    RunResult run = rk({"--preview", "--encoding=UTF-8", "u.txt", "r.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "u.txt: 1 record; the layout has 4 fields, 27 characters\n"
              "name  |T|Name  |Amount     |Net      |\n"
              "type  |S|C6    |N11.2      |Z9.2     |\n"
              "ruler |.|...+..|..1....+...|.2....+..|\n"
              "1     |D|M\xc3\xbcller|00000001250|000003474|\n"
              "      = \"M\xc3\xbcller\",12.50,34.74\n"
              "blank | |      |           |         |\n");
}

TEST_F(Check, APreviewWiderThanTheScreenGoesInBands) {
    write_file(dir.file("wide.ins"), "C40 Left half\r\nN40 Right half\r\n");
    // The first record is 40 + 38 + 2 = 80 characters, the second 10. The third line is there to
    // be left out, as --preview=2 asks for two.
    write_file(dir.file("wide.txt"), std::string(40, 'A') + std::string(38, ' ') + "12\r\n" +
                                         std::string(10, 'B') + "\r\n" + "more\r\n");
    RunResult run = rk({"--preview=2", "wide.txt", "wide.ins"});
    EXPECT_EQ(run.status, 0);
    // The screen is 80 wide. The margin and the first bar take 7, the left half 40 and the next
    // bar 1, which leaves 32 of the right half: the first band ends at column 72. The second has
    // columns 73 to 80 and no bar in front, since it starts inside a field. To-file records and
    // notes come once, after the last band.
    EXPECT_EQ(run.out,
              "wide.txt: 2 records; the layout has 2 fields, 80 characters\n"
              "name  |Left half                               |Right half                      \n"
              "type  |C40                                     |N40                             \n"
              "ruler |....+....1....+....2....+....3....+....4|....+....5....+....6....+....7..\n"
              "1     |AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|                                \n"
              "2     |BBBBBBBBBB\n"
              "blank |                                        |^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^\n"
              "\n"
              "name          |\n"
              "type          |\n"
              "ruler ..+....8|\n"
              "1           12|\n"
              "      = \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\",12\n"
              "2     \n"
              "      = \"BBBBBBBBBB\",\n"
              "      ! 10 characters: 70 short of the layout\n"
              "blank ^^^^^^  |\n");
}

// A to-file record wider than the screen is cut into lines that fit it, the margin included.
TEST_F(Check, APreviewsToFileRecordFitsTheScreen) {
    write_file(dir.file("long.ins"), "C78 Name\r\nN2 Count\r\n");
    // In the to-file this record is 80 characters with its quotes and 83 with ",12". Behind the
    // margin of 8 that makes 91, so it cannot go on one line.
    write_file(dir.file("long.txt"), std::string(78, 'A') + "12\r\n");
    RunResult run = rk({"--preview=1", "long.txt", "long.ins"});
    EXPECT_EQ(run.status, 0);
    std::string output;
    size_t start = 0;
    // Cuts the output into lines, measures each and joins the pieces of the to-file record. It
    // relies on a line end after the last line, which brings start to the end of the output.
    // Inside the loop the name line is the text of the current line and hides the helper function.
    while (start < run.out.size()) {
        size_t end = run.out.find('\n', start);
        std::string line = run.out.substr(start, end - start);
        EXPECT_LE(line.size(), 80u) << line;
        // Every piece of the record starts with the same margin of eight characters. Taking it off
        // and joining the pieces has to give the record back, with nothing lost or doubled at the
        // cuts.
        if (line.rfind("      = ", 0) == 0) output += line.substr(8);
        start = end + 1;
    }
    EXPECT_EQ(output, "\"" + std::string(78, 'A') + "\",12");
}

}  // namespace

namespace {

// The export options that change how the from-file is read change what the check looks at:
// the lines passed over are not checked, the numbers are read with their decimal comma and
// forms, and the bytes outside ASCII in the code page given.
TEST_F(Check, ReadsTheFromFileAsTheExportOptionsSay) {
    write_file(dir.file("ex.ins"), "S1 Type\r\nC6 Name\r\nN8 Amount\r\nZ6.2 Net\r\n");
    write_file(dir.file("ex.txt"),
               "HHEADER LINE\r\n"
               "DM\x81ller1.234,5000123{\r\n"
               "DJones    12.5000001J\r\n"
               "DSmith  1 234,512-3AB\r\n"
               "Htrailer\r\n"
               "DBrown      N/A000012\r\n"
               "DGray \xd5  1,00000010\r\n");
    RunResult run = rk({"--check", "--encoding=CP850", "--decimal-comma", "--skip=1",
                        "--select=1:D", "ex.txt", "ex.ins"});
    EXPECT_EQ(run.status, 13);
    // 12.50 with --decimal-comma would be 1250: its point groups no thousands.
    EXPECT_EQ(run.out,
              "ex.txt:3:8: likely a decimal point: Amount (N8) \"   12.50\"\n"
              "ex.txt:4:16: not a number (not a zoned number): Net (Z6.2) \"12-3AB\"\n"
              "ex.txt:6:8: not a number (letters): Amount (N8) \"     N/A\"\n"
              "ex.txt:7:20: line shorter than the layout (19 of 21 characters): Net (Z6.2) "
              "\"0010\"\n"
              "ex.txt: 7 lines, 4 problems\n"
              "problem                                       count  first line\n"
              "line shorter than the layout                      1           7\n"
              "not a number                                      2           4\n"
              "likely a decimal point                            1           3\n"
              "advice: some N fields hold a point that groups no thousands: if the point is "
              "their decimal mark, leave out --decimal-comma, which reads 12.50 as 1250\n");
    // Without them the same file has more to say.
    run = rk({"--check", "ex.txt", "ex.ins"});
    // The 67 characters are the first report in full and the start of the second, up to its
    // column: " LINE" fills columns 8 to 12 of the heading, so its end is reported at 13.
    EXPECT_EQ(run.out.substr(0, 67),
              "ex.txt:1:8: not a number (letters): Amount (N8) \" LINE\"\nex.txt:1:13");
}

}  // namespace

namespace {

// Faults that a from-file brings which the translation cannot give faithfully: each is told
// after an ordinary run (the to-file written as the rules say), by the check, and by --strict,
// which stops at it and keeps the old to-file.
struct Planted {
    const char* name;
    std::vector<std::string> options;
    std::string layout;
    std::string from;
    std::string to_file;      // of the ordinary run
    std::string warning;      // the ordinary run's standard error
    // Without a line end and without "rk: " in front, because the check and the strict run put
    // different text around it.
    std::string reported;     // the check's first report line, which --strict tells too
    // Left empty, it is not compared. The default lets a row leave it out.
    std::string advice = "";  // the check's last line, when it matters
};

TEST_F(Check, EveryPlantedFaultIsToldOnEveryPath) {
    // Marks that are not the decimal mark are dropped. With --decimal-comma, 12.50 becomes 1250
    // and 1,234.56 becomes 1.23456. Without it, 12,5 becomes 125, and in N7.2, with two implied
    // decimals, 1.25. In the row of UTF-8 read as CP850, the two bytes C3 B6 of one letter become
    // two characters, so the six-character NAME ends with the blank after "rg".
    const Planted rows[] = {
        {"a Ctrl-Z that ends the input early",
         {},
         kLayout,
         kClean + "\x1a" + kClean + line(),
         "\"Smith\",12.50,\"ABCD\"\r\n\x1a",
         "rk: warning: a Ctrl-Z in line 2 ended the input: 2 lines and 40 bytes after it were "
         "not read\n",
         "from.txt:2:1: Ctrl-Z before the end (it ends the input: 2 lines and 40 bytes after it "
         "are not read)"},
        {"text of a code page, shown in UTF-8",
         {"--encoding=CP850"},
         kLayout,
         kClean + "Stra\xe1\x01   12.50\x8e" + "ber\r\n",
         "\"Smith\",12.50,\"ABCD\"\r\n\"Stra\xc3\x9f\x01\",12.50,\"\xc3\x84"
         "ber\"\r\n\x1a",
         "rk: warning: 1 C field with a control byte (first: line 2); rk --check lists them\n",
         "from.txt:2:6: control byte in a C field: NAME (C6) \"Stra\xc3\x9f^A\""},
        {"CP1252 read as ISO-8859-15",
         {"--encoding=ISO-8859-15"},
         kLayout,
         kClean + "Caf\x80     12.50ABCD\r\n",
         "\"Smith\",12.50,\"ABCD\"\r\n\"Caf\xc2\x80\",12.50,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 field with a C1 control character (first: line 2); rk --check lists "
         "them\n"
         "rk: warning: C1 control characters show as nothing: is the from-file CP1252 "
         "(--encoding=CP1252)?\n",
         "from.txt:2:4: C1 control character (invisible in ISO-8859-15: --encoding=CP1252?): "
         "NAME (C6) \"CafM-^@  \"",
         "advice: C1 control characters show as nothing: the code page given has them where "
         "CP1252 has the euro sign, curly quotes and dashes: --encoding=CP1252?\n"},
        {"UTF-8 read as CP850",
         {"--encoding=CP850"},
         kLayout,
         kClean + "J\xc3\xb6rg    12.50ABCD\r\n",
         "\"Smith\",12.50,\"ABCD\"\r\n\"J\xe2\x94\x9c\xc3\x82rg\",12.50,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 field that is likely UTF-8 (first: line 2); rk --check lists them\n"
         "rk: warning: the text outside ASCII is UTF-8 read in another code page: "
         "--encoding=UTF-8 reads it as it is\n",
         "from.txt:2:2: likely UTF-8 (read as CP850: --encoding=UTF-8?): NAME (C6) "
         "\"J\xe2\x94\x9c\xc3\x82rg \"",
         "advice: the bytes outside ASCII are characters of UTF-8 in the code page given: "
         "--encoding=UTF-8 reads them as they are\n"},
        {"lines that end in CR alone",
         {},
         kLayout,
         "Smith    12.50ABCD\rJones    12.50ABCD\rBrown    12.50ABCD\r",
         "\"Smith\",12.50,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 line longer than the layout (first: line 1); rk --check lists them\n"
         "rk: warning: 1 line with a CR without LF (first: line 1); rk --check lists them\n"
         "rk: warning: the lines end in CR alone (an old Mac export), which ends no line here: "
         "make each CR an LF first (tr '\\r' '\\n' <old.txt >new.txt)\n"
         "rk: warning: 1 layout whose width is not most lines' length; rk --check lists them\n",
         "from.txt:1:19: CR without LF (it is dropped: the text after it moves left)",
         "advice: the lines end in CR alone (an old Mac export), which ends no line here: make "
         "each CR an LF first (tr '\\r' '\\n' <old.txt >new.txt)\n"},
        {"a decimal point read with --decimal-comma: 12.50",
         {"--decimal-comma"},
         "C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n",
         "Smith    12.50ABCD\r\n",
         "\"Smith\",1250,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field with a likely decimal point (first: line 1); rk --check lists "
         "them\n",
         "from.txt:1:7: likely a decimal point: AMOUNT (N8) \"   12.50\""},
        {"a decimal point read with --decimal-comma: 0.05",
         {"--decimal-comma"},
         "C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n",
         "Smith     0.05ABCD\r\n",
         "\"Smith\",005,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field with a likely decimal point (first: line 1); rk --check lists "
         "them\n",
         "from.txt:1:7: likely a decimal point: AMOUNT (N8) \"    0.05\""},
        {"a decimal point read with --decimal-comma: 12.5",
         {"--decimal-comma"},
         "C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n",
         "Smith     12.5ABCD\r\n",
         "\"Smith\",125,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field with a likely decimal point (first: line 1); rk --check lists "
         "them\n",
         "from.txt:1:7: likely a decimal point: AMOUNT (N8) \"    12.5\""},
        {"a decimal point read with --decimal-comma: 1,234.56",
         {"--decimal-comma"},
         "C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n",
         "Smith 1,234.56ABCD\r\n",
         "\"Smith\",1.23456,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field with a likely decimal point (first: line 1); rk --check lists "
         "them\n",
         "from.txt:1:7: likely a decimal point: AMOUNT (N8) \"1,234.56\""},
        {"a decimal point read with --decimal-comma: 1.234.56",
         {"--decimal-comma"},
         "C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n",
         "Smith 1.234.56ABCD\r\n",
         "\"Smith\",123456,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field with a likely decimal point (first: line 1); rk --check lists "
         "them\n",
         "from.txt:1:7: likely a decimal point: AMOUNT (N8) \"1.234.56\""},
        {"a decimal comma read without the option: 12,5 in N8",
         {},
         "C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n",
         "Smith     12,5ABCD\r\n",
         "\"Smith\",125,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field with a likely decimal comma (first: line 1); rk --check lists "
         "them\n",
         "from.txt:1:7: likely a decimal comma: AMOUNT (N8) \"    12,5\"",
         "advice: some N fields hold a comma that groups no thousands: if the comma is their "
         "decimal mark, --decimal-comma reads 12,50 as 12.50\n"},
        {"a decimal comma read without the option: -12,5 in N8",
         {},
         "C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n",
         "Smith    -12,5ABCD\r\n",
         "\"Smith\",-125,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field with a likely decimal comma (first: line 1); rk --check lists "
         "them\n",
         "from.txt:1:7: likely a decimal comma: AMOUNT (N8) \"   -12,5\""},
        {"a decimal comma read without the option: 12,5 in N7.2",
         {},
         "C6 NAME\r\nN7.2 AMOUNT\r\nC4 CODE\r\n",
         "Smith    12,5ABCD\r\n",
         "\"Smith\",1.25,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field with a likely decimal comma (first: line 1); rk --check lists "
         "them\n",
         "from.txt:1:7: likely a decimal comma: AMOUNT (N7.2) \"   12,5\""},
        {"no number of implied decimals, written empty: N/A in N9.2",
         {},
         "C6 NAME\r\nN9.2 AMOUNT\r\nC4 CODE\r\n",
         "Smith       N/AABCD\r\n",
         "\"Smith\",,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field that is not a number (first: line 1); rk --check lists them\n",
         "from.txt:1:7: not a number (letters): AMOUNT (N9.2) \"      N/A\""},
        {"no number of implied decimals, written empty: n/a in N9.2",
         {},
         "C6 NAME\r\nN9.2 AMOUNT\r\nC4 CODE\r\n",
         "Smith       n/aABCD\r\n",
         "\"Smith\",,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field that is not a number (first: line 1); rk --check lists them\n",
         "from.txt:1:7: not a number (letters): AMOUNT (N9.2) \"      n/a\""},
        {"no number of implied decimals, written empty: - in N9.2",
         {},
         "C6 NAME\r\nN9.2 AMOUNT\r\nC4 CODE\r\n",
         "Smith         -ABCD\r\n",
         "\"Smith\",,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field that is not a number (first: line 1); rk --check lists them\n",
         "from.txt:1:7: not a number (no digits): AMOUNT (N9.2) \"        -\""},
        {"no number of implied decimals, written empty: 1,000 in N7.2",
         {},
         "C6 NAME\r\nN7.2 AMOUNT\r\nC4 CODE\r\n",
         "Smith   1,000ABCD\r\n",
         "\"Smith\",,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field that is not a number (first: line 1); rk --check lists them\n",
         "from.txt:1:7: not a number (grouping marks without a decimal mark): AMOUNT (N7.2) \"  "
         "1,000\""},
        {"no number of implied decimals, written empty: 1,234 in N11.2",
         {},
         "C6 NAME\r\nN11.2 AMOUNT\r\nC4 CODE\r\n",
         "Smith       1,234ABCD\r\n",
         "\"Smith\",,\"ABCD\"\r\n\x1a",
         "rk: warning: 1 N field that is not a number (first: line 1); rk --check lists them\n",
         "from.txt:1:7: not a number (grouping marks without a decimal mark): AMOUNT (N11.2) \"    "
         "  1,234\""},
    };
    for (const Planted& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row brings its own layout, so the one from SetUp is replaced even where the row
        // uses the same text.
        write_file(dir.file("layout.txt"), row.layout);
        write_file(dir.file("from.txt"), row.from);
        std::vector<std::string> args = row.options;
        for (const char* name : {"from.txt", "to.csv", "layout.txt"}) args.push_back(name);
        RunResult run = rk(args);
        // The ordinary run succeeds in spite of the fault, and the warning on standard error is
        // what tells of it.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(dir.file("to.csv")), row.to_file);
        EXPECT_EQ(run.err, row.warning);

        args = row.options;
        for (const char* name : {"--check", "from.txt", "layout.txt"}) args.push_back(name);
        run = rk(args);
        EXPECT_EQ(run.status, 13);
        // The first line only, since a row may have more to report: the one with CR alone gives
        // four warnings in the ordinary run.
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), row.reported);
        if (!row.advice.empty()) {
            // The sizes are unsigned, so an output shorter than the advice would make the
            // subtraction below wrap around. ASSERT leaves the test before that, and with it the
            // rows still to come.
            ASSERT_GE(run.out.size(), row.advice.size());
            EXPECT_EQ(run.out.substr(run.out.size() - row.advice.size()), row.advice);
        }

        // Replaces the to-file of the ordinary run with a text no translation here gives, so that
        // the comparison at the end can tell a kept file from one written anew.
        write_file(dir.file("to.csv"), "the old to-file\r\n");
        args = row.options;
        for (const char* name : {"--strict", "from.txt", "to.csv", "layout.txt"}) {
            args.push_back(name);
        }
        run = rk(args);
        EXPECT_EQ(run.status, 13);
        // The whole of standard error: the strict run tells the first problem in the check's words
        // and adds no warnings or hints.
        EXPECT_EQ(run.err, "rk: " + row.reported + "\n");
        EXPECT_EQ(read_file(dir.file("to.csv")), "the old to-file\r\n");
    }
}

}  // namespace

namespace {

// Plain digits with a sign of their own before or after them are a zoned number: written with
// their decimals, and clean to the check and to --strict.
TEST_F(Check, ZonedDigitsWithASignOfTheirOwnAreClean) {
    write_file(dir.file("layout.txt"), "C6 NAME\r\nZ9.2 AMOUNT\r\nC4 CODE\r\n");
    // The amounts are nine characters wide, eight digits and the sign. Before or after the digits,
    // the sign gives the same number: 3474 with two decimals, negative, is -34.74.
    write_file(dir.file("from.txt"), "Smith -00003474ABCD\r\nJones 00003474-ABCD\r\n");
    RunResult run = rk({"--strict", "from.txt", "to.csv", "layout.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"Smith\",-34.74,\"ABCD\"\r\n\"Jones\",-34.74,\"ABCD\"\r\n\x1a");
    run = rk({"--check", "from.txt", "layout.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "from.txt: 2 lines, no problems found\n");
}

// In a UTF-8 from-file the layout counts characters: the width of the lines, the column of a
// tab, and the report's texts, which are shown as they are, but for control characters, in
// the CSV copy too.
TEST_F(Check, AUtf8FromFileIsMeasuredInCharacters) {
    write_file(dir.file("u.ins"), "C6 Name\r\nN4 Qty\r\n");
    // Each line is 6 + 4 = 10 characters, but the first two are 11 bytes. Measured in bytes they
    // would be one past the layout and give a warning, which is why standard error must be empty.
    write_file(dir.file("u.txt"), "M\xc3\xbcller  12\r\nJ\xc3\xb6rg     3\r\nSmith    4\r\n");
    RunResult run = rk({"--encoding=UTF-8", "u.txt", "u.csv", "u.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("u.csv")),
              "\"M\xc3\xbcller\",12\r\n\"J\xc3\xb6rg\",3\r\n\"Smith\",4\r\n\x1a");
    run = rk({"--check", "--encoding=UTF-8", "u.txt", "u.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "u.txt: 3 lines, no problems found\n");
    run = rk({"--strict", "--encoding=UTF-8", "u.txt", "u.csv", "u.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");

    // Eleven characters, with the tab as the fifth; in bytes it would be the sixth. It pushes the
    // text one to the right: Name ends at the e, Qty gets "r  1", and the 2 is left past the
    // layout.
    write_file(dir.file("u.txt"), "M\xc3\xbcll\ter  12\r\n");
    run = rk({"--encoding=UTF-8", "u.txt", "u.csv", "u.ins"});
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.err, "rk: u.txt:1:5: a tab in field 'Name' (C6)\n");
    run = rk({"--check=problems.csv", "--encoding=UTF-8", "u.txt", "u.ins"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "u.txt:1:5: tab: Name (C6) \"M\xc3\xbcll^Ie\"");
    // The letter outside ASCII is written as it is, while the tab in the same text is shown as ^I.
    // The last row has no field and no type, because column 11 lies past the layout and belongs to
    // no field.
    EXPECT_EQ(read_file(dir.file("problems.csv")),
              "line,column,field,type,problem,text\r\n"
              "1,5,\"Name\",C,\"tab\",\"M\xc3\xbcll^Ie\"\r\n"
              "1,7,\"Qty\",N,\"not a number (letters)\",\"r  1\"\r\n"
              "1,11,,,\"line longer than the layout (1 character past it)\",\"2\"\r\n");
}

}  // namespace
