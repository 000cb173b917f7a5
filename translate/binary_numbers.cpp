#include "translate/binary_numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "translate/numeric_form.h"

namespace {

// Puts the sign and the k digits with the last d of them as decimals, leading zeros dropped
// but one before the point; no sign for a value of zero unless signed_zero says so (a zoned
// field keeps it, as the zoned fields of lines do).
char* put_digits(char* out, bool negative, const char* digits, size_t k, int decimals,
                 bool signed_zero = false) {
    bool zero = true;
    for (size_t i = 0; i < k; ++i) zero = zero && digits[i] == '0';
    return put_with_decimals(out, negative && (!zero || signed_zero), digits, k,
                             decimals < 0 ? 0 : static_cast<size_t>(decimals));
}

uint64_t read_unsigned(const unsigned char* bytes, size_t length, bool little) {
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        value = value << 8 | bytes[little ? length - 1 - i : i];
    }
    return value;
}

// The shortest decimal that reads back as the same double: C's %g with the fewest significant
// digits that do (17 always do), and an integer part below 10^17 written whole (100, not
// 1e+02).
char* put_double(char* out, double value) {
    if (value == 0) value = 0;  // -0 is written 0
    int n = 0;
    int digits = 1;
    for (; digits <= 17; ++digits) {
        n = snprintf(out, BINARY_NUMBER_SIZE, "%.*g", digits, value);
        if (strtod(out, nullptr) == value) break;
    }
    double magnitude = std::fabs(value);
    if (magnitude >= 1 && magnitude < 1e17) {
        // The digits of the integer part, counted against the powers of ten (each exact), not
        // by the logarithm: the program needs no mathematics library, whose loading alone
        // takes a third of a megabyte of memory in every run.
        int whole = 1;
        for (double ten = 10; whole < 17 && magnitude >= ten; ten *= 10) ++whole;
        if (whole > digits) n = snprintf(out, BINARY_NUMBER_SIZE, "%.*g", whole, value);
    }
    return out + n;
}

}  // namespace

const char* form_fault_text(FormFault fault) {
    switch (fault) {
        case FormFault::digit:
            return "a digit nibble above 9";
        case FormFault::sign:
            return "a sign nibble that is no sign";
        case FormFault::zone:
            return "a byte that is no zoned digit";
        case FormFault::not_real:
            return "an infinity or NaN";
        case FormFault::date:
            return "not a date";
        case FormFault::none:
            break;
    }
    return "";
}

char* put_packed(char* out, const unsigned char* bytes, size_t length, int decimals,
                 FormFault* fault) {
    char digits[2 * 16];
    size_t k = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned high = bytes[i] >> 4;
        unsigned low = bytes[i] & 15;
        if (high > 9 || (i + 1 < length && low > 9)) {
            *fault = FormFault::digit;
            return nullptr;
        }
        digits[k++] = static_cast<char>('0' + high);
        if (i + 1 < length) digits[k++] = static_cast<char>('0' + low);
    }
    if (length == 0) return put_digits(out, false, "0", 1, decimals);
    unsigned sign = bytes[length - 1] & 15;
    if (sign < 10) {
        *fault = FormFault::sign;
        return nullptr;
    }
    return put_digits(out, sign == 0xD || sign == 0xB, digits, k, decimals);
}

char* put_binary(char* out, const unsigned char* bytes, size_t length, bool is_signed, bool little,
                 int decimals) {
    uint64_t value = read_unsigned(bytes, length, little);
    bool negative = false;
    if (is_signed && length > 0 && length < 8 && (value >> (8 * length - 1)) != 0) {
        value = (uint64_t{1} << (8 * length)) - value;  // the magnitude of a negative number
        negative = true;
    } else if (is_signed && length == 8 && (value >> 63) != 0) {
        value = ~value + 1;
        negative = true;
    }
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return put_digits(out, negative, digits, static_cast<size_t>(result.ptr - digits), decimals);
}

char* put_float(char* out, const unsigned char* bytes, size_t length, bool ieee, bool little,
                FormFault* fault) {
    uint64_t word = read_unsigned(bytes, length, little);
    double value;
    if (ieee) {
        if (length == 4) {
            auto bits = static_cast<uint32_t>(word);
            float single;
            memcpy(&single, &bits, sizeof single);
            value = single;
        } else {
            memcpy(&value, &word, sizeof value);
        }
        if (!std::isfinite(value)) {
            *fault = FormFault::not_real;
            return nullptr;
        }
        return put_double(out, value);
    }
    // IBM hexadecimal: a sign bit, an exponent of 16 in excess 64, and a fraction of 24 or 56
    // bits below the point; the fraction is rounded to a double first.
    size_t bits = 8 * length - 8;
    bool negative = (word >> (8 * length - 1)) != 0;
    int exponent = static_cast<int>((word >> bits) & 0x7F) - 64;
    uint64_t fraction = word & ((uint64_t{1} << bits) - 1);
    // Scaled by the power of two, 2^-312 to 2^228, a double as it stands: exact, as ldexp
    // would be, without the mathematics library.
    int scale = 4 * exponent - static_cast<int>(bits);
    value = static_cast<double>(fraction) *
            std::bit_cast<double>(static_cast<uint64_t>(1023 + scale) << 52);
    return put_double(out, negative ? -value : value);
}

char* put_zoned_nibbles(char* out, const unsigned char* bytes, size_t length, int decimals,
                        FormFault* fault) {
    size_t end = length;
    while (end > 0 && bytes[end - 1] == 0x40) --end;
    size_t first = 0;
    while (first < end && bytes[first] == 0x40) ++first;
    if (first == end) return put_digits(out, false, "0", 1, decimals);
    char digits[1024];
    size_t k = 0;
    for (size_t i = first; i < end && k < sizeof digits; ++i) {
        unsigned zone = bytes[i] >> 4;
        unsigned digit = bytes[i] & 15;
        bool last = i + 1 == end;
        if (digit > 9 || (last ? zone != 0xC && zone != 0xD && zone != 0xF : zone != 0xF)) {
            *fault = FormFault::zone;
            return nullptr;
        }
        digits[k++] = static_cast<char>('0' + digit);
    }
    bool negative = (bytes[end - 1] >> 4) == 0xD;
    return put_digits(out, negative, digits, k, decimals, true);
}
