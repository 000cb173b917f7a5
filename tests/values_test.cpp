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

// The console's closing message, byte for byte with its odd CRs. It says "lines" for a count of 1
// too, and the runs below print it even with -q.
std::string completed(int lines) {
    return "\r\n\rTranslation completed, " + std::to_string(lines) + " lines written.\r\n\r";
}

// One numeric field between two C fields, with and without --blank=empty.
TEST(BlankValues, Table) {
    // One row serves two runs over the same files, so the two expected values differ just where
    // the option has an effect.
    struct Case {
        const char* layout;
        std::string field;
        std::string with_zero;  // as always
        std::string empty;      // with --blank=empty
    };
    // Built from a count, because a literal of NULs would make an empty string.
    const std::string nul4(4, '\0');
    // A field counts as blank when it holds nothing but blanks or nothing but NULs. A mix of the
    // two is not blank and is written alike with and without the option, and so is a lone minus,
    // which stays 0. In Z4.2 the { stands for a last digit 0 with a plus, so 012{ is 0120 and
    // gives 1.20.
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
    // Every pass writes layout.ins and from.txt anew in the same folder, so a row depends on
    // nothing an earlier one left there.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " [" + c.field + "]");
        write_file(dir.file("layout.ins"), std::string("C2 A\n") + c.layout + " V\nC2 B\n");
        // The ab and cd around the field show that its width was kept: a byte too many or too few
        // taken by the numeric field would show up in column B.
        write_file(dir.file("from.txt"), "ab" + c.field + "cd\n");
        RunResult run = run_rk(dir.path(), {"-c", "-q", "from.txt", "to.csv", "layout.ins"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(dir.file("to.csv")), "\"ab\"," + c.with_zero + ",\"cd\"\r\n");
        // Writes over the to.csv of the first run, so that file has to be compared before this
        // point.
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
    // A full record is 3 + 5 + 5 = 13 characters. Of the four records below, Ann and Bob are full,
    // Cy stops after Limit at 8, and Di stops after Name at 3.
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
    // Bob and Cy look the same with commas, since a blank last field and a record that ended
    // before it both leave one comma at the end. With -w they part: Bob has an empty line for
    // Limit, one for Due and one to close the record, while Cy has one fewer.
    const Case cases[] = {
        {{}, "\"Ann\",250,\r\n\"Bob\",,\r\n\"Cy\",,\r\n\"Di\",\r\n\x1a"},
        {{"-c"}, "\"Ann\",250,\r\n\"Bob\",,\r\n\"Cy\",,\r\n\"Di\",\r\n"},
        {{"-c", "--separator=;"}, "\"Ann\";250;\r\n\"Bob\";;\r\n\"Cy\";;\r\n\"Di\";\r\n"},
        {{"-w"},
         "\"Ann\"\r\n250\r\n\r\n\r\n\"Bob\"\r\n\r\n\r\n\r\n\"Cy\"\r\n\r\n\r\n\"Di\"\r\n\r\n"
         "\x1a"},
    };
    for (const Case& c : cases) {
        // Both ways of running must give the same bytes, so one expected text serves the two of
        // them.
        for (const char* jobs : {"-j1", "-j4"}) {
            // The first row has no options, and options[0] of an empty vector must not be read.
            SCOPED_TRACE(std::string(jobs) + " " + (c.options.empty() ? "" : c.options[0]));
            std::vector<std::string> args = c.options;
            // The row's own options come first and the three file names last, in the order from,
            // to, layout.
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
    // A record takes 3 + 5 + 5 + 1 = 14 characters and its LF, so three of them make the 45 bytes
    // given below. That length has to be stated because the third record holds NULs, at which the
    // string would otherwise end.
    write_file(dir.file("layout.ins"), "C3 Name\nN5 Limit\nN5.2 Due\nS1 Gap\n");
    write_file(dir.file("from.txt"), std::string("Ann  250    1x\n"
                                                 "Bob          x\n"
                                                 "Cy \0\0\0\0\0     x\n",
                                                 45));
    // With --check the command line names no to-file: just the from-file and the layout.
    RunResult run = run_rk(dir.path(), {"--check", "--blank=empty", "from.txt", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    // Each field counts 2: Bob's blanks and Cy's NULs for Limit, Bob's and Cy's blanks for Due.
    // The counts do not turn the run into one with problems, so the status above stays 0.
    EXPECT_EQ(run.out,
              "from.txt: 3 lines, no problems found\n"
              "blank values, written empty                   count\n"
              "Limit (N5)                                        2\n"
              "Due (N5.2)                                        2\n");
    // Without the option, as always: the NUL bytes are no number, and no count is shown.
    run = run_rk(dir.path(), {"--check", "from.txt", "layout.ins"});
    // The same file now ends with 13, the status of a check that found problems. Its place 3:4 is
    // the third line and the first column after the three of Name, and each NUL is shown as ^@.
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.out,
              "from.txt:3:4: not a number (characters that are not part of a number): Limit (N5) "
              "\"^@^@^@^@^@\"\n"
              "from.txt: 3 lines, 1 problem\n"
              "problem                                       count  first line\n"
              "not a number                                      1           3\n");
    // Under --strict a problem would end the run with status 13, so status 0 and an empty standard
    // error show that the NUL field passed as a blank one.
    run = run_rk(dir.path(),
                 {"-q", "-c", "--strict", "--blank=empty", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Ann's Due is "    1" with two implied decimals, hence 0.01.
    EXPECT_EQ(read_file(dir.file("to.csv")), "\"Ann\",250,0.01\r\n\"Bob\",,\r\n\"Cy\",,\r\n");
}

TEST(BlankValues, OtherValuesAreRefused) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "N5 Limit\n");
    write_file(dir.file("from.txt"), "    1\n");
    // The option without a value, with an empty one, with an unknown word and with the right word
    // in capitals: the value is matched with its case.
    for (const char* option : {"--blank", "--blank=", "--blank=null", "--blank=EMPTY"}) {
        SCOPED_TRACE(option);
        RunResult run = run_rk(dir.path(), {option, "from.txt", "to.csv", "layout.ins"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("wants empty or zero: --blank=empty"), std::string::npos) << run.err;
    }
    // The word zero is accepted as well. The record holds a 1 and no blanks, so this run is about
    // the option being taken, not about how a blank is written.
    RunResult run =
        run_rk(dir.path(), {"-q", "-c", "--blank=zero", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("to.csv")), "1\r\n");
}

}  // namespace

namespace {

// One D field between two C fields: what is written, and whether it is bad data, which the
// translation warns of.
TEST(DateFields, Table) {
    // An empty written value alone does not tell bad data from a date left out; the flag does, as
    // it decides whether a warning is expected on standard error.
    struct Case {
        const char* pattern;
        std::string field;
        std::string written;
        bool bad;
        const char* century;  // --century, or nullptr
    };
    // Fields of only zeros, nines, blanks or NULs are dates left out: written empty, with no
    // warning. The value of --century is the first year of the hundred that two digits can mean,
    // so with 1969 the year 69 is 1969 and 68 is 2068; without it 50 is 1950 and 49 is 2049. 1900
    // was no leap year and 2000 was, so 29 February is refused for one and taken for the other.
    // Day 60 is 29 February in 2024 but 1 March in 2023.
    const Case cases[] = {
        {"YYYYMMDD", "20240131", "2024-01-31", false, nullptr},
        {"YYYYMMDD", "20000229", "2000-02-29", false, nullptr},
        {"YYYYMMDD", "19000229", "", true, nullptr},
        {"YYYYMMDD", "20230230", "", true, nullptr},
        {"YYYYMMDD", "20241301", "", true, nullptr},
        {"YYYYMMDD", "20240100", "", true, nullptr},
        {"YYYYMMDD", "00000101", "", true, nullptr},  // year 0, which no database takes
        {"YYYYMMDD", "2024013A", "", true, nullptr},
        {"YYYYMMDD", " 2024013", "", true, nullptr},
        {"YYYYMMDD", "00000000", "", false, nullptr},
        {"YYYYMMDD", "99999999", "", false, nullptr},
        {"YYYYMMDD", "        ", "", false, nullptr},
        {"YYYYMMDD", std::string(8, '\0'), "", false, nullptr},
        {"YYMMDD", "491231", "2049-12-31", false, nullptr},
        {"YYMMDD", "500101", "1950-01-01", false, nullptr},
        {"YYMMDD", "000229", "2000-02-29", false, nullptr},
        {"YYMMDD", "991231", "2099-12-31", false, "2000"},
        {"YYMMDD", "000101", "2000-01-01", false, "2000"},
        {"YYMMDD", "681231", "2068-12-31", false, "1969"},
        {"YYMMDD", "690101", "1969-01-01", false, "1969"},
        {"YYMMDD", "000229", "", true, "1900"},
        {"MMDDYY", "013124", "2024-01-31", false, nullptr},
        {"DDMMYY", "310124", "2024-01-31", false, nullptr},
        {"DDMMYYYY", "31012024", "2024-01-31", false, nullptr},
        {"MMDDYYYY", "01312024", "2024-01-31", false, nullptr},
        {"YYDDD", "24031", "2024-01-31", false, nullptr},
        {"YYDDD", "00366", "2000-12-31", false, nullptr},
        {"YYDDD", "23366", "", true, nullptr},
        {"YYDDD", "24000", "", true, nullptr},
        {"YYYYDDD", "2024366", "2024-12-31", false, nullptr},
        {"YYYYDDD", "2024060", "2024-02-29", false, nullptr},
        {"YYYYDDD", "2023060", "2023-03-01", false, nullptr},
        {"CYYDDD", "124031", "2024-01-31", false, nullptr},
        {"CYYDDD", "099365", "1999-12-31", false, nullptr},
        {"CYYDDD", "000000", "", false, nullptr},
        {"YYYY-MM-DD", "2024-01-31", "2024-01-31", false, nullptr},
        {"YYYY-MM-DD", "2024/01/31", "", true, nullptr},
        {"YYYY-MM-DD", "20240131  ", "", true, nullptr},
        {"YYYY-MM-DD", "0000-00-00", "", false, nullptr},
        {"YYYY-MM-DD", "    -  -  ", "", false, nullptr},
        {"DD.MM.YYYY", "29.02.2000", "2000-02-29", false, nullptr},
        {"DD.MM.YYYY", "29.02.1900", "", true, nullptr},
        {"MM/DD/YY", "01/31/24", "2024-01-31", false, nullptr},
        {"yyyy-mm-dd", "2024-01-31", "2024-01-31", false, nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " [" + c.field + "] " +
                     (c.century != nullptr ? c.century : ""));
        // The width comes from the field's own bytes, so a field must be as long as its pattern: a
        // layout where the two differ is refused before any record is translated.
        std::string width = std::to_string(c.field.size());
        write_file(dir.file("layout.ins"),
                   std::string("C2 A\nD") + width + "." + c.pattern + " When\nC2 B\n");
        write_file(dir.file("from.txt"), "ab" + c.field + "cd\n");
        std::vector<std::string> args = {"-c", "-q", "from.txt", "to.csv", "layout.ins"};
        // Goes in front of the file names, with the other options. The rows without a century use
        // the built-in one.
        if (c.century != nullptr) args.insert(args.begin(), std::string("--century=") + c.century);
        RunResult run = run_rk(dir.path(), args);
        // A bad date does not fail a run without --strict: the value is written empty, the status
        // stays 0 and the warning is what tells of it.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(dir.file("to.csv")), "\"ab\"," + c.written + ",\"cd\"\r\n");
        // Compared whole, so a good row must leave standard error empty. The warning comes through
        // even with -q, which all these runs have.
        EXPECT_EQ(run.err, c.bad ? "rk: warning: 1 D field that is not a date (first: line 1); rk "
                                   "--check lists them\n"
                                 : "");
    }
}

// A date that does not exist is told with its place, by the check and by --strict; every path
// and CPU count writes the same bytes.
TEST(DateFields, BadDatesAreTold) {
    TempDir dir;
    // The fields start at columns 1, 4 and 12, which are the columns the messages below give.
    write_file(dir.file("layout.ins"), "C3 Who\nD8.YYYYMMDD Since\nD5.YYDDD Paid\n");
    write_file(dir.file("from.txt"),
               "Ann2024013124031\n"
               "Bob2023023023366\n"
               "Cy 20240229     \n");
    // Bob's line has two faults, 30 February and day 366 of 2023, which is no leap year. Cy's
    // blank Paid is a date left out and is not among them.
    RunResult run = run_rk(dir.path(), {"--check", "from.txt", "layout.ins"});
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.out,
              "from.txt:2:4: not a date (no such day in the month): Since (D8.YYYYMMDD) "
              "\"20230230\"\n"
              "from.txt:2:12: not a date (no such day of the year): Paid (D5.YYDDD) \"23366\"\n"
              "from.txt: 3 lines, 2 problems\n"
              "problem                                       count  first line\n"
              "not a date                                        2           2\n");
    run = run_rk(dir.path(), {"-q", "-c", "--strict", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 13);
    // With --strict just the first fault is told, and in the form the check uses, with the
    // program's name in front.
    EXPECT_EQ(run.err,
              "rk: from.txt:2:4: not a date (no such day in the month): Since (D8.YYYYMMDD) "
              "\"20230230\"\n");
    std::string many;
    for (int i = 0; i < 3000; ++i) {
        many += i % 7 == 3   ? "Bob2023023023366\n"
                : i % 5 == 0 ? "Cy              \n"
                             : "Ann2024013124031\n";
    }
    write_file(dir.file("many.txt"), many);
    std::string first;
    for (const char* jobs : {"-j1", "-j4"}) {
        run = run_rk(dir.path(),
                     {jobs, "-q", "-c", "--blank=empty", "many.txt", "to.csv", "layout.ins"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err,
                  "rk: warning: 858 D fields that are not dates (first: line 4); rk --check lists "
                  "them\n");
        // The first pass, with -j1, keeps its to-file here, and the pass with -j4 is compared with
        // it. The string is empty just until then, as the file has records in it.
        if (first.empty()) {
            first = read_file(dir.file("to.csv"));
            // The 42 characters are 8 for Cy's record, 29 for Ann's and the 5 of the next quoted
            // name, enough to show how blank and good dates are written.
            EXPECT_EQ(first.substr(0, 42), "\"Cy\",,\r\n\"Ann\",2024-01-31,2024-01-31\r\n\"Ann\"");
        } else {
            EXPECT_EQ(read_file(dir.file("to.csv")), first);
        }
    }
}

TEST(DateFields, BadPatternsAreRefused) {
    TempDir dir;
    write_file(dir.file("from.txt"), "20240131\n");
    struct Case {
        const char* line;
        std::string err;
    };
    // The column in each message points at what is wrong: 2 for a missing width or pattern, 4 or 5
    // for the pattern itself, after D8. or D11. The pattern is judged before the width, so YYYYMMD
    // in a D8 field is called a bad pattern, though its length is wrong too. D11 fits the 11
    // characters of YYYY--MM-DD, so there the doubled separator is the fault.
    const Case cases[] = {
        {"D8 Since",
         "rk: layout.ins:1:2: a D field wants its width and its date pattern: "
         "D8.YYYYMMDD\n"},
        {"D.YYYYMMDD Since",
         "rk: layout.ins:1:2: a D field wants its width and its date "
         "pattern: D8.YYYYMMDD\n"},
        {"D8.YYYYMMD Since",
         "rk: layout.ins:1:4: bad date pattern 'YYYYMMD' (YYYYMMDD, YYMMDD, "
         "MMDDYY, DDMMYY, DDMMYYYY, MMDDYYYY, YYDDD, YYYYDDD, CYYDDD, or one "
         "of them with separators: YYYY-MM-DD)\n"},
        {"D8.MMYYYYDD Since",
         "rk: layout.ins:1:4: bad date pattern 'MMYYYYDD' (YYYYMMDD, "
         "YYMMDD, MMDDYY, DDMMYY, DDMMYYYY, MMDDYYYY, YYDDD, YYYYDDD, "
         "CYYDDD, or one of them with separators: YYYY-MM-DD)\n"},
        {"D11.YYYY--MM-DD Since",
         "rk: layout.ins:1:5: bad date pattern 'YYYY--MM-DD' "
         "(YYYYMMDD, YYMMDD, MMDDYY, DDMMYY, DDMMYYYY, MMDDYYYY, "
         "YYDDD, YYYYDDD, CYYDDD, or one of them with separators: "
         "YYYY-MM-DD)\n"},
        {"D6.YYYYMMDD Since",
         "rk: layout.ins:1:4: the date pattern 'YYYYMMDD' has 8 "
         "characters, the field's width is 6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write_file(dir.file("layout.ins"), std::string(c.line) + "\n");
        RunResult run = run_rk(dir.path(), {"-q", "from.txt", "to.csv", "layout.ins"});
        // Faults in the layout share status 5, unlike bad data in the records, which ends a check
        // with 13.
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace

namespace {

// The statement of --schema: a column for each written field, typed by its letter and by the
// values of the run, named by the field (quoted, told apart when two are one); written only
// once the run completes, in place of the old file.
TEST(Schema, TheStatementOfTheTable) {
    TempDir dir;
    // The layout has a case for each rule of naming: a name with quotes, a second "code" that
    // differs from "Code" in case alone, and a C field with no name. The widths add up to 44, the
    // length of both records below.
    write_file(dir.file("layout.ins"),
               "C4 Code\nS2 Gap\nB3 Pad\nN5 Whole\nN6 Amount\nN5.1 Hours\nZ4.2 Net\n"
               "N4 Say \"x\"\nN3 code\nC2\nD6.YYMMDD When\n");
    // The values settle the types. Amount holds 12.5 and 1.125 and so needs three decimals. Hours
    // has one implied decimal, but 1.555 brings its own point and three. "Say" holds -ED in the
    // first record, which makes it text although it is an N field.
    write_file(dir.file("from.txt"),
               "0012xx   00042  12.501234123D-ED  12ab240131\n"
               "0013xx   -1234 1.1251.555567{  12  1cd      \n");
    // With no --table the name comes from the to-file: "My Export.2024.csv" loses its last
    // extension, goes to small letters, and its blank and point become underscores.
    RunResult run = run_rk(dir.path(), {"-q", "-ctq", "--schema=out.sql", "from.txt",
                                        "My Export.2024.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The S field has no column and is not counted, so the C2 without a name, eleventh-hour though
    // its place in the layout seems, is the ninth column and called field_9. Code stays VARCHAR
    // although its values are digits, as its letter is C.
    EXPECT_EQ(read_file(dir.file("out.sql")),
              "CREATE TABLE \"my_export_2024\" (\n"
              "    \"Code\" VARCHAR(4),\n"
              "    \"Pad\" CHAR(3),\n"
              "    \"Whole\" BIGINT,\n"
              "    \"Amount\" DECIMAL(6,3),\n"
              "    \"Hours\" DECIMAL(6,3),\n"
              "    \"Net\" DECIMAL(4,2),\n"
              "    \"Say \"\"x\"\"\" VARCHAR(4),\n"
              "    \"code_2\" BIGINT,\n"
              "    \"field_9\" VARCHAR(2),\n"
              "    \"When\" DATE\n"
              ");\n");
    // --table names it as it is; a run that fails leaves the old statement as it was.
    run = run_rk(dir.path(), {"-q", "-ctq", "--schema=out.sql", "--table=Pay \"Roll\"", "from.txt",
                              "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    // rfind from position 0 asks whether the text starts this way. The given name keeps its
    // capitals and blank, and its quotes are doubled as SQL wants them.
    EXPECT_EQ(read_file(dir.file("out.sql")).rfind("CREATE TABLE \"Pay \"\"Roll\"\"\" (\n", 0), 0u);
    std::string kept = read_file(dir.file("out.sql"));
    // A tab ends a run with status 10, which makes this a run that begins and then fails.
    write_file(dir.file("tabbed.txt"), "0012xx\t\n");
    run = run_rk(dir.path(),
                 {"-q", "-ctq", "--schema=out.sql", "tabbed.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 10);
    // The failed run names the same out.sql, so the file has to hold the statement read before it,
    // byte for byte.
    EXPECT_EQ(read_file(dir.file("out.sql")), kept);
}

TEST(Schema, WhatItDoesNotGoWith) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "N5 Limit\n");
    write_file(dir.file("from.txt"), "    1\n");
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    // The first two rows lack what --schema needs or add what it cannot describe, the third has
    // --table with no --schema, and the last two would put the statement over one of the run's own
    // files.
    const Case cases[] = {
        {{"--schema=s.sql"},
         "rk: option '--schema' describes a table of standard CSV, one record a line, and is "
         "not written without -c\n"},
        {{"-c", "-w", "--schema=s.sql"},
         "rk: option '--schema' describes a table of standard CSV, one record a line, and is "
         "not written with -w\n"},
        {{"-c", "--table=t"},
         "rk: option '--table' names the table of --schema=FILE, which is not given\n"},
        {{"-c", "--schema=from.txt"}, "rk: schema file 'from.txt' is the from-file\n"},
        {{"-c", "--schema=to.csv"}, "rk: schema file 'to.csv' is the to-file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", "from.txt", "to.csv", "layout.ins"});
        RunResult run = run_rk(dir.path(), args);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.err, c.err);
        // Matters most for --schema=from.txt, where a statement written before the names are
        // compared would destroy the input.
        EXPECT_EQ(read_file(dir.file("from.txt")), "    1\n");
    }
}

}  // namespace

namespace {

// JSON Lines: a value a field, each as JSON has it; a record that ends early has null for the
// fields past its end, so that every object has every key.
TEST(JsonLines, ValuesAsJsonHasThem) {
    TempDir dir;
    // A record is 6 + 1 + 6 + 2 + 8 + 3 + 2 = 28 bytes. The field without a name and the second
    // Amount are there for the keys, which must differ within an object.
    write_file(dir.file("layout.ins"),
               "C6 Text\nS1 Gap\nN6 Amount\nB2 Pad\nD8.YYYYMMDD When\nC3\nN2 Amount\n");
    // The first record has the characters that JSON escapes: a quote, a backslash and a control
    // byte. The second starts with E9, which is not valid UTF-8 where it stands, followed later by
    // C3 A9, which is. The last ends inside its first field.
    const std::string lines[] = {
        "Ab\"\\c\x01-"
        " -12.5  20240131xyz 7\n",
        "\xE9t\xC3\xA9  x   007  20240230   12\n",
        "      x -EDIT  00000000     \n",
        "Short\n",
    };
    // A tab ends it, as it ends a CSV run.
    write_file(dir.file("from.txt"), lines[0] + "     \tx -EDIT  00000000     \n");
    RunResult run = run_rk(dir.path(), {"-q", "--format=jsonl", "--blank=empty", "from.txt",
                                        "to.jsonl", "layout.ins"});
    EXPECT_EQ(run.status, 10) << run.err;
    write_file(dir.file("from.txt"), lines[0] + lines[1] + lines[2] + lines[3]);
    for (const char* jobs : {"-j1", "-j4"}) {
        SCOPED_TRACE(jobs);
        run = run_rk(dir.path(), {jobs, "-q", "--format=jsonl", "--blank=empty", "from.txt",
                                  "to.jsonl", "layout.ins"});
        EXPECT_EQ(run.status, 0) << run.err;
        // 007 is a number to the check of CSV, and none to JSON: it is told as -EDIT is.
        EXPECT_EQ(run.err,
                  "rk: warning: 1 line shorter than the layout (first: line 4); rk --check lists "
                  "them\n"
                  "rk: warning: 2 N fields that are not numbers (first: line 2); rk --check lists "
                  "them\n"
                  "rk: warning: 1 D field that is not a date (first: line 2); rk --check lists "
                  "them\n"
                  "rk: warning: 1 C field with a control byte (first: line 1); rk --check lists "
                  "them\n"
                  "rk: warning: 1 field with bytes outside ASCII (first: line 2); rk --check "
                  "lists them\n");
        // The stray E9 becomes EF BF BD, the UTF-8 form of the replacement character U+FFFD, and
        // C3 A9 is kept. JSON allows no leading zeros, so 007 is written as a string, like -EDIT.
        // A blank C field that is there gives "", while one past the record's end gives null. The
        // key field_5 counts the written fields, without the S.
        EXPECT_EQ(read_file(dir.file("to.jsonl")),
                  "{\"Text\":\"Ab\\\"\\\\c\\u0001\",\"Amount\":-12.5,\"Pad\":\"  \",\"When\":"
                  "\"2024-01-31\",\"field_5\":\"xyz\",\"Amount_2\":7}\n"
                  "{\"Text\":\"\xEF\xBF\xBDt\xC3\xA9\",\"Amount\":\"007\",\"Pad\":\"  \",\"When\":"
                  "null,\"field_5\":\"\",\"Amount_2\":12}\n"
                  "{\"Text\":\"\",\"Amount\":\"-EDIT\",\"Pad\":\"  \",\"When\":null,\"field_5\":"
                  "\"\",\"Amount_2\":null}\n"
                  "{\"Text\":\"Short\",\"Amount\":null,\"Pad\":null,\"When\":null,\"field_5\":"
                  "null,\"Amount_2\":null}\n");
    }
}

// An amount that the CSV writes empty, since it is not of its field's form, has no value.
TEST(JsonLines, AnAmountWrittenEmptyIsNull) {
    TempDir dir;
    // The fields take 6 and 4 characters, so the first record is "   N/A" and "001J", where J is 1
    // with a minus: 0011 with one decimal is -1.1.
    write_file(dir.file("layout.ins"), "N6.2 Price\nZ4.1 Delta\n");
    write_file(dir.file("from.txt"), "   N/A001J\n  1.50   -\n");
    RunResult run =
        run_rk(dir.path(), {"-q", "--format=jsonl", "from.txt", "to.jsonl", "layout.ins"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The warning counts Z fields among the N fields: one of the two is N/A in Price, the other
    // the lone minus in Delta.
    EXPECT_EQ(run.err,
              "rk: warning: 2 N fields that are not numbers (first: line 1); rk --check lists "
              "them\n");
    // 1.50 keeps its last zero, since the number is written with the digits of the field.
    EXPECT_EQ(read_file(dir.file("to.jsonl")),
              "{\"Price\":null,\"Delta\":-1.1}\n{\"Price\":1.50,\"Delta\":null}\n");
}

TEST(JsonLines, WhatItDoesNotGoWith) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "N5 Limit\n");
    write_file(dir.file("from.txt"), "    1\n");
    // Each of these shapes a CSV table or describes one. The -c that every run also has is not
    // what is refused, since the message names the other option.
    for (const char* option : {"-w", "-tq", "--bom", "--separator=;", "--schema=s.sql"}) {
        SCOPED_TRACE(option);
        RunResult run = run_rk(
            dir.path(), {"-c", "--format=jsonl", option, "from.txt", "to.csv", "layout.ins"});
        EXPECT_EQ(run.status, 1);
        // The message names an option without its value. Where there is no '=', find gives npos
        // and substr keeps the whole text.
        std::string shown = std::string(option).substr(0, std::string(option).find('='));
        if (shown == "-tq") shown = "-t";
        EXPECT_EQ(run.err, "rk: option '--format=jsonl' does not go with " + shown +
                               ": each record is one JSON object on a line, its keys the field "
                               "names, and no table of CSV\n");
    }
    RunResult run = run_rk(dir.path(), {"--format=xml", "from.txt", "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rk: option '--format=xml' wants csv or jsonl: --format=jsonl\n");
}

}  // namespace

namespace {

// In records without line ends, --blank=empty takes the binary number fields too, and bytes
// of 0xFF: a field of only blanks, only NUL bytes or only 0xFF bytes is written empty and is
// no fault.
TEST(BlankValues, RecordsWithoutLineEnds) {
    TempDir dir;
    write_file(dir.file("layout.ins"), "C2 K\nP3 Amt\nI2 Cnt\nN4 N\nD8.YYYYMMDD Since\n");
    // The widths 2 + 3 + 2 + 4 + 8 make 19 bytes a record, 57 for three, with no LF between them.
    // The packed bytes 00 12 3C are the digits 00123 and a plus sign, and 00 05 is 5. The literals
    // are cut after \xff because the e and f of "ef" would be read as more hex digits.
    write_file(dir.file("from.dat"), std::string("ab\x00\x12\x3c\x00\x05  1220240131"
                                                 "cd\xff\xff\xff  \x00\x00\x00\x00"
                                                 "\xff\xff\xff\xff\xff\xff\xff\xff"
                                                 "ef   \x00\x00            ",
                                                 57));
    RunResult run = run_rk(dir.path(), {"-q", "-c", "--records=fixed", "--blank=empty", "from.dat",
                                        "to.csv", "layout.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Two NUL bytes are also how a binary field holds a true 0, so with this option the zero count
    // of ef is written empty as well.
    EXPECT_EQ(read_file(dir.file("to.csv")),
              "\"ab\",123,5,12,2024-01-31\r\n\"cd\",,,,\r\n\"ef\",,,,\r\n");
    // Without it, as always.
    run = run_rk(dir.path(), {"-q", "-c", "--records=fixed", "from.dat", "to.csv", "layout.ins"});
    // Two blanks read as a binary number are 20 20 in hex, which is 8224: the value that the
    // option keeps out of the to-file. The four NULs of N go through as they are, so the expected
    // text needs its length of 56 given.
    EXPECT_EQ(read_file(dir.file("to.csv")),
              std::string(
                  "\"ab\",123,5,12,2024-01-31\r\n\"cd\",,8224,\0\0\0\0,\r\n\"ef\",,0,0,\r\n", 56));
}

}  // namespace
