#pragma once

#include <cstddef>

#include "kernels/kernels.h"
#include "kernels/trim_sse2.h"

// The trim kernels, called on every field: the vector one is put in where it is called.

// The length of text[0, n) without its trailing white space; text is followed by 16 readable
// bytes.
inline size_t trimmed_length(const char* text, size_t n) {
#if defined(__x86_64__)
    if (kernels().level != KernelLevel::scalar) return trimmed_length_sse2(text, n);
#endif
    return kernels().trimmed_length(text, n);
}

// The index of the first byte of text[0, n) that is not white space, n when none is; text is
// followed by 16 readable bytes.
inline size_t first_non_white(const char* text, size_t n) {
    return kernels().first_non_white(text, n);
}
