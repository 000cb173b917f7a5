#include "translate/numeric.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "textio/fatal.h"
#include "textio/number_form.h"
#include "textio/text_ops.h"
#include "translate/check.h"
#include "translate/field_text.h"
#include "translate/number_road.h"

namespace {

// What the cleaning does with each byte, as bits: white space is trimmed at the ends; a kept
// byte stays (upper-cased); a negative mark is dropped and makes the number negative; any other
// byte is dropped. C and slash are kept, and noted so that only texts holding them are
// searched for a credit mark or taken for fractions.
enum : unsigned char { KEEP = 1, WHITE = 2, NEGATIVE = 4, LETTER_C = 8, SLASH = 16 };

struct ByteTables {
    unsigned char action[256];
    unsigned char upper[256];
};

constexpr ByteTables make_byte_tables() {
    ByteTables t{};
    for (int c = 0; c < 256; ++c) {
        t.action[c] = KEEP;
        t.upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    for (int c = 0; c < 256; ++c) {
        if (is_white_space(static_cast<char>(c))) t.action[c] = c == ' ' ? KEEP | WHITE : WHITE;
    }
    for (unsigned char c : {'$', '+', ','}) t.action[c] = 0;
    for (unsigned char c : {'(', ')', '-'}) t.action[c] = NEGATIVE;
    t.action[static_cast<unsigned char>('C')] = KEEP | LETTER_C;
    t.action[static_cast<unsigned char>('c')] = KEEP | LETTER_C;
    t.action[static_cast<unsigned char>('/')] = KEEP | SLASH;
    return t;
}
constexpr ByteTables byte_tables = make_byte_tables();

// Cleans into destination and gives where the cleaned text starts: destination itself when
// it begins with a minus sign or is "0", else one byte further (no text is moved). *fraction
// tells whether the cleaned text holds a slash.
size_t clean_number_at(const char* source, size_t length, char* destination, char** start,
                       bool* fraction) {
    // Trim both ends by index: the field is never changed in place.
    size_t end = trimmed_length(source, length);
    size_t first = first_non_white(source, end);

    // Room is kept for a minus sign in front. Every byte is stored, and only a kept one
    // moves the end on, so that the loop has no branch.
    char* out = destination + 1;
    size_t n = 0;
    unsigned seen = 0;
    for (size_t i = first; i < end; ++i) {
        auto c = static_cast<unsigned char>(source[i]);
        unsigned action = byte_tables.action[c];
        out[n] = static_cast<char>(byte_tables.upper[c]);
        n += action & KEEP;
        seen |= action;
    }
    // The first "CR" after the cleaning is a credit mark.
    if (seen & LETTER_C) {
        for (size_t i = 0; i + 1 < n; ++i) {
            if (out[i] == 'C' && out[i + 1] == 'R') {
                memmove(out + i, out + i + 2, n - i - 2);
                n -= 2;
                seen |= NEGATIVE;
                break;
            }
        }
    }
    *fraction = (seen & SLASH) != 0;
    *start = destination;
    if (n == 0) {
        destination[0] = '0';
        destination[1] = '\0';
        return 1;
    }
    out[n] = '\0';
    if (!(seen & NEGATIVE)) {
        *start = out;
        return n;
    }
    destination[0] = '-';
    return n + 1;
}

}  // namespace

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
    size_t n = clean_number_at(field, length, cleaned, &start, &fraction);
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
                                                               size_t length, bool* doubtful) {
    if (!surely_a_number(text, length)) *doubtful = true;
    return put_cleaned_number(out, text, length);
}

#if defined(__SSE2__)
using namespace number_road;  // the classes, the table and the road itself
namespace {

__m128i bytes_equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

}  // namespace

