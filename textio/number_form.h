#pragma once

#include <cstddef>
#include <cstdint>

// The digits of one conversion: the value is d0.d1d2... times 10 to the power exponent.
struct DecimalDigits {
    char digits[16];
    int16_t count;
    int16_t exponent;
};

// Room for any text of format_number with a precision of up to 20.
inline constexpr size_t NUMBER_TEXT_SIZE = 64;

// Fills the digits from a value that is 0 or more. The scaling multiplies by 0.1 and
// 0.000001 and the digits come from repeated subtraction, so that the lowest digits are those
// of the program's own arithmetic.
void generate_digits(DecimalDigits& digits, double value);

// Rounds half up so that the digit of index i is the last significant one.
void round_digits(DecimalDigits& digits, int i);

// The program's general number form: precision P counts decimals after the point, trailing
// zeros stay, values below 1 (but not 0) and from 10^12 up take the exponent form, whose
// exponent has no plus sign and no leading zeros. Writes the text and an end mark into out,
// which holds NUMBER_TEXT_SIZE bytes, and returns its length.
size_t format_number(double value, int precision, char* out);

// The decimal text of a signed integer: a minus sign when it is negative, then the digits
// without leading zeros (zero is the single digit 0), and an end mark. buffer holds at least
// NUMBER_TO_TEXT_SIZE bytes. Returns the buffer.
inline constexpr size_t NUMBER_TO_TEXT_SIZE = 21;
char* number_to_text(int64_t value, char* buffer);

// The decimal digits of an unsigned value and an end mark into out, which holds at least
// NUMBER_TO_TEXT_SIZE bytes; gives their number.
size_t unsigned_to_text(unsigned long long value, char* out);
