#include "translate/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/number_cases.h"
#include "textio/number_form.h"
#include "translate/records.h"

namespace {

std::string cleaned(const std::string& field) {
    char destination[1100];
    size_t n = clean_number(field.data(), field.size(), destination);
    EXPECT_EQ(destination[n], '\0');
    return std::string(destination, n);
}

TEST(CleanNumber, Texts) {
    for (const number_cases::CleanedNumber& c : number_cases::cleaned_numbers) {
        SCOPED_TRACE("[" + c.field + "]");
        EXPECT_EQ(cleaned(c.field), c.text);
    }
}

TEST(FractionValue, Values) {
    struct Case {
        std::string field;
        double value;
    };
    const Case cases[] = {
        {"1/2", 0.5},         {"3 1/2", 3.5},    {"-3 1/2", -3.5}, {"(3 1/2)", -3.5},
        {"3 1/2-", -3.5},     {"3 1/2CR", -3.5}, {"( 1/2)", -0.5}, {"6/3", 2.0},
        {"6 2/2", 7.0},       {"5/0", 0.0},      {"5 1/0", 0.0},   {"0/5", 0.0},
        {"3-1/2", -15.5},     {"1.5/2", 3.5},    {"1 / 2", 1.0},   {"1/2/3", 0.5},
        {"100/3", 100.0 / 3}, {"3 1", 0.0},      {"/", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string text = cleaned(c.field);
        double value = fraction_value(text.data(), text.size());
        EXPECT_EQ(value, c.value);
        EXPECT_FALSE(std::signbit(value) && value == 0) << "a zero is positive";
    }
}

// What the record loop writes for an N field: the field's bytes are followed by the margin
// that the writers may read.
std::string written(const std::string& field) {
    std::vector<char> text(field.begin(), field.end());
    text.resize(field.size() + BUFFER_MARGIN, '#');
    char out[1100 + BUFFER_MARGIN];
    char* end = put_numeric_field(out, text.data(), field.size());
    return std::string(out, end);
}

TEST(NumericField, FractionsEndAtTheFieldsLength) {
    struct Case {
        std::string field;
        std::string text;
    };
    const Case cases[] = {
        // NUL is a character of the field like any other, also inside a fraction.
        {std::string("3\0 1/2", 6), "3.500000"},
        {std::string("\0-1/2", 5), "-5.000000E-1"},
        {std::string("1\0/2", 4), "1"},
        {std::string("1/2\0", 4), "5.000000E-1"},
        // The parts are not cut to 16 bits.
        {"40000 1/2", "40000.500000"},
        {"-40000 1/2", "-40000.500000"},
        {"1/40000", "2.500000E-5"},
        {"70000/2", "35000"},
        {"3 65537/131072", "3.500008"},
        // Beyond 64 bits a part stays at 2^63 - 1.
        {"9223372036854775807/1", "9.223372E18"},
        {"99999999999999999999999/1", "9.223372E18"},
        {"-99999999999999999999999 1/2", "-9.223372E18"},
        {"1/99999999999999999999999", "1.084202E-19"},
        {"1 99999999999999999999999/99999999999999999999999", "2"},
        // A slash as the field's last character: the missing denominator counts as 0.
        {"12 /", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.field + "]");
        EXPECT_EQ(written(c.field), c.text);
    }
}

// The usual fractions are written from their exact value in integers; the text must be that
// of the number form for the double that fraction_value computes, digit for digit.
TEST(NumericField, FractionsAsTheNumberFormOfTheirDouble) {
    auto expected = [](const std::string& field) {
        std::string text = cleaned(field);
        char out[NUMBER_TEXT_SIZE];
        size_t n = format_number(fraction_value(text.data(), text.size()), 6, out);
        return std::string(out, n);
    };
    auto check = [&](const std::string& field) {
        std::string mine = written(field);
        if (mine != expected(field)) ADD_FAILURE() << "[" + field + "]: " << mine;
    };
    // Halves of the last decimal, with and without a 5 in the denominator, values near 1 and
    // 1,000 and near whole numbers, signs in every place.
    for (const char* field :
         {"1 1/128",         "1 1/640",   "-1 1/640",       "3 1/3200",    "999 1/2",
          "999 32766/32767", "1/1",       "-1/1",           "999/1",       "1000/1",
          "1 1/2000000",     "2/3",       "-2/3",           "32767/32767", "32767/3",
          "(12 3/4)",        "45 5/8-",   "12 3/4CR",       "-0 1/2",      "0 0/5",
          "1 -1/2",          "3 1/-2",    "-3/-2",          "7/0",         "32768/3",
          "3 32768/65536",   "1 1/32768", "999 65535/65536"}) {
        check(field);
    }
    // Every simple fraction of small parts, and mixed numbers around them.
    for (int denominator = 1; denominator <= 160; ++denominator) {
        for (int whole = -1700; whole <= 1700; ++whole) {
            check(std::to_string(whole) + "/" + std::to_string(denominator));
        }
        for (int numerator = 0; numerator <= 2 * denominator; ++numerator) {
            check("7 " + std::to_string(numerator) + "/" + std::to_string(denominator));
            check("-999 " + std::to_string(numerator) + "/" + std::to_string(denominator));
        }
    }
    // Big parts, scattered by a fixed sequence.
    uint64_t state = 12345;
    auto next = [&state](int64_t limit) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int64_t>((state >> 33) % static_cast<uint64_t>(2 * limit + 1)) - limit;
    };
    for (int i = 0; i < 200000; ++i) {
        int64_t denominator = next(32767);
        int64_t numerator = next(32767);
        check(std::to_string(next(1000)) + " " + std::to_string(numerator) + "/" +
              std::to_string(denominator));
        check(std::to_string(numerator) + "/" + std::to_string(denominator / 64 + 1));
    }
}

TEST(NumericField, ShortFieldsAsTheFullCleaningDoes) {
    // Fields of up to sixteen bytes of digits, marks and white space take a fast path that
    // the rest do not; what it writes is the cleaned text.
    const std::string fields[] = {
        "4\r\r\r0.3", "1\t2",       "\r-5\r",  " 1\n2 ",           "( 1,234 )", "$ 12.50",
        "-",          "   ",        "1.5-",    "\n\n(\n",          "+-+",       "12345678901234.5",
        "1 2 3",      "\r\r\r\r\r", "(\r1\r)", "0000000000000000", "2\n$1"};
    for (const std::string& field : fields) {
        SCOPED_TRACE("[" + field + "]");
        EXPECT_EQ(written(field), cleaned(field));
    }
    EXPECT_EQ(written("4\r\r\r0.3"), "40.3");
    // The full cleaning of a field as long as a record, kept almost whole: its text is copied
    // out sixteen bytes at a time, from a buffer with room for that.
    std::string longest(1025, 'e');
    EXPECT_EQ(written(longest), std::string(1025, 'E'));
}

TEST(NumericField, EachKernelAsTheFullCleaningDoes) {
    // The program takes one kernel on this processor; each is checked here on its own. A
    // kernel may leave a field to the full cleaning (nullptr), but what it writes is the
    // cleaned text.
    std::vector<const Kernels*> levels;
    for (int level = 0; level < KERNEL_LEVELS; ++level) {
        auto at = static_cast<KernelLevel>(level);
        if (processor_runs(at)) levels.push_back(&kernels_of(at));
    }
    // What a kernel writes for the field, followed by the margin it may read; "none" when it
    // leaves the field to the full cleaning.
    auto put = [](const Kernels* kernel, const std::string& field) -> std::string {
        std::vector<char> text(field.begin(), field.end());
        text.resize(field.size() + BUFFER_MARGIN, '9');
        char out[64] = {};
        char* end = kernel->put_simple_number(out, text.data(), field.size());
        return end == nullptr ? "none" : std::string(out, end);
    };
    const std::string fields[] = {"4\r\r\r0.3",
                                  "1\t2",
                                  "\r-5\r",
                                  " 1\n2 ",
                                  "( 1,234 )",
                                  "$ 12.50",
                                  "-",
                                  "   ",
                                  "1.5-",
                                  "\n\n(\n",
                                  "+-+",
                                  "12345678901234.5",
                                  "1 2 3",
                                  "\r\r\r\r\r",
                                  "(\r1\r)",
                                  "2\n$1",
                                  "  4,537.89",
                                  "-$9,985.00",
                                  "6,970.34CR",
                                  "6,970.34cr",
                                  "  12CR   ",
                                  "12 Cr",
                                  "CR",
                                  "  cR ",
                                  "1CR-",
                                  "1C R",
                                  "1RC",
                                  "C1R",
                                  "1CRCR",
                                  "1CCR",
                                  "$1,2,3,4,5",
                                  "1/2",
                                  "1E5",
                                  std::string("1\0", 2),
                                  "\x80"
                                  "1",
                                  "12345678901234567"};
    for (const Kernels* kernel : levels) {
        for (const std::string& field : fields) {
            SCOPED_TRACE(std::string(kernel->name) + " [" + field + "]");
            std::string text = put(kernel, field);
            if (text != "none") {
                EXPECT_EQ(text, cleaned(field));
            }
        }
        // The usual amounts take the fast path.
        for (const char* usual : {"  4,537.89", "(1,234.56)", "   -42", "$320.75", "7,097.27-"}) {
            EXPECT_NE(put(kernel, usual), "none") << kernel->name << " [" << usual << "]";
        }
    }
    // A credit mark at the end of the text does too, with SSSE3.
    if (processor_runs(KernelLevel::ssse3)) {
        EXPECT_EQ(put(&kernels_of(KernelLevel::ssse3), "6,970.34CR  "), "-6970.34");
    }
}

TEST(CleanNumber, WritesNoMoreThanLengthPlusOne) {
    const std::string fields[] = {"", "1", "12", "-1", "(1)", "1CR", "  ", "abc", "$", "1/2"};
    for (const std::string& field : fields) {
        SCOPED_TRACE("[" + field + "]");
        size_t room = field.size() + 1 < 2 ? 2 : field.size() + 1;
        std::string destination(room + 8, '#');
        clean_number(field.data(), field.size(), destination.data());
        EXPECT_EQ(destination.substr(room), std::string(8, '#'));
    }
}

}  // namespace