// The classes are told by comparisons, and the kept bytes copied in runs, sixteen bytes at a
// time (both sides have BUFFER_MARGIN spare bytes): the usual amount is one run, "$1,234.56"
// three.
char* put_simple_number_sse2(char* out, const char* text, size_t length) {
    if (length == 0 || length > 16) return nullptr;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                   _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    __m128i controls = _mm_or_si128(
        _mm_or_si128(bytes_equal(bytes, '\t'), bytes_equal(bytes, '\n')), bytes_equal(bytes, '\r'));
    __m128i white = _mm_or_si128(bytes_equal(bytes, ' '), controls);
    __m128i removed = _mm_or_si128(_mm_or_si128(bytes_equal(bytes, '$'), bytes_equal(bytes, '+')),
                                   bytes_equal(bytes, ','));
    __m128i negative = _mm_or_si128(_mm_or_si128(bytes_equal(bytes, '('), bytes_equal(bytes, ')')),
                                    bytes_equal(bytes, '-'));
    __m128i known = _mm_or_si128(_mm_or_si128(digits, bytes_equal(bytes, '.')),
                                 _mm_or_si128(_mm_or_si128(white, removed), negative));
    unsigned in_field = (1u << length) - 1;
    auto known_bits = static_cast<unsigned>(_mm_movemask_epi8(known));
    if ((known_bits & in_field) != in_field) return nullptr;

    // The trimmed text, then what the cleaning removes from it: tabs, LFs and CRs inside it
    // too, as the full cleaning does.
    unsigned filled = ~static_cast<unsigned>(_mm_movemask_epi8(white)) & in_field;
    if (filled == 0) {
        *out = '0';
        return out + 1;
    }
    unsigned first = static_cast<unsigned>(__builtin_ctz(filled));
    unsigned end = 32u - static_cast<unsigned>(__builtin_clz(filled));
    unsigned window = ((1u << end) - 1) & ~((1u << first) - 1);
    unsigned negative_bits = static_cast<unsigned>(_mm_movemask_epi8(negative)) & window;
    unsigned gone = (static_cast<unsigned>(_mm_movemask_epi8(removed)) |
                     static_cast<unsigned>(_mm_movemask_epi8(controls)) | negative_bits) &
                    window;
    if ((window & ~gone) == 0) {
        *out = '0';  // nothing is left: the negative mark is ignored
        return out + 1;
    }
    *out = '-';
    out += negative_bits != 0;
    unsigned kept = window & ~gone;
    unsigned stops = gone | ~window;
    for (unsigned position = first; position < end;) {
        position += static_cast<unsigned>(__builtin_ctz(kept >> position));
        unsigned rest = stops >> position;
        unsigned run = static_cast<unsigned>(__builtin_ctz(rest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position)));
        out += run;
        position += run;
        if ((kept >> position) == 0) break;
    }
    return out;
}

namespace {

__attribute__((target("ssse3,bmi"))) char* put_checked_number_ssse3(char* out, const char* text,
                                                                    size_t length, bool* doubtful) {
    unsigned doubt = 0;
    char* end = put_number<true>(out, text, length, &doubt);
    if (doubt != 0) *doubtful = true;
    return end;
}

}  // namespace

__attribute__((target("ssse3,bmi"))) char* put_simple_number_ssse3(char* out, const char* text,
                                                                   size_t length) {
    return simple_number_ssse3<false>(out, text, length, nullptr, nullptr);
}

bool has_ssse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("bmi");
}

#endif

#if defined(__SSE2__)
char* (*const put_simple_number)(char*, const char*, size_t) = has_ssse3() ? put_simple_number_ssse3
                                                                           : put_simple_number_sse2;
#else
char* (*const put_simple_number)(char*, const char*, size_t) = nullptr;
#endif

namespace {

char* put_checked_number_anywhere(char* out, const char* text, size_t length, bool* doubtful) {
    if (!surely_a_number(text, length)) *doubtful = true;
    return put_numeric_field(out, text, length);
}

}  // namespace

#if defined(__SSE2__)
char* (*const put_checked_number)(char*, const char*, size_t,
                                  bool*) = has_ssse3() ? put_checked_number_ssse3
                                                       : put_checked_number_anywhere;
#else
char* (*const put_checked_number)(char*, const char*, size_t, bool*) = put_checked_number_anywhere;
#endif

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
    size_t n = clean_number_at(text, length, buffer, &cleaned, &fraction);
    if (fraction) {
        if (char* end = put_fraction_exactly(out, cleaned, n)) return end;
        n = format_number(fraction_value(cleaned, n), 6, out);
    } else {
        copy_in_chunks(out, cleaned, n);
    }
    return out + n;
}
