// The SSE2 kernels: sixteen bytes at a time. SSE2 is part of every x86-64 processor.

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels/kernel_sets.h"
#include "kernels/line_stop.h"
#include "kernels/lines_of_width.h"
#include "kernels/trim_sse2.h"

size_t trimmed_length_of_long_sse2(const char* text, size_t n) {
    for (; n > 32; n -= 16) {
        unsigned filled = ~white_bits_sse2(text + n - 16) & 0xFFFFu;
        if (filled != 0) return n - 16 + (32 - static_cast<size_t>(__builtin_clz(filled)));
    }
    return trimmed_length_sse2(text, n);
}

namespace sse2_kernels {

namespace {}  // namespace

const char* find_line_stop(const char* p, size_t n, bool with_tab) {
    return with_tab ? find_line_stop_sse2<true>(p, n) : find_line_stop_sse2<false>(p, n);
}

bool bytes_are_plain(const char* data, size_t n, bool line_ends) {
    size_t i = 0;
    // Printable: from the blank to the tilde, which one more puts above the blank as signed
    // bytes (DEL and the bytes from 128 on become negative, or 0).
    const __m128i keep_ends = line_ends ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    __m128i plain = _mm_set1_epi8(-1);
    for (; i + 16 <= n; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i printable =
            _mm_cmpgt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(' '));
        __m128i ends =
            _mm_and_si128(keep_ends, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
        plain = _mm_and_si128(plain, _mm_or_si128(printable, ends));
    }
    if (_mm_movemask_epi8(plain) != 0xFFFF) return false;
    return scalar_kernels::bytes_are_plain(data + i, n - i, line_ends);
}

namespace {

// The LFs, CRs, Ctrl-Zs and tabs among the sixteen bytes at p, as bits. Most blocks hold no
// byte below 27, and one comparison tells.
inline unsigned stop_bits(const char* p) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(26)), bytes);
    if (_mm_movemask_epi8(low) == 0) return 0;
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
                                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(26)),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// Whether the 64 bytes at p hold no byte below 27, and so no line stop.
inline bool no_stop_in_64(const char* p) {
    auto load = [p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i); };
    __m128i least = _mm_min_epu8(_mm_min_epu8(load(0), load(1)), _mm_min_epu8(load(2), load(3)));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(26)), least);
    return _mm_movemask_epi8(low) == 0;
}

// The same for the last bytes, fewer than sixteen, that may be all there is to read.
unsigned last_stop_bits(const char* p, size_t left) {
    char tail[16] = {};
    memcpy(tail, p, left);
    return stop_bits(tail);
}

}  // namespace

size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit, UsualLine* lines,
                        size_t most, size_t* next, bool* plain) {
    size_t count = 0;
    size_t line_start = start;
    size_t taken = SIZE_MAX;  // the LF of a CR LF, which ended its line with the CR
    bool long_lines = false;  // the last line found was long: the next may be too
    for (size_t block = start; block < size;) {
        // Long lines are passed over 64 bytes at a time.
        if (long_lines && size - block >= 64 && no_stop_in_64(data + block)) {
            block += 64;
            if (block >= line_start + limit) break;  // the window holds no line end
            continue;
        }
        unsigned bits = size - block >= 16 ? stop_bits(data + block)
                                           : last_stop_bits(data + block, size - block);
        for (; bits != 0; bits &= bits - 1) {
            size_t p = block + static_cast<size_t>(__builtin_ctz(bits));
            if (p == taken) continue;
            size_t span = p - line_start;
            if (span >= limit) goto done;  // no line end in the window
            if (data[p] == '\n') {
                lines[count++] = {line_start, span + 1};
                line_start = p + 1;
            } else if (data[p] == '\r' && span + 1 < limit && p + 1 < size && data[p + 1] == '\n') {
                lines[count++] = {line_start, span + 1};
                line_start = p + 2;
                taken = p + 1;
                bits &= ~(2u << (p - block));  // its LF, when it is in this block
            } else {
                goto done;  // a lone CR, a Ctrl-Z or a tab
            }
            long_lines = span >= 64;
            if (count == most) goto done;
        }
        block += 16;
        if (block >= line_start + limit) break;  // the window holds no line end
    }
done:
    *next = line_start;
    if (plain != nullptr) *plain = bytes_are_plain(data + start, line_start - start, true);
    return count;
}

size_t trimmed_length(const char* text, size_t n) { return trimmed_length_sse2(text, n); }

