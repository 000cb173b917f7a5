/*
 * Trims, scans and copies C strings; both trims work in place, trim_both by running trim_trailing
 * first and then shifting what is left.
 */
#include "instructions/text_ops.h"

#include <cstdlib>
#include <cstring>

void trim_trailing(char* text) {
    size_t n = strlen(text);
    while (n > 0 && is_white_space(text[n - 1])) --n;
    text[n] = '\0';
}

void trim_both(char* text) {
    trim_trailing(text);
    char* first = text;
    while (is_white_space(*first)) ++first;
    // Source and target overlap, hence memmove; the + 1 takes the end mark along.
    if (first != text) memmove(text, first, strlen(first) + 1);
}

int16_t scan_integer(const char** position) {
    const char* p = *position;
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    uint16_t value = 0;
    while (is_digit(*p)) {
        // Wraps modulo 65536, so 65537 gives 1 and 40000 comes out as -25536.
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
        ++p;
    }
    *position = p;
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

char* copy_text(const char* text) {
    size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(malloc(size));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}
