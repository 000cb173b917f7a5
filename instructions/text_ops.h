#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// White space is exactly space, tab, LF and CR; vertical tab and form feed are not.
inline bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of text[0, n) without its trailing white space. Blanks are passed eight at a
// time: fixed-width text fields are mostly padding.
inline size_t length_without_trailing_white(const char* text, size_t n) {
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    while (n >= 8) {
        uint64_t word;
        memcpy(&word, text + n - 8, 8);
        if (word != kBlanks) break;
        n -= 8;
    }
    while (n > 0 && is_white_space(text[n - 1])) --n;
    return n;
}

// The index of the first character of text[0, n) that is not white space (n when none is).
inline size_t first_non_white(const char* text, size_t n) {
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    size_t i = 0;
    while (i + 8 <= n) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        if (word != kBlanks) break;
        i += 8;
    }
    while (i < n && is_white_space(text[i])) ++i;
    return i;
}

// Removes the white space at the end of the text, in place.
void trim_trailing(char* text);

// Removes the white space at both ends, in place; the rest moves to the start of the buffer.
void trim_both(char* text);

// Reads an optionally negative decimal number after spaces, tabs and LFs (not CRs), in 16-bit
// arithmetic that wraps. Moves *position to the first character after the digits; no digits
// give 0.
int16_t scan_integer(const char** position);

// A copy of the text in memory of its own, exactly as long as the text and its end mark, or
// nullptr when the memory cannot be had. The copies are kept until the process ends.
char* copy_text(const char* text);
