#pragma once

// The SSSE3 kernel of N fields, in a header of its own so that the record writer takes it
// inline, with its tables in registers from one field to the next (translate's
// number_fast_path.h); ssse3.cpp gives it to the table of kernels one field at a time. The
// field's bytes are told apart by their classes, each looked up by its two halves, and the kept
// bytes packed by a table: the usual amount is cleaned without a branch that its bytes decide.

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

// What code that takes the kernel inline is compiled for.
#define RK_SSSE3_TARGET __attribute__((target("ssse3,bmi")))

namespace ssse3_kernels {

// The classes of the bytes that the SSSE3 fast path takes, one bit each; a byte of none is one
// it leaves to the full cleaning. A byte's class is looked up by its two halves.
enum : unsigned char {
    IS_DIGIT = 1,
    IS_POINT = 2,
    IS_BLANK = 4,
    IS_CONTROL = 8,    // tab, LF, CR
    IS_REMOVED = 16,   // $ + ,
    IS_NEGATIVE = 32,  // ( ) -
    IS_LETTER = 64,    // B, C, R and S of either case; only C and R can be taken
    NOT_INSIDE = 128,  // blank $ + ( ) -: not between the digits of a number that is clean
};

struct PackTable {
    // For each set of eight bytes to keep, the positions of the kept ones, first to last, and
    // how many they are.
    uint64_t positions[256];
    unsigned char count[256];
};

constexpr PackTable make_pack_table() {
    PackTable t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        uint64_t positions = 0;
        unsigned n = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (mask & (1u << bit)) positions |= static_cast<uint64_t>(bit) << (8 * n++);
        }
        t.positions[mask] = positions;
        t.count[mask] = static_cast<unsigned char>(n);
    }
    return t;
}
inline constexpr PackTable pack_table = make_pack_table();

// The bytes of one class, as bits: the class's bit is moved to the top of each byte, where
// the byte mask is taken from.
template <unsigned char bit>
__attribute__((target("ssse3"))) unsigned class_bits(__m128i classes) {
    constexpr int shift = 7 - __builtin_ctz(bit);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(classes, shift)));
}

// Whether a checked field whose classes are known, and whose one byte of no class is a slash,
// is a fraction that number_problem finds clean when it is: a digit on each side of the slash; from
// the lowest digit to the slash only digits and one run of blanks (3 1/2); after it one run of
// digits, not all zeros; no point, comma or letter, and around them blanks, $ and signs.
__attribute__((target("ssse3"), always_inline)) inline bool fraction_is_clean(__m128i bytes,
                                                                              __m128i classes,
                                                                              unsigned slash,
                                                                              unsigned in_field) {
    unsigned digit = class_bits<IS_DIGIT>(classes) & in_field;
    unsigned blank = class_bits<IS_BLANK>(classes) & in_field;
    // Bit 7 of the classes marks blanks, $, + and the negative marks: with the digits and the
    // slash, what a fraction may hold.
    auto outside = static_cast<unsigned>(_mm_movemask_epi8(classes));
    unsigned marks = in_field & ~(digit | outside | slash);
    unsigned below = slash - 1;
    unsigned inner = below & ~((digit & (0u - digit)) - 1);  // from the lowest digit on
    unsigned gap = inner & blank;
    unsigned denominator = digit & ~(below | slash);
    unsigned unclean = marks | (inner & ~(digit | blank)) | ((gap + (gap & (0u - gap))) & gap) |
                       ((denominator + (slash << 1)) & denominator);
    auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('0'))));
    return unclean == 0 && (slash & (digit << 1) & (digit >> 1)) != 0 && (denominator & ~zero) != 0;
}

