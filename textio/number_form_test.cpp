/*
 * Checks the number conversion at three levels: the finished text against a table of cases, the
 * digits and exponent behind it, and the rounding step alone. The digit generator is also compared
 * with a slower reference that subtracts ones. That reference calls the same round_digits, so a
 * rounding error would show only in the other tests.
 */
#include "textio/number_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/number_cases.h"

namespace {

// Also checks that the returned length stops at the end mark.
std::string form(double value) {
    char text[NUMBER_TEXT_SIZE];
    size_t n = format_number(value, 6, text);
    EXPECT_EQ(n, std::string(text).size());
    return text;
}

TEST(FormatNumber, Texts) {
    for (const number_cases::NumberForm& c : number_cases::number_forms) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form(c.value), c.text);
    }
}

TEST(GenerateDigits, ScalesAndCounts) {
    DecimalDigits decimal_digits;
    // Four multiplications by 10 give 4.8828125, hence exponent -4; the digits end once the
    // remainder is exactly 0.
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
        // A value already scaled down is not scaled up again, just as in generate_digits; without
        // this guard the leading digits could differ.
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
            if (d.count == 16) {
                round_digits(d, 14);
                // A carry through all fifteen digits has already set count to 1, which must stay.
                if (d.count > 15) d.count = 15;
                return d;
            }
            if (v == 0) return d;
            v *= 10.0;
        }
    };
    // The fixed seed repeats the same values on every run.
    std::mt19937_64 random(7);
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
    // These digits stand for 999.5, which rounds to 1000: one digit, exponent 3.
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
    // The 9 raises the 4 to 5 but stays in place: without a full carry, count is unchanged and
    // callers must ignore the digits after i.
    round_digits(decimal_digits, 2);
    EXPECT_EQ(std::string(decimal_digits.digits, 4), "1259");
}

}  // namespace
