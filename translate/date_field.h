#pragma once

#include <cstddef>

#include "instructions/date_pattern.h"

// D fields: a date in the pattern of its layout line, written as YYYY-MM-DD.

// The first year of the hundred years that two-digit years stand for, unless --century says
// another: 50 to 99 are 1950 to 1999, 00 to 49 are 2000 to 2049.
inline constexpr int DEFAULT_CENTURY = 1950;

// What a D field holds: a date; no date (only blanks, only NUL bytes, only zeros or only
// nines, the pattern's separators aside), which is written empty; or a date that does not
// exist, or a text that is none, which is written empty and is bad data.
enum class DateKind : unsigned char { date, none, bad };

struct DateRead {
    DateKind kind = DateKind::none;
    int year = 0;
    int month = 0;
    int day = 0;
    const char* reason = nullptr;  // for a bad date: what is wrong with it
};

// Reads the n bytes of a D field (n may be less than the pattern's length, in a record that
// ends inside the field; a line end after its bytes is not part of it); two-digit years
// stand for the hundred years from century on.
DateRead read_date(const DatePattern& pattern, int century, const char* text, size_t n);

// Puts the field's date at out as YYYY-MM-DD (ten bytes), or nothing when it holds none or a
// bad one; gives the end.
char* put_date_field(char* out, const DatePattern& pattern, int century, const char* text,
                     size_t n);
