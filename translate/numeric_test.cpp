#include "translate/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string cleaned(const std::string& field) {
    char destination[1100];
    size_t n = clean_number(field.data(), field.size(), destination);
    EXPECT_EQ(destination[n], '\0');
    return std::string(destination, n);
}

TEST(CleanNumber, Texts) {
    struct Case {
        std::string field;
        std::string text;
    };
    const Case cases[] = {
        {"        ", "0"},
        {"", "0"},
        {"  1,234.56  ", "1234.56"},
        {"(1,234.56)", "-1234.56"},
        {"1,234.56-", "-1234.56"},
        {"-$1,234.56", "-1234.56"},
        {"+12", "12"},
        {"$5.00CR", "-5.00"},
        {"$5.00cr", "-5.00"},
        {"5.00 CR", "-5.00 "},
        {"CR12", "-12"},
        {"CREDIT", "-EDIT"},
        {"abc", "ABC"},
        {"1 2", "1 2"},
        {"-", "0"},
        {"()", "0"},
        {"CR", "0"},
        {"( 12)", "- 12"},
        {"3-1/2", "-31/2"},
        {"1CRCR", "-1CR"},
        {"C,R5", "-5"},
        {"\t7\t", "7"},
        {"7\n", "7"},
        {std::string("1\0"
                     "2",
                     3),
         std::string("1\0"
                     "2",
                     3)},
        {"\xe9t\xe9", "\xe9T\xe9"},
    };
    for (const Case& c : cases) {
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
        double value = fraction_value(text.c_str());
        EXPECT_EQ(value, c.value);
        EXPECT_FALSE(std::signbit(value) && value == 0) << "a zero is positive";
    }
}

}  // namespace