// The SSSE3 fast path of put_simple_number, for a field of at most sixteen bytes of digits,
// points, white space, the marks that are removed ($ + ,), the negative marks (parentheses and
// minus signs) and a closing "CR": the common shapes of amounts. Gives nullptr for a field that
// it leaves to the full cleaning. With checked (put_checked_number), bits are also set in
// *needs_full_test unless the field is clean; the classes it has already told give that for a
// few operations on their bits. A checked field whose one byte of no class is a slash is left
// to the full cleaning, but its test is made here: *tested is set.
template <bool checked>
__attribute__((target("ssse3"), always_inline)) inline char* put_simple_number_inline(
    char* out, const char* text, size_t length, unsigned* needs_full_test, bool* tested) {
    if (length == 0 || length > 16) return nullptr;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    // Indexed by the high half of a byte: the classes that have bytes there; by the low half,
    // the same. A byte's class is where the two meet (bytes from 0x80 on meet in none).
    // A checked field with a tab, LF or CR is left to the full cleaning and number test: its
    // control bytes meet no class.
    const __m128i by_high = _mm_setr_epi8(
        checked ? 0 : IS_CONTROL, 0,
        static_cast<char>(IS_BLANK | IS_POINT | IS_REMOVED | IS_NEGATIVE | NOT_INSIDE), IS_DIGIT,
        IS_LETTER, IS_LETTER, IS_LETTER, IS_LETTER, 0, 0, 0, 0, 0, 0, 0, 0);
    // Of the bytes whose high half is 2, NOT_INSIDE meets blank, $, (, ), + and - alone.
    const __m128i by_low = _mm_setr_epi8(
        static_cast<char>(IS_DIGIT | IS_BLANK | NOT_INSIDE), IS_DIGIT, IS_DIGIT | IS_LETTER,
        IS_DIGIT | IS_LETTER, static_cast<char>(IS_DIGIT | IS_REMOVED | NOT_INSIDE), IS_DIGIT,
        IS_DIGIT, IS_DIGIT, static_cast<char>(IS_DIGIT | IS_NEGATIVE | NOT_INSIDE),
        static_cast<char>(IS_DIGIT | IS_CONTROL | IS_NEGATIVE | NOT_INSIDE), IS_CONTROL,
        static_cast<char>(IS_REMOVED | NOT_INSIDE), IS_REMOVED,
        static_cast<char>(IS_CONTROL | IS_NEGATIVE | NOT_INSIDE), IS_POINT, 0);
    const __m128i low_half = _mm_set1_epi8(0x0F);
    __m128i classes =
        _mm_and_si128(_mm_shuffle_epi8(by_low, _mm_and_si128(bytes, low_half)),
                      _mm_shuffle_epi8(by_high, _mm_and_si128(_mm_srli_epi16(bytes, 4), low_half)));
    unsigned in_field = (1u << length) - 1;
    auto none =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())));
    if ((none & in_field) != 0) {
        if constexpr (checked) {
            unsigned slash =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))));
            if ((none & in_field) == slash && (slash & (slash - 1)) == 0) {
                *tested = true;
                *needs_full_test |= fraction_is_clean(bytes, classes, slash, in_field) ? 0u : 1u;
            }
        }
        return nullptr;
    }

    unsigned control = checked ? 0 : class_bits<IS_CONTROL>(classes);
    unsigned filled = ~(class_bits<IS_BLANK>(classes) | control) & in_field;
    if (filled == 0) {
        *out = '0';
        return out + 1;
    }
    unsigned first = static_cast<unsigned>(__builtin_ctz(filled));
    unsigned end = 32u - static_cast<unsigned>(__builtin_clz(filled));
    unsigned window = ((1u << end) - 1) & ~((1u << first) - 1);
    unsigned negative = class_bits<IS_NEGATIVE>(classes) & window;
    unsigned gone = ((control | class_bits<IS_REMOVED>(classes)) & window) | negative;
    // A credit mark is taken here only as the text's last two bytes, with no other C or R:
    // then it is the first "CR" of the cleaned text too.
    unsigned letters = class_bits<IS_LETTER>(classes) & in_field;
    if (letters != 0) {
        unsigned mark = end >= 2 ? 3u << (end - 2) : 0;
        if (letters != mark || (text[end - 2] | 0x20) != 'c' || (text[end - 1] | 0x20) != 'r') {
            return nullptr;
        }
        gone |= mark;
        negative |= mark;
    }
    if constexpr (checked) {
        // Clean: its core (the digits, points and commas of the window) is one run,
        // ending in a digit, with one point at most and exactly three digits after each comma
        // (else it is likely a decimal comma). The window's other bytes (blanks, $, +, parentheses,
        // minus signs and a credit mark) then stand before or after the digits. Bit 7 of a byte's
        // classes marks all of them but the credit mark.
        unsigned core = window & ~(static_cast<unsigned>(_mm_movemask_epi8(classes)) | letters);
        unsigned above = core + (core & (0u - core));  // the bit above the lowest run
        unsigned top = above >> 1;                     // the run's last byte, when it is one
        unsigned point = class_bits<IS_POINT>(classes) & window;
        unsigned comma = class_bits<IS_REMOVED>(classes) & core;
        // The byte after the run of digits that follows each comma: it must be the fourth.
        unsigned digit = core & ~(point | comma);
        unsigned run_ends = (digit + (comma << 1)) & ~digit;
        unsigned ungrouped = run_ends ^ (comma << 4);
        unsigned unclean = (above & core) | (point & ((point - 1) | top)) | ungrouped;
        *needs_full_test |= unclean;
    }
    unsigned kept = window & ~gone;
    if (kept == 0) {
        *out = '0';  // nothing is left: the negative mark is ignored
        return out + 1;
    }
    *out = '-';
    out += negative != 0;
    // The kept bytes are packed to the front, each half of the sixteen by the table, and
    // stored as two runs of eight (out has BUFFER_MARGIN spare bytes).
    uint64_t low = pack_table.positions[kept & 0xFF];
    uint64_t high = pack_table.positions[kept >> 8] + 0x0808080808080808u;
    __m128i packed = _mm_shuffle_epi8(
        bytes, _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    unsigned low_count = pack_table.count[kept & 0xFF];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + low_count),
                     _mm_unpackhi_epi64(packed, packed));
    return out + low_count + pack_table.count[kept >> 8];
}

}  // namespace ssse3_kernels
#else
#define RK_SSSE3_TARGET

namespace ssse3_kernels {

// No processor but x86-64 has these kernels: every field is left to the full cleaning.
template <bool checked>
inline char* put_simple_number_inline(char*, const char*, size_t, unsigned*, bool*) {
    return nullptr;
}

}  // namespace ssse3_kernels
#endif
