/*
 * Finds where a field's text begins and ends, sixteen bytes at a time with SSE2 and singly
 * without.
 */
#include "translate/field_text.h"

#include "textio/text_ops.h"

size_t trimmed_length_of_long(const char* text, size_t n) {
#if defined(__SSE2__)
    for (; n > 32; n -= 16) {
        unsigned filled = ~white_bits(text + n - 16) & 0xFFFFu;
        if (filled != 0) return n - 16 + (32 - static_cast<size_t>(__builtin_clz(filled)));
    }
    // No more than 32 bytes are left, so trimmed_length does not call back here.
    return trimmed_length(text, n);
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
        // Margin bytes are masked off: n = 20 keeps 4 bits of the second block.
        if (n - i < 16) filled &= (1u << (n - i)) - 1;
        if (filled != 0) return i + static_cast<size_t>(__builtin_ctz(filled));
    }
    return n;
#else
    while (i < n && is_white_space(text[i])) ++i;
    return i;
#endif
}
