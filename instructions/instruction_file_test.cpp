/*
 * Feeds small layouts, written out as byte strings, to read_instructions and checks the field
 * table, the total of the lengths and the fatal error that come back. The fixture's read() writes
 * the bytes to a temporary file, opens it and runs the reader under run_step, which gives the
 * outcome as a StepResult: status -1 when the reader returned, else the fatal code. The tests then
 * look at the fixture's total and fields, or at the detail and place of the error. Most tests are
 * tables of cases, so a new input usually needs only a new row.
 */
#include "instructions/instruction_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "textio/fatal.h"

using test_support::run_step;
using test_support::StepResult;
using test_support::TempDir;

namespace {

// A field as a test expects it, with the name held by value so that whole lists compare with ==.
// It has no decimals; a test that cares about them must look at the FieldSpec itself.
struct Field {
    char type;
    int length;
    std::string name;
    bool operator==(const Field&) const = default;
};

// Holds what one read leaves behind. A test may call read() many times, and each call replaces the
// table of the one before.
class InstructionFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(streams_start());
        // Expected places begin with this name: the stream is opened by its full path in the
        // temporary directory, but the reader tells faults by the NamedFile.
        strcpy(instructions.name, "layout.txt");
    }

    // Runs the reader over the bytes as a whole instruction-file. Without limits given, those of a
    // line layout hold: 100 fields, 1025 characters, no P, I, U or F.
    StepResult read(const std::string& bytes, const LayoutLimits& limits = {}) {
        test_support::write_file(dir.file("layout.txt"), bytes);
        instructions.stream = stream_open(dir.file("layout.txt").c_str(), "r");
        // The reader appends at table.count, so a used table would keep the fields of the last
        // case; a new one starts at 0.
        fields = std::make_unique<FieldTable>();
        // total is assigned only when the reader returns. After a fatal error it still has its
        // earlier value, so it means something only with status -1.
        StepResult result =
            run_step([&] { total = read_instructions(instructions, *fields, limits); });
        stream_close(instructions.stream);
        instructions.stream = EMPTY_STREAM;
        return result;
    }

    // Copies the fields up to count, the only entries that have been made. The names become
    // strings of their own, since the table frees its copies when the next read replaces it.
    std::vector<Field> table() const {
        std::vector<Field> list;
        for (int i = 0; i < fields->count; ++i) {
            const FieldSpec& f = fields->fields[i];
            list.push_back({f.type, f.length, f.name});
        }
        return list;
    }

    TempDir dir;
    NamedFile instructions;
    int16_t total = -1;  // what the last read gave
    std::unique_ptr<FieldTable> fields;
};

// The reader prints nothing, whatever the file holds: the driver tells what it read.
const std::string kReading = "";

