#include "instructions/instruction_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/fatal.h"
#include "tests/test_support.h"

using test_support::run_step;
using test_support::StepResult;
using test_support::TempDir;

namespace {

struct Field {
    char type;
    int length;
    std::string name;
    bool operator==(const Field&) const = default;
};

class InstructionFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(streams_start());
        reset_run_state();
        strcpy(from_name, "from.txt");
        strcpy(instruction_name, "layout.txt");
    }

    StepResult read(const std::string& bytes) {
        test_support::write_file(dir.file("layout.txt"), bytes);
        instruction_stream = stream_open(dir.file("layout.txt").c_str(), "r");
        StepResult result = run_step([] { read_instructions(); });
        stream_close(instruction_stream);
        instruction_stream = EMPTY_STREAM;
        return result;
    }

    std::vector<Field> table() const {
        std::vector<Field> fields;
        for (int i = 0; i < field_count; ++i) {
            fields.push_back({field_table[i].type, field_table[i].length, field_table[i].name});
        }
        return fields;
    }

    TempDir dir;
};

const std::string kCompletion = "\r\n\rTranslation completed, 0 lines written.\r\n\r";

TEST_F(InstructionFileTest, FieldLines) {
    struct Case {
        const char* line;
        Field expected;
    };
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

TEST_F(InstructionFileTest, ProgressLinesNameTheFromFile) {
    StepResult result = read("C6 NAME\r\n\r\nS2 GAP\r\nN8 AMOUNT\r\n");
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.console,
              "\r\nReading layout.txt for instructions\r\n\t- OK, looking for 3 fields in from.txt"
              "\r\n\t- Total length of fields in from.txt is 16\r\n");
}

TEST_F(InstructionFileTest, EmptyFileHasNoFields) {
    for (const char* bytes : {"", "\r\n\n\r\n"}) {
        StepResult result = read(bytes);
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(field_count, 0);
        EXPECT_NE(result.console.find("looking for 0 fields"), std::string::npos);
        EXPECT_NE(result.console.find("is 0\r\n"), std::string::npos);
    }
}

TEST_F(InstructionFileTest, BadLines) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string message;
    };
    std::string long_line = "C" + std::string(1100, '1');
    const Case cases[] = {
        {"unknown type", "C5 A\nX5 Code\n", 4,
         "Bad field TYPE in instruction-file: X\r\n\r - must be N, B, S or C\r\n\r"},
        {"wrong lower-case type shown upper", "q5 Code\n", 4,
         "Bad field TYPE in instruction-file: Q\r\n\r - must be N, B, S or C\r\n\r"},
        {"blank first", " C5 Code\n", 4,
         "Bad field TYPE in instruction-file:  \r\n\r - must be N, B, S or C\r\n\r"},
        {"tab first", "\tC5\n", 4,
         "Bad field TYPE in instruction-file: \t\r\n\r - must be N, B, S or C\r\n\r"},
        {"letters after the digits", "C5Name\r\n", 5,
         "Bad field LENGTH in instruction-file: C5Name\r\n\r\n\r - must be a number\r\n\r"},
        {"minus after a blank", "C -5 Name\n", 5,
         "Bad field LENGTH in instruction-file: C -5 Name\r\n\r\n\r - must be a number\r\n\r"},
        {"minus in column 2", "C-5\n", 5,
         "Bad field LENGTH in instruction-file: C-5\r\n\r\n\r - must be a number\r\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepResult result = read(c.bytes);
        EXPECT_EQ(result.status, c.status);
        std::string expected =
            "\r\nReading layout.txt for instructions\r\n\r" + c.message + kCompletion;
        EXPECT_EQ(result.console, expected);
    }
}

std::string lines_of(int count, const std::string& line) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += line;
    return bytes;
}

TEST_F(InstructionFileTest, LimitsOfTheTable) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"100 fields", lines_of(100, "C1 F\r\n\r\n"), -1, ""},
        {"101 fields", lines_of(101, "C1 F\r\n"), 7,
         "Too many fields per line: 100\r\n\r - exceeds maximum of 100\r\n\r"},
        {"total of 1025", "C1000\nC25\n", -1, ""},
        {"total of 1026", "C1000\nN26\n", 6,
         "Line length from instruction-file is too big: 1026\r\n\r"
         " - exceeds maximum of 1025 characters.\r\n\r"},
        {"too many and too long: 7 wins", lines_of(101, "C20\n"), 7,
         "Too many fields per line: 100\r\n\r - exceeds maximum of 100\r\n\r"},
        {"a length beyond 16 bits does not wrap", "C65537 Wraps to 1\n", 6,
         "Line length from instruction-file is too big: 65537\r\n\r"
         " - exceeds maximum of 1025 characters.\r\n\r"},
        {"a total beyond 16 bits does not wrap", lines_of(3, "C30000\n") + "C1\n", 6,
         "Line length from instruction-file is too big: 90001\r\n\r"
         " - exceeds maximum of 1025 characters.\r\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepResult result = read(c.bytes);
        EXPECT_EQ(result.status, c.status);
        if (c.status != -1) {
            EXPECT_EQ(result.console,
                      "\r\nReading layout.txt for instructions\r\n\r" + c.message + kCompletion);
        }
    }
}

TEST_F(InstructionFileTest, LongLinesArriveInPieces) {
    // 1,030 characters: the first 1,024 are one line, the rest another.
    std::string line = "C1" + std::string(1022, ' ') + "N5 tail\n";
    StepResult result = read(line);
    EXPECT_EQ(result.status, -1) << result.console;
    EXPECT_EQ(table(), (std::vector<Field>{{'C', 1, ""}, {'N', 5, "tail"}}));
}

}  // namespace
