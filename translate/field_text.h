#pragma once

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Small pieces that the field writers of every type share.

// The record and field buffers are followed by this many spare bytes, so that the field
// writers may copy sixteen bytes at a time without reading past them.
inline constexpr size_t BUFFER_MARGIN = 16;

// Copies n bytes sixteen at a time: up to 15 bytes past n are read and written, so both
// sides need BUFFER_MARGIN spare bytes.
inline void copy_in_chunks(char* destination, const char* source, size_t n) {
    for (size_t i = 0; i < n; i += 16) memcpy(destination + i, source + i, 16);
}

// The length of text[0, n) without its trailing white space, and the index of its first
// character that is not white space (n when none is). Sixteen bytes are looked at in one go:
// text is followed by BUFFER_MARGIN readable bytes. The usual field, of up to 32 bytes, is
// trimmed by code put in where it is called.
size_t trimmed_length_of_long(const char* text, size_t n);
size_t first_non_white(const char* text, size_t n);

#if defined(__SSE2__)
// The white space bytes among the sixteen at text, as bits: those of is_white_space.
inline unsigned white_bits(const char* text) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    return static_cast<unsigned>(_mm_movemask_epi8(white));
}

inline size_t trimmed_length(const char* text, size_t n) {
    if (n > 32) return trimmed_length_of_long(text, n);
    // The first sixteen bytes and the last sixteen, chosen without a branch that the data
    // decides.
    unsigned low = ~white_bits(text) & 0xFFFFu;
    if (n <= 16) low &= (1u << n) - 1;
    size_t low_end = 32 - static_cast<size_t>(__builtin_clz(low | 1u)) - (low == 0 ? 1 : 0);
    if (n <= 16) return low_end;
    unsigned high = ~white_bits(text + n - 16) & 0xFFFFu;
    size_t high_end = n - 16 + (32 - static_cast<size_t>(__builtin_clz(high | 1u)));
    return high != 0 ? high_end : low_end;
}
#else
inline size_t trimmed_length(const char* text, size_t n) { return trimmed_length_of_long(text, n); }
#endif

// The line end of the to-file, CR LF.
inline char* put_line_end(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}