TEST_F(InstructionFileTest, FieldLines) {
    struct Case {
        const char* line;
        Field expected;
    };
    // Digits right after the letter must run up to white space, but after a blank the number ends
    // at the first non-digit: "C 5Name" is length 5 and name "Name", while "C5Name" is refused in
    // BadLines. With no number at all the length is 0, as in "C  City only".
    const Case cases[] = {
        {"C20 Customer name\r\n", {'C', 20, "Customer name"}},
        {"N8 Amount\n", {'N', 8, "Amount"}},
        {"b4 Filler\n", {'B', 4, "Filler"}},
        {"S3\n", {'S', 3, ""}},
        {"C 12 City\n", {'C', 12, "City"}},
        {"C \t 7\tTabbed name \t\n", {'C', 7, "Tabbed name"}},
        {"B\n", {'B', 0, ""}},
        {"N08 Leading zero\n", {'N', 8, "Leading zero"}},
        {"C 5Name\n", {'C', 5, "Name"}},
        {"C  City only\n", {'C', 0, "City only"}},
        {"n12", {'N', 12, ""}},
        {"C3  Two  blanks inside  \n", {'C', 3, "Two  blanks inside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StepResult result = read(c.line);
        EXPECT_EQ(result.status, -1) << result.console;
        EXPECT_EQ(table(), std::vector<Field>{c.expected});
    }
}

TEST_F(InstructionFileTest, CommentLinesDescribeNoField) {
    const std::vector<Field> two = {{'C', 6, "NAME"}, {'N', 8, "AMOUNT"}};
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Field> fields;
    };
    // The line buffer takes 1024 bytes at a time. Of the comment with 1500 X's the first piece is
    // the * and 1023 X's; were the next piece read as a line of its own, its X would be a bad
    // field type. The # with 1023 x's fills the buffer exactly, so only its line end is left for
    // the next piece, and N8 must still be read.
    const Case cases[] = {
        {"* and # first", "* the customer file\r\nC6 NAME\r\n# amounts\r\nN8 AMOUNT\r\n", two},
        {"a comment that looks like a field", "*C5 Old code\n#N3\nC6 NAME\nN8 AMOUNT\n", two},
        {"an empty comment, and one without a line end", "*\n#\nC6 NAME\nN8 AMOUNT\n#", two},
        {"after CR line ends", "C6 NAME\r* between\rN8 AMOUNT\r", two},
        {"a comment longer than the line buffer is passed over whole",
         "C6 NAME\n*" + std::string(1500, 'X') + "N5 not a field\nN8 AMOUNT\n", two},
        {"a long comment ending exactly at the buffer",
         "C6 NAME\n#" + std::string(1023, 'x') + "\nN8 AMOUNT\n", two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepResult result = read(c.bytes);
        EXPECT_EQ(result.status, -1) << result.place;
        EXPECT_EQ(table(), c.fields);
    }
}

TEST_F(InstructionFileTest, CommentsKeepThePlacesOfLaterFaults) {
    StepResult result = read("* layout\n#\nC6 NAME\n*" + std::string(2000, '-') + "\nX5 Code\n");
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.place, "layout.txt:5:1: bad field type 'X' (one of C, N, Z, B, S, D)");
    // Only the first character makes a comment.
    result = read("C6 NAME\n *\n");
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.place, "layout.txt:2:1: bad field type ' ' (one of C, N, Z, B, S, D)");
}

TEST_F(InstructionFileTest, ABadFieldTypeNamesEveryLetterTheLayoutTakes) {
    // D is a letter of every layout; P, I, U and F only of records without line ends.
    StepResult result = read("D8.YYYYMMDD Since\nQ5 Code\n");
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.place, "layout.txt:2:1: bad field type 'Q' (one of C, N, Z, B, S, D)");
    result = read("P5.2 Amount\nQ5 Code\n", LayoutLimits::records());
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.place,
              "layout.txt:2:1: bad field type 'Q' (one of C, N, Z, B, S, D, P, I, U, F)");
}

TEST_F(InstructionFileTest, GivesTheTotalLengthAndPrintsNothing) {
    StepResult result = read("C6 NAME\r\n\r\nS2 GAP\r\nN8 AMOUNT\r\n");
    EXPECT_EQ(result.status, -1);
    // 6 + 2 + 8; the blank line adds nothing.
    EXPECT_EQ(total, 16);
    EXPECT_EQ(result.console, "");
}

TEST_F(InstructionFileTest, EmptyFileHasNoFields) {
    // No bytes end the read at once, while bare line ends arrive as blank lines and are skipped.
    // Both must return a total of 0, not fail.
    for (const char* bytes : {"", "\r\n\n\r\n"}) {
        StepResult result = read(bytes);
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(fields->count, 0);
        EXPECT_EQ(total, 0);
        EXPECT_EQ(result.console, "");
    }
}

TEST_F(InstructionFileTest, BadLines) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string detail;  // the line; a bad type shows its first character
    };
    // The detail is the line as the reader stores it: CR LF has become one LF, and the type letter
    // is already in upper case when the fault is told.
    const Case cases[] = {
        {"unknown type", "C5 A\nX5 Code\n", 4, "X5 Code\n"},
        {"wrong lower-case type shown upper", "q5 Code\n", 4, "Q5 Code\n"},
        {"blank first", " C5 Code\n", 4, " C5 Code\n"},
        {"tab first", "\tC5\n", 4, "\tC5\n"},
        {"letters after the digits", "C5Name\r\n", 5, "C5Name\n"},
        {"minus after a blank", "C -5 Name\n", 5, "C -5 Name\n"},
        {"minus in column 2", "C-5\n", 5, "C-5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepResult result = read(c.bytes);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_EQ(result.console, kReading) << "nothing after the first line";
    }
}

