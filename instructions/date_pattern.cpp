#include "instructions/date_pattern.h"

#include <cstring>

bool read_date_pattern(const char* text, size_t n, DatePattern* pattern) {
    if (n == 0 || n >= DATE_PATTERN_SIZE) return false;
    DatePattern read;
    char letters[DATE_PATTERN_SIZE] = {};
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // No blank or control byte, no digit and no other letter is a separator.
        bool separator = !is_date_letter(c);
        if (separator) {
            if (c <= ' ' || c == 127 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
                return false;
            }
            if (i == 0 || i + 1 == n || !is_date_letter(read.text[i - 1])) return false;
        } else {
            letters[count++] = c;
        }
        read.text[i] = c;
    }
    static const char* const known[] = {"YYYYMMDD", "YYMMDD", "MMDDYY",  "DDMMYY", "DDMMYYYY",
                                        "MMDDYYYY", "YYDDD",  "YYYYDDD", "CYYDDD"};
    bool found = false;
    for (const char* k : known) found = found || strcmp(k, letters) == 0;
    if (!found) return false;
    // A separator parts two different letters (YY-DDD), never one part of a run (YY-YY).
    for (size_t i = 1; i + 1 < n; ++i) {
        if (!is_date_letter(read.text[i]) && read.text[i - 1] == read.text[i + 1]) return false;
    }
    read.length = static_cast<uint8_t>(n);
    *pattern = read;
    return true;
}
