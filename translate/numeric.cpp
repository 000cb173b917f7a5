#include "translate/numeric.h"

#include <cstdint>
#include <cstring>

#include "kernels/number_grammar.h"
#include "textio/fatal.h"
#include "textio/number_form.h"
#include "textio/text_ops.h"
#include "translate/field_text.h"

size_t clean_number(const char* source, size_t length, char* destination) {
    // The field is copied first, to a buffer with the margin that the trimming reads, and
    // cleaned aside: the cleaning stores a byte past the text and keeps room for a minus sign,
    // and destination holds only what the cleaned text takes.
    char field[MAX_LINE_LENGTH + BUFFER_MARGIN];
    char cleaned[MAX_LINE_LENGTH + 2];
    if (length > MAX_LINE_LENGTH) length = MAX_LINE_LENGTH;
    memcpy(field, source, length);
    memset(field + length, 0, BUFFER_MARGIN);
    char* start;
    bool fraction;
    size_t n = clean_number_field(field, length, cleaned, &start, &fraction);
    memcpy(destination, start, n + 1);
    return n;
}

double fraction_value(const char* text, size_t length) {
    const char* p = text;
    const char* end = text + length;
    int64_t whole = scan_integer(&p, end);
    if (p < end && *p == '/') {
        ++p;
        int64_t denominator = scan_integer(&p, end);
        if (denominator == 0) return 0.0;
        double value = static_cast<double>(whole) / static_cast<double>(denominator);
        return value == 0 ? 0.0 : value;
    }
    if (p < end) ++p;
    int64_t numerator = scan_integer(&p, end);
    if (p < end) ++p;
    int64_t denominator = scan_integer(&p, end);
    if (denominator == 0) return 0.0;
    double part = static_cast<double>(numerator) / static_cast<double>(denominator);
    double value = length > 0 && text[0] == '-' ? static_cast<double>(whole) - part
                                                : static_cast<double>(whole) + part;
    return value == 0 ? 0.0 : value;
}

__attribute__((noinline, cold)) char* put_fully_checked_number(char* out, const char* text,
                                                               size_t length,
                                                               bool* needs_full_test) {
    if (!kernels().number_is_clean(text, length)) *needs_full_test = true;
    return put_cleaned_number(out, text, length);
}

char* put_checked_number(char* out, const char* text, size_t length, bool* needs_full_test) {
    unsigned needs = 0;
    bool tested = false;
    char* end = kernels().put_checked_number(out, text, length, &needs, &tested);
    if (end == nullptr) {
        if (!tested && !kernels().number_is_clean(text, length)) needs = 1;
        end = put_cleaned_number(out, text, length);
    }
    if (needs != 0) *needs_full_test = true;
    return end;
}

namespace {

// The usual fraction, of parts of up to five digits and a value whose size is from 1 to below
// 1,000, written from its exact value in integers: the text that format_number gives for the
// value that fraction_value computes. The double's errors there (the division, the addition,
// the scaling and the digits' own steps) stay below a millionth of the last decimal written,
// so the decimals are those of the exact value, rounded half up, wherever that value is more
// than a ten-thousandth of the last decimal away from a half: the digits of the double are
// then rounded to the same text. Any other fraction (an exact half, a value below 1 or from
// 1,000 up, bigger parts) gives nullptr, for the number form.
char* put_fraction_exactly(char* out, const char* text, size_t length) {
    constexpr int64_t PART_LIMIT = 32767;
    constexpr int64_t VALUE_LIMIT = 1000;
    constexpr int64_t SCALE = 1000000;  // six decimals
    const char* p = text;
    const char* end = text + length;
    int64_t whole = scan_integer(&p, end);
    int64_t numerator = 0;
    bool mixed = !(p < end && *p == '/');
    if (mixed && p < end) ++p;
    if (mixed) numerator = scan_integer(&p, end);
    if (p < end) ++p;
    int64_t denominator = scan_integer(&p, end);
    if (whole < -PART_LIMIT || whole > PART_LIMIT || numerator < -PART_LIMIT ||
        numerator > PART_LIMIT || denominator < -PART_LIMIT || denominator > PART_LIMIT) {
        return nullptr;
    }
    if (denominator == 0) {
        *out = '0';
        return out + 1;
    }
    // The value is top / denominator; a mixed number's minus sign in front applies to all of it.
    int64_t top = whole;
    if (mixed) {
        bool negative = length > 0 && text[0] == '-';
        top = whole * denominator + (negative ? -numerator : numerator);
    }
    if (denominator < 0) {
        top = -top;
        denominator = -denominator;
    }
    if (top == 0) {
        *out = '0';
        return out + 1;
    }
    bool negative = top < 0;
    int64_t size = negative ? -top : top;
    if (size < denominator || size >= VALUE_LIMIT * denominator) return nullptr;
    int64_t scaled = size * SCALE;
    int64_t digits = scaled / denominator;
    int64_t rest = scaled % denominator;
    *out = '-';
    out += negative;
    if (size % denominator == 0) {
        // A whole value is written without a point.
        char number[NUMBER_TO_TEXT_SIZE];
        const char* whole_text = number_to_text(size / denominator, number);
        size_t n = strlen(whole_text);
        memcpy(out, whole_text, n);
        return out + n;
    }
    // How far the value lies from a half of the last decimal, in units of half a denominator.
    int64_t from_half = 2 * rest - denominator;
    if (from_half == 0 || (from_half < 0 ? -from_half : from_half) * 10000 < 2 * denominator) {
        return nullptr;
    }
    digits += from_half > 0;
    int64_t integer = digits / SCALE;
    int64_t decimals = digits % SCALE;
    char number[NUMBER_TO_TEXT_SIZE];
    const char* integer_text = number_to_text(integer, number);
    size_t n = strlen(integer_text);
    memcpy(out, integer_text, n);
    out += n;
    *out++ = '.';
    for (int64_t place = SCALE / 10; place > 0; place /= 10) {
        *out++ = static_cast<char>('0' + decimals / place % 10);
    }
    return out;
}

}  // namespace

char* put_cleaned_number(char* out, const char* text, size_t length) {
    char* cleaned;
    bool fraction;
    char buffer[MAX_LINE_LENGTH + 2 + BUFFER_MARGIN];  // copied sixteen bytes at a time
    size_t n = clean_number_field(text, length, buffer, &cleaned, &fraction);
    if (fraction) {
        if (char* end = put_fraction_exactly(out, cleaned, n)) return end;
        n = format_number(fraction_value(cleaned, n), 6, out);
    } else {
        copy_in_chunks(out, cleaned, n);
    }
    return out + n;
}
