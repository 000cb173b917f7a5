#include "translate/numeric.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/fatal.h"
#include "driver/options.h"
#include "instructions/text_ops.h"
#include "translate/records.h"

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
    for (unsigned char c : {'\t', '\n', '\r'}) t.action[c] = WHITE;
    t.action[static_cast<unsigned char>(' ')] = KEEP | WHITE;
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
    size_t end = length_without_trailing_white(source, length);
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
    char* start;
    bool fraction;
    size_t n = clean_number_at(source, length, destination, &start, &fraction);
    if (start != destination) memmove(destination, start, n + 1);
    return n;
}

double fraction_value(const char* text) {
    const char* p = text;
    int16_t whole = scan_integer(&p);
    if (*p == '/') {
        ++p;
        int16_t denominator = scan_integer(&p);
        if (denominator == 0) return 0.0;
        double value = static_cast<double>(whole) / static_cast<double>(denominator);
        return value == 0 ? 0.0 : value;
    }
    if (*p != '\0') ++p;
    int16_t numerator = scan_integer(&p);
    if (*p != '\0') ++p;
    int16_t denominator = scan_integer(&p);
    if (denominator == 0) return 0.0;
    double part = static_cast<double>(numerator) / static_cast<double>(denominator);
    double value = text[0] == '-' ? whole - part : whole + part;
    return value == 0 ? 0.0 : value;
}

namespace {

// The usual N field holds digits, points and blanks only: its cleaned text is the field
// trimmed, and it goes to the to-file as it stands. Sixteen bytes are looked at in one go,
// so the field must fit them and be followed by BUFFER_MARGIN readable bytes. Gives false when
// the field needs the full cleaning.
bool write_plain_number(const char* text, size_t length) {
#if defined(__SSE2__)
    if (length == 0 || length > 16) return false;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                   _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    __m128i blanks = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    __m128i plain = _mm_or_si128(_mm_or_si128(digits, blanks),
                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
    unsigned in_field = (1u << length) - 1;
    auto plain_bits = static_cast<unsigned>(_mm_movemask_epi8(plain));
    if ((plain_bits & in_field) != in_field) return false;
    unsigned filled = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & in_field;
    if (filled == 0) {
        emit_raw("0", 1);
        return true;
    }
    unsigned first = static_cast<unsigned>(__builtin_ctz(filled));
    unsigned last = 31u - static_cast<unsigned>(__builtin_clz(filled));
    size_t n = last - first + 1;
    if (char* out = stream_reserve(to_stream, n + BUFFER_MARGIN)) {
        copy_in_chunks(out, text + first, n);
        stream_commit(to_stream, n);
    } else {
        emit_raw(text + first, n);
    }
    return true;
#else
    (void)text;
    (void)length;
    return false;
#endif
}

}  // namespace

void write_numeric_field(const char* text, size_t length) {
    if (!write_plain_number(text, length)) {
        char* cleaned;
        bool fraction;
        size_t n = clean_number_at(text, length, field_buffer, &cleaned, &fraction);
        if (!fraction) {
            emit_raw(cleaned, n);  // the cleaning removed every LF
        } else if (stream_print(to_stream, "%g", fraction_value(cleaned)) != 0) {
            fatal_error(12, to_name);
        }
    }
    if (field_per_line != 0) emit_bytes("\n", 1);
}