std::string lines_of(int count, const std::string& line) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += line;
    return bytes;
}

TEST_F(InstructionFileTest, EveryKindOfLineEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Field> fields;
    };
    const std::vector<Field> three = {{'C', 6, "A"}, {'S', 1, "f"}, {'C', 22, "B"}};
    // A Ctrl-Z ends its line unstored. At the start of a line nothing is stored, which the reader
    // takes for the end of the input; inside a line the bytes after it form the next line. The
    // literal is split after \x1a because the C and 1 that follow would be read as more hex
    // digits.
    const Case cases[] = {
        {"CR LF", "C6 A\r\nS1 f\r\nC22 B\r\n", three},
        {"LF", "C6 A\nS1 f\nC22 B\n", three},
        {"CR alone", "C6 A\rS1 f\rC22 B\r", three},
        {"all three mixed", "C6 A\rS1 f\nC22 B\r\n", three},
        {"CR alone, the last line without one", "C6 A\rS1 f\rC22 B", three},
        {"blank lines of CRs", "\r\rC6 A\r\r\nS1 f\r\n\rC22 B\r", three},
        {"a CR inside a name ends its line",
         "C6 A\rS1 f\rC22 B\rN3\n",
         {three[0], three[1], three[2], {'N', 3, ""}}},
        {"Ctrl-Z at the start of a line ends the input",
         "C6 A\rS1 f\rC22 B\r\x1a"
         "C1 X\r",
         three},
        {"Ctrl-Z inside a line ends the line", "C6 A\x1aS1 f\rC22 B\r", three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepResult result = read(c.bytes);
        EXPECT_EQ(result.status, -1) << result.console;
        EXPECT_EQ(table(), c.fields);
    }
}

TEST_F(InstructionFileTest, FaultsAreToldWithTheirPlace) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string place;
    };
    const std::string at = "layout.txt:";
    const Case cases[] = {
        {"a blank first", "C6 A\r\nN8 B\r\n \r\n", 4,
         at + "3:1: bad field type ' ' (one of C, N, Z, B, S, D)"},
        {"a tab first, shown visibly", "\tC5\n", 4,
         at + "1:1: bad field type '^I' (one of C, N, Z, B, S, D)"},
        {"a wrong lower-case letter as typed", "\n\nx5 Code\n", 4,
         at + "3:1: bad field type 'x' (one of C, N, Z, B, S, D)"},
        {"after CR line ends", "C6 A\rX1 B\r", 4,
         at + "2:1: bad field type 'X' (one of C, N, Z, B, S, D)"},
        {"a letter for a length", "C1\nC2\nC3\nC4\nC5\nC6\nCx5 Name\n", 5,
         at + "7:2: bad field length 'x5'"},
        {"letters after the digits", "C5Name\r\n", 5, at + "1:2: bad field length '5Name'"},
        {"a minus after a blank", "C -5 Name\n", 5, at + "1:3: bad field length '-5'"},
        {"a control byte inside", "C5\x1b[1m Name\n", 5, at + "1:2: bad field length '5^[[1m'"},
        {"too long a total", "C1000 A\nC 20 B\nN 7 C\nN9000\n", 6,
         at + "3:3: the field lengths add up to 1027 here, past the maximum of 1025 characters"},
        {"one length too long", "C5\r\nC65537 Big\r\n", 6,
         at + "2:2: the field lengths add up to 65542 here, past the maximum of 1025 characters"},
        {"too many fields, blank lines between", lines_of(101, "C1 F\r\n\r\n"), 7,
         at + "201:1: field 101 is past the maximum of 100 fields"},
        {"too many and too long: 7 wins", lines_of(101, "C20\n"), 7,
         at + "101:1: field 101 is past the maximum of 100 fields"},
        {"a piece of a long line", "C1" + std::string(1022, ' ') + "X5 tail\n", 4,
         at + "1:1025: bad field type 'X' (one of C, N, Z, B, S, D)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepResult result = read(c.bytes);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.place, c.place);
        EXPECT_EQ(result.console, kReading) << "the console as ever";
    }
}

