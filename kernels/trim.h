#pragma once

#include <cstddef>

#include "kernels/kernels.h"
#include "kernels/trim_sse2.h"

// The trim kernels, called on every field: the vector one is put in where it is called. SSE2,
// which every x86-64 processor has, trims at every level there: a test of the level on every
// field costs the record writer more than the trimming (the scalar kernel is held to it by the
// kernels' tests).

// The length of text[0, n) without its trailing white space; text is followed by 16 readable
// bytes.
inline size_t trimmed_length(const char* text, size_t n) {
#if defined(__x86_64__)
    return trimmed_length_sse2(text, n);
#else
    return kernels().trimmed_length(text, n);
#endif
}

// The index of the first byte of text[0, n) that is not white space, n when none is; text is
// followed by 16 readable bytes.
inline size_t first_non_white(const char* text, size_t n) {
    return kernels().first_non_white(text, n);
}
