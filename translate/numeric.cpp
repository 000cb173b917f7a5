#include "translate/numeric.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "instructions/instruction_file.h"
#include "instructions/text_ops.h"
#include "textio/number_form.h"
#include "translate/field_text.h"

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

namespace {

#if defined(__SSE2__)
__m128i bytes_equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

// The cleaning of a field of at most 16 bytes that holds only digits, points, blanks, the
// marks that are removed ($ + ,) and the negative marks (parentheses and minus signs): the
// common shapes of amounts. The kept bytes are copied in runs between the removed ones.
// Gives nullptr when the field holds anything else, which the full cleaning then takes.
char* put_simple_number(char* out, const char* text, size_t length) {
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
    // The kept bytes are copied in runs, sixteen bytes at a time (both sides have
    // BUFFER_MARGIN spare bytes): the usual amount is one run, "$1,234.56" three.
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
#endif

}  // namespace

char* put_numeric_field(char* out, const char* text, size_t length) {
    char* end = nullptr;
#if defined(__SSE2__)
    end = put_simple_number(out, text, length);
#endif
    if (end == nullptr) {
        char* cleaned;
        bool fraction;
        char buffer[MAX_LINE_LENGTH + 2 + BUFFER_MARGIN];  // copied sixteen bytes at a time
        size_t n = clean_number_at(text, length, buffer, &cleaned, &fraction);
        if (fraction) {
            n = format_number(fraction_value(cleaned, n), 6, out);
        } else {
            copy_in_chunks(out, cleaned, n);
        }
        end = out + n;
    }
    return end;
}
