/*
 * Trims, scans and copies text with plain byte loops and the C library, keeping no state between
 * calls.
 */
#include "textio/text_ops.h"

#include <cstdlib>
#include <cstring>

void trim_trailing(char* text) {
    size_t n = strlen(text);
    while (n > 0 && is_white_space(text[n - 1])) --n;
    text[n] = '\0';
}

void trim_both(char* text) {
    // The end goes first, so a text of white space alone is already empty when the loop below
    // starts.
    trim_trailing(text);
    char* first = text;
    while (is_white_space(*first)) ++first;
    if (first != text) memmove(text, first, strlen(first) + 1);
}

int64_t scan_integer(const char** position, const char* end) {
    const char* p = *position;
    while (p < end && is_space_before_number(*p)) ++p;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    constexpr int64_t most = INT64_MAX;
    int64_t value = 0;
    for (; p < end && is_digit(*p); ++p) {
        int64_t next;
        bool over = __builtin_mul_overflow(value, 10, &next) ||
                    __builtin_add_overflow(next, static_cast<int64_t>(*p - '0'), &next);
        // At the ceiling any further digit overflows again, so the value stays there; its negative
        // still fits.
        value = over ? most : next;
    }
    *position = p;
    return negative ? -value : value;
}

char* copy_text(const char* text) {
    size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(malloc(size));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}