TEST_F(InstructionFileTest, LimitsOfTheTable) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string detail;
    };
    // For fatal 7 the detail is the number of fields held, 100, not the number of the refused one.
    // For fatal 6 it is the sum of all lengths read, 3 * 30000 + 1 = 90001, with each length kept
    // at 999999999 at most.
    const Case cases[] = {
        {"100 fields", lines_of(100, "C1 F\r\n\r\n"), -1, ""},
        {"101 fields", lines_of(101, "C1 F\r\n"), 7, "100"},
        {"total of 1025", "C1000\nC25\n", -1, ""},
        {"total of 1026", "C1000\nN26\n", 6, "1026"},
        {"too many and too long: 7 wins", lines_of(101, "C20\n"), 7, "100"},
        {"a length beyond 16 bits does not wrap", "C65537 Wraps to 1\n", 6, "65537"},
        {"a total beyond 16 bits does not wrap", lines_of(3, "C30000\n") + "C1\n", 6, "90001"},
        {"a length beyond 64 bits does not wrap", "C99999999999999999999999\n", 6, "999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepResult result = read(c.bytes);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.detail, c.detail);
        if (c.status != -1) {
            EXPECT_EQ(result.console, kReading);
        }
    }
}

TEST_F(InstructionFileTest, LongLinesArriveInPieces) {
    // 1,030 characters: the first 1,024 are one line, the rest another.
    std::string line = "C1" + std::string(1022, ' ') + "N5 tail\n";
    StepResult result = read(line);
    EXPECT_EQ(result.status, -1) << result.console;
    // Unlike a comment, a long field line is not passed over whole: the second piece is a field of
    // its own. The blanks that fill the first piece are trimmed away, leaving an empty name.
    EXPECT_EQ(table(), (std::vector<Field>{{'C', 1, ""}, {'N', 5, "tail"}}));
}

TEST_F(InstructionFileTest, DecimalsAndZonedFields) {
    struct Case {
        const char* line;
        int status;  // -1: taken
        char type;
        int length;
        int decimals;
        std::string name;
    };
    // The width includes the decimals, so N9.9 is taken and N1.2 refused. Decimals are one digit
    // followed by white space or the end, and only when the width directly follows the letter: in
    // "N 11.2" the number stops at the point and ".2" begins the name. -1 means none were written,
    // which differs from the 0 of n8.0.
    const Case cases[] = {
        {"N11.2 Gross pay\r\n", -1, 'N', 11, 2, "Gross pay"},
        {"n8.0\n", -1, 'N', 8, 0, ""},
        {"N9.9 All decimals\n", -1, 'N', 9, 9, "All decimals"},
        {"Z9.2 Net\n", -1, 'Z', 9, 2, "Net"},
        {"z7 Units\n", -1, 'Z', 7, -1, "Units"},
        {"N8 Amount\n", -1, 'N', 8, -1, "Amount"},
        {"N 11.2 Blank first\n", -1, 'N', 11, -1, ".2 Blank first"},
        {"N1.2 More decimals than digits\n", 5, 0, 0, 0, ""},
        {"N11.10 Two digits\n", 5, 0, 0, 0, ""},
        {"N11. No digit\n", 5, 0, 0, 0, ""},
        {"N11.2x\n", 5, 0, 0, 0, ""},
        {"N.2 No width\n", 5, 0, 0, 0, ""},
        {"N11.2.1\n", 5, 0, 0, 0, ""},
        {"C11.2 Text\n", 5, 0, 0, 0, ""},
        {"S4.1\n", 5, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StepResult result = read(c.line);
        EXPECT_EQ(result.status, c.status);
        if (c.status != -1) {
            // Cuts the row's LF and puts it back, so the whole line is expected. That fits rows
            // ending in a bare LF with an upper-case letter; the other columns of a refused row
            // are not looked at.
            EXPECT_EQ(result.detail, std::string(c.line).substr(0, strlen(c.line) - 1) + "\n");
            continue;
        }
        // Must stop the test on a mismatch, because fields[0] is not a made entry while count is
        // 0.
        ASSERT_EQ(fields->count, 1);
        const FieldSpec& field = fields->fields[0];
        EXPECT_EQ(field.type, c.type);
        EXPECT_EQ(field.length, c.length);
        EXPECT_EQ(field.decimals, c.decimals);
        EXPECT_EQ(std::string(field.name), c.name);
    }
}

}  // namespace
