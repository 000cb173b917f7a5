/*
 * Tests the number formatter at three depths: the finished text, the digits and exponent behind
 * it, and the rounding step alone. Texts and carries are held against fixed answers, while the
 * digit maker is also compared with a slow reference that subtracts ones. That reference rounds
 * with round_digits itself, so rounding is pinned down by the fixed cases rather than by the
 * comparison.
 */
#include "textio/number_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

std::string form(double value) {
    char text[NUMBER_TEXT_SIZE];
    size_t n = format_number(value, 6, text);
    // The returned length leaves out the ending NUL.
    EXPECT_EQ(n, std::string(text).size());
    return text;
}

TEST(FormatNumber, Texts) {
    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    // Whole values below 10^12 come without decimals, other values from 1 up with six, and values
    // below 1 or from 10^12 up with an exponent. The form is chosen before the rounding to six
    // decimals: 0.99999995 gives 1.000000E0, not 1.000000. The largest value below 1 becomes a
    // plain 1, because keeping fifteen digits already carries it up to 1.
    const Case cases[] = {
        {"0", 0.0, "0"},
        {"-0", -0.0, "0"},
        {"2", 2.0, "2"},
        {"7", 7.0, "7"},
        {"100", 100.0, "100"},
        {"32767", 32767.0, "32767"},
        {"1,000,000", 1000000.0, "1000000"},
        {"999,999,999,999", 999999999999.0, "999999999999"},
        {"2.5", 2.5, "2.500000"},
        {"-2.5", -2.5, "-2.500000"},
        {"15.5", 15.5, "15.500000"},
        {"12345.625", 12345.625, "12345.625000"},
        {"100/3", 100.0 / 3, "33.333333"},
        {"22/7", 22.0 / 7, "3.142857"},
        {"5/3", 5.0 / 3, "1.666667"},
        {"0.5", 0.5, "5.000000E-1"},
        {"-0.75", -0.75, "-7.500000E-1"},
        {"0.125", 0.125, "1.250000E-1"},
        {"0.1", 0.1, "1.000000E-1"},
        {"1/3", 1.0 / 3, "3.333333E-1"},
        {"2/3", 2.0 / 3, "6.666667E-1"},
        {"1/2048", 1.0 / 2048, "4.882813E-4"},
        {"1/32767", 1.0 / 32767, "3.051851E-5"},
        {"32766/32767", 32766.0 / 32767, "9.999695E-1"},
        {"10^12", 1e12, "1.000000E12"},
        {"9.9999999", 9.9999999, "10.000000"},
        {"0.99999995", 0.99999995, "1.000000E0"},
        {"largest below 1", 0.9999999999999999, "1"},
        {"-3.5", -3.5, "-3.500000"},
        {"-15.5", -15.5, "-15.500000"},
        {"1e-7", 1e-7, "1.000000E-7"},
        {"3.5e20", 3.5e20, "3.500000E20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form(c.value), c.text);
    }
}

TEST(GenerateDigits, ScalesAndCounts) {
    DecimalDigits decimal_digits;
    // This is 1/2048: four multiplications by 10 give 4.8828125, hence the exponent -4, and the
    // digits stop after eight because nothing is left.
    generate_digits(decimal_digits, 0.00048828125);
    EXPECT_EQ(std::string(decimal_digits.digits, decimal_digits.count), "48828125");
    EXPECT_EQ(decimal_digits.exponent, -4);
    generate_digits(decimal_digits, 1.0 / 3);
    EXPECT_EQ(decimal_digits.count, 15) << "16 digits are made, 15 kept";
    EXPECT_EQ(decimal_digits.exponent, -1);
}

TEST(GenerateDigits, EachDigitAsByTakingAwayOnes) {
    // The digits are defined by scaling the value to [1, 10), then taking 1 away while it is
    // at least 1, up to nine times, and multiplying the rest by 10: each digit must be the one
    // that gives, the sixteenth rounding the fifteenth.
    auto by_ones = [](double v) {
        DecimalDigits d{{}, 0, 0};
        while (v >= 1000000.0) {
            v *= 0.000001;
            d.exponent += 6;
        }
        while (v >= 10.0) {
            v *= 0.1;
            d.exponent += 1;
        }
        // A value that was scaled down never goes through the scaling up as well, even if rounding
        // in the products left it just under 1.
        if (d.exponent == 0) {
            while (v <= 0.000001) {
                v *= 1000000.0;
                d.exponent -= 6;
            }
            while (v < 1.0) {
                v *= 10.0;
                d.exponent -= 1;
            }
        }
        for (;;) {
            char digit = '0';
            while (v >= 1.0 && digit < '9') {
                v -= 1.0;
                ++digit;
            }
            d.digits[d.count++] = digit;
            // Index 14 is the fifteenth digit, and the sixteenth exists only to round it. A carry
            // through nines can shorten the count to 1, so the count is cut only when it is still
            // above 15.
            if (d.count == 16) {
                round_digits(d, 14);
                if (d.count > 15) d.count = 15;
                return d;
            }
            if (v == 0) return d;
            v *= 10.0;
        }
    };
    std::mt19937_64 random(7);
    // The powers run from 10^-20 to 10^20, which uses the steps of six and of one in both
    // directions. The 1 added to the numerator matters: zero would keep the scaling up in an
    // endless loop.
    for (int i = 0; i < 20000; ++i) {
        // Values of every size, most with endless decimals.
        double value = static_cast<double>(random() % 100000000 + 1) /
                       static_cast<double>(random() % 100000 + 1) * std::pow(10.0, i % 41 - 20);
        DecimalDigits d;
        generate_digits(d, value);
        DecimalDigits expected = by_ones(value);
        ASSERT_EQ(std::string(d.digits, d.count), std::string(expected.digits, expected.count))
            << value;
        ASSERT_EQ(d.exponent, expected.exponent) << value;
    }
}

TEST(RoundDigits, CarriesIntoANewFirstDigit) {
    // 999.5 rounded after its third digit: the 5 carries through all three nines, leaving a single
    // 1 with the exponent raised from 2 to 3.
    DecimalDigits decimal_digits = {{'9', '9', '9', '5'}, 4, 2};
    round_digits(decimal_digits, 2);
    EXPECT_EQ(decimal_digits.count, 1);
    EXPECT_EQ(decimal_digits.digits[0], '1');
    EXPECT_EQ(decimal_digits.exponent, 3);

    decimal_digits = {{'1', '2', '4', '9'}, 4, 0};
    round_digits(decimal_digits, 1);
    EXPECT_EQ(std::string(decimal_digits.digits, 4), "1249") << "below 5 changes nothing";
    round_digits(decimal_digits, 3);
    EXPECT_EQ(std::string(decimal_digits.digits, 4), "1249") << "no digit after the last";
    round_digits(decimal_digits, 2);
    // The 9 rounds the 4 up to 5 but stays in the array behind it, which shows because four
    // characters are read whatever the count is.
    EXPECT_EQ(std::string(decimal_digits.digits, 4), "1259");
}

}  // namespace
