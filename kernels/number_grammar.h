#pragma once

#include <cstddef>

// What an N field is: the one statement of the rules, which the record writer, the check and
// every fast kernel follow.

// How a number field is written in the from-file: the decimal mark and the grouping mark.
struct NumberSyntax {
    char decimal = '.';
    char grouping = ',';
};

// The N field's cleaning: white space trimmed at both ends; tabs, LFs, CRs, $, + and commas
// removed; parentheses and minus signs removed, each making the number negative, as the first
// "CR" (either case) does; letters upper-cased; "0" when nothing is left, else a minus sign in
// front of a negative text. Cleans the length bytes at source (followed by 16 readable bytes)
// into destination, which holds length + 2 bytes and 16 more, and gives the cleaned text's
// length and its start (*start: destination itself or one byte further; no text is moved) with
// a NUL after it. *fraction tells whether the cleaned text holds a slash.
size_t clean_number_field(const char* source, size_t length, char* destination, char** start,
                          bool* fraction);

// Whether an N field's text (length bytes) is a number after the cleaning: nullptr when it is,
// else what makes it none ("letters", "blanks between digits", ...). *likely_decimal_mark is
// set when it is a number whose grouping mark is likely its decimal mark: a grouping mark
// before the last digit that exactly three digits do not follow (12,5 and 12,50 when the
// comma groups thousands; 12.50 and 1,234.56 when the point does, with --decimal-comma).
const char* number_problem(const char* text, size_t length, const NumberSyntax& syntax,
                           bool* likely_decimal_mark);
