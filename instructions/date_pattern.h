#pragma once

#include <cstddef>
#include <cstdint>

// The pattern of a D field, written after its width (D8.YYYYMMDD): where its year, month and
// day stand, and the separator bytes that must stand between them in the data.
inline constexpr size_t DATE_PATTERN_SIZE = 16;

struct DatePattern {
    char text[DATE_PATTERN_SIZE] = {};  // in upper case: YYYY-MM-DD; empty for no pattern
    uint8_t length = 0;
};

// Whether a byte of a pattern is one of its letters: Y year, M month, D day (DDD the day of
// the year), C century (0 for 19xx, 1 for 20xx); every other byte is a separator.
inline bool is_date_letter(char c) { return c == 'Y' || c == 'M' || c == 'D' || c == 'C'; }

// Reads the n bytes of a pattern (either letter case) into *pattern. Its letters, the
// separators left out, must be one of YYYYMMDD, YYMMDD, MMDDYY, DDMMYY, DDMMYYYY, MMDDYYYY,
// YYDDD, YYYYDDD or CYYDDD; a separator stands between two of its parts, never at an end.
// Gives false for any other pattern.
bool read_date_pattern(const char* text, size_t n, DatePattern* pattern);

// The patterns a D field takes, for messages.
inline constexpr const char* DATE_PATTERNS =
    "YYYYMMDD, YYMMDD, MMDDYY, DDMMYY, DDMMYYYY, MMDDYYYY, YYDDD, YYYYDDD, CYYDDD, or one of "
    "them with separators: YYYY-MM-DD";
