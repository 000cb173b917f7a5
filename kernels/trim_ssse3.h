#pragma once

// The trimming of the SSSE3 kernels, inline for the record writer's loop on processors with
// SSSE3 (trim.h has the one of every level).

#if defined(__x86_64__)
#include <tmmintrin.h>

#include <cstddef>

#include "kernels/trim_sse2.h"

// The white space bytes among the sixteen at text, as bits: those of is_white_space. Each
// byte looks itself up by its low four bits in a table that holds, at 0, 9, 10 and 13, the
// white space byte of those bits, and elsewhere a byte that no byte below 128 equals; a byte
// from 128 on looks up 0, which it is not.
__attribute__((target("ssse3"))) inline unsigned white_bits_ssse3(const char* text) {
    const __m128i white =
        _mm_setr_epi8(' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1);
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_shuffle_epi8(white, bytes), bytes)));
}

// trimmed_length_sse2 with the lookup: text is followed by 16 readable bytes.
__attribute__((target("ssse3"))) inline size_t trimmed_length_ssse3(const char* text, size_t n) {
    if (n > 32) return trimmed_length_of_long_sse2(text, n);
    unsigned low = ~white_bits_ssse3(text) & 0xFFFFu;
    if (n <= 16) low &= (1u << n) - 1;
    size_t low_end = 32 - static_cast<size_t>(__builtin_clz(low | 1u)) - (low == 0 ? 1 : 0);
    if (n <= 16) return low_end;
    unsigned high = ~white_bits_ssse3(text + n - 16) & 0xFFFFu;
    size_t high_end = n - 16 + (32 - static_cast<size_t>(__builtin_clz(high | 1u)));
    return high != 0 ? high_end : low_end;
}
#endif
