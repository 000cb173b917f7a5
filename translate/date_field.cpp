/*
 * Turns a date field laid out by a pattern into YYYY-MM-DD text. read_date sorts the field into
 * empty, bad with a reason, or a date checked against the calendar, and put_date_field writes
 * digits for the last kind alone. Nothing is kept between calls, so the result depends only on the
 * pattern, the century and the bytes passed in.
 */
#include "translate/date_field.h"

#include <initializer_list>

namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table; callers check it first.
int days_in_month(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Whether every byte is fill, or the pattern's separator where one stands.
bool filled_with(const DatePattern& pattern, const char* text, size_t n, char fill) {
    // With n at 0 the loop never runs and the answer is true, so an empty field matches the first
    // fill tried. A NUL fill accepts no separators.
    for (size_t i = 0; i < n; ++i) {
        bool separator = i < pattern.length && !is_date_letter(pattern.text[i]);
        if (text[i] != fill && !(separator && fill != '\0' && text[i] == pattern.text[i])) {
            return false;
        }
    }
    return true;
}

DateRead bad(const char* reason) {
    DateRead read;
    read.kind = DateKind::bad;
    read.reason = reason;
    return read;
}

}  // namespace

DateRead read_date(const DatePattern& pattern, int century, const char* text, size_t n) {
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
    // This comes before the length and digit checks, so that a short run of blanks, 0000-00-00 or
    // 9999-99-99 gives a default DateRead, not a bad one.
    for (char fill : {' ', '\0', '0', '9'}) {
        if (filled_with(pattern, text, n, fill)) return DateRead{};
    }
    if (n < pattern.length) return bad("cut short by the end of the line");
    int year = 0;
    int year_digits = 0;
    int month = 0;
    int day = 0;
    int day_digits = 0;
    int century_digit = -1;
    for (size_t i = 0; i < pattern.length; ++i) {
        char p = pattern.text[i];
        char c = text[i];
        if (!is_date_letter(p)) {
            if (c != p) return bad("a separator is missing");
            continue;
        }
        if (c < '0' || c > '9') return bad("not digits");
        int digit = c - '0';
        switch (p) {
            case 'Y':
                year = year * 10 + digit;
                ++year_digits;
                break;
            case 'M':
                month = month * 10 + digit;
                break;
            case 'D':
                day = day * 10 + digit;
                ++day_digits;
                break;
            default:  // C
                century_digit = digit;
                break;
        }
    }
    if (century_digit >= 0) {
        year += 1900 + 100 * century_digit;
    } else if (year_digits == 2) {
        // Two digits land in the hundred years that start at century: with 1950, 50 gives 1950,
        // while 49 gives 1949 and is moved to 2049.
        year += century - century % 100;
        if (year < century) year += 100;
    }
    if (year == 0) return bad("year 0");
    DateRead read;
    read.kind = DateKind::date;
    read.year = year;
    if (day_digits == 3) {
        // The day of the year.
        if (day < 1 || day > (is_leap_year(year) ? 366 : 365))
            return bad("no such day of the year");
        // Day 60 of 2023 loses 31, then 28, leaving March 1; in 2024 it stops at February 29. The
        // range check above keeps m within 12.
        int m = 1;
        while (day > days_in_month(year, m)) day -= days_in_month(year, m++);
        read.month = m;
        read.day = day;
        return read;
    }
    if (month < 1 || month > 12) return bad("no such month");
    if (day < 1 || day > days_in_month(year, month)) return bad("no such day in the month");
    read.month = month;
    read.day = day;
    return read;
}

// Puts exactly 10 bytes with no terminator and returns the position after them; for an empty or
// bad field it returns out unchanged.
char* put_date_field(char* out, const DatePattern& pattern, int century, const char* text,
                     size_t n) {
    DateRead read = read_date(pattern, century, text, n);
    if (read.kind != DateKind::date) return out;
    int y = read.year;
    out[0] = static_cast<char>('0' + y / 1000);
    out[1] = static_cast<char>('0' + y / 100 % 10);
    out[2] = static_cast<char>('0' + y / 10 % 10);
    out[3] = static_cast<char>('0' + y % 10);
    out[4] = '-';
    out[5] = static_cast<char>('0' + read.month / 10);
    out[6] = static_cast<char>('0' + read.month % 10);
    out[7] = '-';
    out[8] = static_cast<char>('0' + read.day / 10);
    out[9] = static_cast<char>('0' + read.day % 10);
    return out + 10;
}