size_t first_non_white(const char* text, size_t n) {
    for (size_t i = 0; i < n; i += 16) {
        unsigned filled = ~white_bits_sse2(text + i) & 0xFFFFu;
        if (n - i < 16) filled &= (1u << (n - i)) - 1;
        if (filled != 0) return i + static_cast<size_t>(__builtin_ctz(filled));
    }
    return n;
}

// Whether a field of at most sixteen bytes is a clean number of the usual shape, with no
// comma that could be a decimal one (each comma has exactly three digits after it): digits, blanks,
// one point or one fraction (3 1/2), grouping commas, $, signs and a closing CR outside the digits.
// A field it is not sure of needs the full test.
bool number_is_clean(const char* text, size_t n) {
    if (n > 16) return false;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    auto bits = [](__m128i hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); };
    auto equal = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    unsigned in_field = (1u << n) - 1;
    __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                   _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    unsigned digit = bits(digits) & in_field;
    unsigned blank = bits(equal(' '));
    unsigned point = bits(equal('.'));
    unsigned comma = bits(equal(',')) & in_field;
    unsigned slash = bits(equal('/')) & in_field;
    unsigned sign = bits(
        _mm_or_si128(_mm_or_si128(equal('-'), equal('+')), _mm_or_si128(equal('('), equal(')'))));
    // C and R in either case: (byte | 0x20) is c or r.
    __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    unsigned letter_c = bits(_mm_cmpeq_epi8(lower, _mm_set1_epi8('c'))) & in_field;
    unsigned letter_r = bits(_mm_cmpeq_epi8(lower, _mm_set1_epi8('r'))) & in_field;
    unsigned known =
        digit | blank | point | comma | slash | sign | letter_c | letter_r | bits(equal('$'));
    if ((known & in_field) != in_field) return false;
    point &= in_field;
    if ((point & (point - 1)) != 0) return false;
    if (digit == 0) return (point | slash | letter_c | letter_r) == 0;
    unsigned high = 31u - static_cast<unsigned>(__builtin_clz(digit));
    if ((letter_c | letter_r) != 0) {
        // One credit mark, after every digit.
        unsigned at = static_cast<unsigned>(__builtin_ctz(letter_c | 1u << 16));
        if (letter_c != 1u << at || letter_r != 2u << at || at < high) return false;
    }
    unsigned low = static_cast<unsigned>(__builtin_ctz(digit));
    unsigned inside = ((1u << high) - 1) & ~((2u << low) - 1);
    if ((sign & inside) != 0) return false;
    blank &= inside;
    // Each grouping comma before the last digit has exactly three digits after it.
    // The byte after the run of digits that follows each such comma must be the fourth.
    unsigned grouping = comma & ((1u << high) - 1);
    unsigned ungrouped = ((digit + (grouping << 1)) & ~digit) ^ (grouping << 4);
    if (slash == 0) return blank == 0 && ungrouped == 0;
    // A fraction: one slash between digits, no point or comma, the blanks before the slash
    // in one run, a denominator that is not 0.
    if ((slash & (slash - 1)) != 0 || (slash & inside) == 0 || point != 0 || comma != 0) {
        return false;
    }
    unsigned at = static_cast<unsigned>(__builtin_ctz(slash));
    if ((digit & (slash >> 1)) == 0 || (digit & (slash << 1)) == 0 || (blank >> at) != 0) {
        return false;
    }
    if (blank != 0) {
        unsigned run = blank >> __builtin_ctz(blank);
        if ((run & (run + 1)) != 0) return false;
    }
    unsigned nonzero = digit & ~bits(equal('0'));
    return (nonzero >> at) != 0;
}

namespace {

__m128i bytes_equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

}  // namespace

// The classes are told by comparisons, and the kept bytes copied in runs, sixteen bytes at a
// time (both sides have BUFFER_MARGIN spare bytes): the usual amount is one run, "$1,234.56"
// three.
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

char* put_checked_number(char* out, const char* text, size_t length, unsigned* needs_full_test,
                         bool* tested) {
    if (!number_is_clean(text, length)) *needs_full_test |= 1;
    char* end = put_simple_number(out, text, length);
    *tested = end == nullptr;
    return end;
}

namespace {

struct Printable16 {
    static constexpr size_t width = 16;
    // From the blank to the tilde, which one more puts above the blank as signed bytes (DEL
    // and the bytes from 128 on become negative, or 0).
    static uint64_t printable(const char* p) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i above = _mm_cmpgt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(' '));
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(above)));
    }
};

}  // namespace

size_t find_lines_of_width(const char* data, size_t size, size_t start, size_t width,
                           UsualLine* lines, size_t most, size_t* next) {
    return find_lines_of_width_by<Printable16>(data, size, start, width, lines, most, next);
}

}  // namespace sse2_kernels
#endif
