#pragma once

#include <cstddef>
#include <cstring>

#include "kernels/trim.h"

// Small pieces that the field writers of every type share.

// The record and field buffers are followed by this many spare bytes, so that the field
// writers may copy sixteen bytes at a time without reading past them.
inline constexpr size_t BUFFER_MARGIN = 16;

// Copies n bytes sixteen at a time: up to 15 bytes past n are read and written, so both
// sides need BUFFER_MARGIN spare bytes.
inline void copy_in_chunks(char* destination, const char* source, size_t n) {
    for (size_t i = 0; i < n; i += 16) memcpy(destination + i, source + i, 16);
}

// Whether a field holds no value: only blanks, or only NUL bytes, before the record's line end
// (a field of length 0 holds none either).
inline bool field_is_blank(const char* text, size_t n) {
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
    if (n == 0) return true;
    char first = text[0];
    if (first != ' ' && first != '\0') return false;
    for (size_t i = 1; i < n; ++i) {
        if (text[i] != first) return false;
    }
    return true;
}

// The line end of the to-file, CR LF.
inline char* put_line_end(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}