TEST(NumericField, TheCheckedKernelWritesTheSameAndSendsWhatIsNoNumberToTheFullTest) {
    // What put_checked_number writes, and whether the field needs the full test.
    auto put = [](const std::string& field, bool* needs_full_test) {
        std::vector<char> text(field.begin(), field.end());
        text.resize(field.size() + BUFFER_MARGIN, '9');
        char out[64] = {};
        return std::string(out,
                           put_checked_number(out, text.data(), field.size(), needs_full_test));
    };
    struct Case {
        const char* field;
        bool sure;
    };
    const Case cases[] = {
        {"  4,537.89", true},  {"(1,234.56)", true},
        {"   -42", true},      {"$320.75", true},
        {"7,097.27-", true},   {"-$9,985.00", true},
        {"1,394.78CR", true},  {"+7792.45", true},
        {"  12cr  ", true},    {"      ", true},
        {"-1 1/8", true},      {"12 3/4", true},
        {"1 2 3", false},      {"12-3", false},
        {"1+2", false},        {"1(2", false},
        {"1$2", false},        {"N/A", false},
        {"1.2.3", false},      {"12,50", false},
        {"  1,234,56", false}, {"1\t2", false},
        {"\r5", false},        {"CR", true},
        {".", false},          {"12C R", false},
        {"CREDIT", false},     {"12345678901234567", false},
        {"12,34,", false},     {"1.5-.", false},
        {"(45 5/8)", true},    {"  0/05", true},
        {"1/0", false},        {"1 2 3/4", false},
        {"3/4 5", false},      {"1/2/3", false},
        {"1 /2", false},       {"1.5/2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.field + "]");
        bool needs_full_test = false;
        std::string text = put(c.field, &needs_full_test);
        std::vector<char> plain(c.field, c.field + strlen(c.field));
        plain.resize(plain.size() + BUFFER_MARGIN, '9');
        char out[64] = {};
        EXPECT_EQ(text, std::string(out, put_numeric_field(out, plain.data(), strlen(c.field))));
        EXPECT_EQ(!needs_full_test, c.sure);
    }
}
