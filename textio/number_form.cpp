#include "textio/number_form.h"

#include <cmath>
#include <cstring>

namespace {

// Adds 1 to the digit of index i and carries to the left. A carry out of the first digit
// leaves the single digit 1, one place higher.
void increment_digit(DecimalDigits& d, int i) {
    for (; i >= 0; --i) {
        if (d.digits[i] != '9') {
            ++d.digits[i];
            return;
        }
        d.digits[i] = '0';
    }
    d.digits[0] = '1';
    d.count = 1;
    ++d.exponent;
}

}  // namespace

void round_digits(DecimalDigits& d, int i) {
    if (i < 0 || i + 1 >= d.count) return;
    if (d.digits[i + 1] < '5') return;
    increment_digit(d, i);
}

void generate_digits(DecimalDigits& d, double v) {
    d.exponent = 0;
    d.count = 0;
    if (v == 0) {
        d.digits[0] = '0';
        d.count = 1;
        return;
    }
    while (v >= 1000000.0) {
        v *= 0.000001;
        d.exponent += 6;
    }
    while (v >= 10.0) {
        v *= 0.1;
        d.exponent += 1;
    }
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
        // The digit is the whole part, at most 9: taking it away at once is exact, as taking
        // 1 away that many times is.
        int whole = v >= 9.0 ? 9 : static_cast<int>(v);
        v -= whole;
        d.digits[d.count++] = static_cast<char>('0' + whole);
        if (d.count == 16) {
            round_digits(d, 14);
            if (d.count > 15) d.count = 15;
            return;
        }
        if (v == 0) return;
        v *= 10.0;
    }
}

size_t format_number(double value, int precision, char* out) {
    size_t n = 0;
    if (precision < 0) precision = 0;
    if (precision > 20) precision = 20;
    if (!std::isfinite(value)) {
        // No fraction of 16-bit numbers comes here; the guard keeps the scaling loops finite.
        const char* text = std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
        while (*text != '\0') out[n++] = *text++;
        out[n] = '\0';
        return n;
    }
    if (value < 0) {
        out[n++] = '-';
        value = -value;
    }
    DecimalDigits d;
    generate_digits(d, value);
    auto digit_at = [&d](int index) { return index < d.count ? d.digits[index] : '0'; };

    if (d.exponent >= 0 && d.exponent <= 11) {
        while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
        int decimals = d.count <= d.exponent + 1 ? 0 : precision;
        round_digits(d, d.exponent + decimals);
        for (int index = 0; index <= d.exponent + decimals; ++index) {
            if (index == d.exponent + 1) out[n++] = '.';
            out[n++] = digit_at(index);
        }
    } else {
        round_digits(d, precision);
        out[n++] = d.digits[0];
        if (precision > 0) {
            out[n++] = '.';
            for (int index = 1; index <= precision; ++index) out[n++] = digit_at(index);
        }
        out[n++] = 'E';
        // The exponent: a minus sign when it is negative, no plus sign, no leading zeros.
        n += strlen(number_to_text(d.exponent, out + n));
    }
    out[n] = '\0';
    return n;
}

// The digits of a value, built least significant first and then turned around in place.
size_t unsigned_to_text(unsigned long long value, char* out) {
    size_t n = 0;
    do {
        out[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < n / 2; ++i) {
        char c = out[i];
        out[i] = out[n - 1 - i];
        out[n - 1 - i] = c;
    }
    out[n] = '\0';
    return n;
}

char* number_to_text(int64_t value, char* buffer) {
    // The magnitude is taken unsigned so that the most negative value has one too.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* digits = buffer;
    if (value < 0) *digits++ = '-';
    unsigned_to_text(magnitude, digits);
    return buffer;
}
