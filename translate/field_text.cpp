#include "translate/field_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "instructions/text_ops.h"

namespace {

#if defined(__SSE2__)
// The white space bytes among the sixteen at text, as bits.
unsigned white_bits(const char* text) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    return static_cast<unsigned>(_mm_movemask_epi8(white));
}
#endif

}  // namespace

size_t trimmed_length(const char* text, size_t n) {
#if defined(__SSE2__)
    for (; n > 32; n -= 16) {
        unsigned filled = ~white_bits(text + n - 16) & 0xFFFFu;
        if (filled != 0) return n - 16 + (32 - static_cast<size_t>(__builtin_clz(filled)));
    }
    // Up to 32 bytes: the first sixteen and the last sixteen, chosen without a branch that
    // the data decides.
    unsigned low = ~white_bits(text) & 0xFFFFu;
    if (n <= 16) low &= (1u << n) - 1;
    size_t low_end = 32 - static_cast<size_t>(__builtin_clz(low | 1u)) - (low == 0 ? 1 : 0);
    if (n <= 16) return low_end;
    unsigned high = ~white_bits(text + n - 16) & 0xFFFFu;
    size_t high_end = n - 16 + (32 - static_cast<size_t>(__builtin_clz(high | 1u)));
    return high != 0 ? high_end : low_end;
#else
    while (n > 0 && is_white_space(text[n - 1])) --n;
    return n;
#endif
}

size_t first_non_white(const char* text, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i < n; i += 16) {
        unsigned filled = ~white_bits(text + i) & 0xFFFFu;
        if (n - i < 16) filled &= (1u << (n - i)) - 1;
        if (filled != 0) return i + static_cast<size_t>(__builtin_ctz(filled));
    }
    return n;
#else
    while (i < n && is_white_space(text[i])) ++i;
    return i;
#endif
}
