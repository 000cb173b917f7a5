#pragma once

// The line stop kernel, called on every line: the vector one is put in where it is called.

#include <cstddef>

#include "kernels/kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

// The first LF, CR or Ctrl-Z among the n bytes, and with with_tab a tab too, or nullptr.
template <bool with_tab>
inline const char* find_line_stop_sse2(const char* p, size_t n) {
    size_t i = 0;
    // Sixteen bytes at a time: every byte of the input passes here.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i eof = _mm_set1_epi8(26);
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= n; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                         _mm_cmpeq_epi8(bytes, eof));
        if (with_tab) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, tab));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + i + __builtin_ctz(static_cast<unsigned>(mask));
    }
    for (; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r' || p[i] == 26 || (with_tab && p[i] == '\t')) return p + i;
    }
    return nullptr;
}

#endif

// The first LF, CR or Ctrl-Z among the n bytes at p (with with_tab, a tab too), or nullptr.
template <bool with_tab>
inline const char* find_line_stop(const char* p, size_t n) {
#if defined(__x86_64__)
    if (kernels().level != KernelLevel::scalar) return find_line_stop_sse2<with_tab>(p, n);
#endif
    return kernels().find_line_stop(p, n, with_tab);
}
