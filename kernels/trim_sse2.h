#pragma once

// The trimming of the SSE2 kernels, inline for the field writers that call it on every field
// (trim.h).

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstddef>

// Trims a text of more than 32 bytes from its end, sixteen bytes at a time.
size_t trimmed_length_of_long_sse2(const char* text, size_t n);

// The white space bytes among the sixteen at text, as bits: those of is_white_space.
inline unsigned white_bits_sse2(const char* text) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    return static_cast<unsigned>(_mm_movemask_epi8(white));
}

inline size_t trimmed_length_sse2(const char* text, size_t n) {
    if (n > 32) return trimmed_length_of_long_sse2(text, n);
    // The first sixteen bytes and the last sixteen, chosen without a branch that the data
    // decides.
    unsigned low = ~white_bits_sse2(text) & 0xFFFFu;
    if (n <= 16) low &= (1u << n) - 1;
    size_t low_end = 32 - static_cast<size_t>(__builtin_clz(low | 1u)) - (low == 0 ? 1 : 0);
    if (n <= 16) return low_end;
    unsigned high = ~white_bits_sse2(text + n - 16) & 0xFFFFu;
    size_t high_end = n - 16 + (32 - static_cast<size_t>(__builtin_clz(high | 1u)));
    return high != 0 ? high_end : low_end;
}
#endif
