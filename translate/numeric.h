#pragma once

#include <cstddef>

#include "kernels/kernels.h"

// Puts an N field's bytes at out and gives the end: its cleaned text, or the value of a
// fraction in the number form, never quoted. length is the number of the field's characters
// that the record holds. out has room for
// field_output_bound and BUFFER_MARGIN more, and text is followed by BUFFER_MARGIN readable
// bytes.
inline char* put_numeric_field(char* out, const char* text, size_t length);

// Cleans the first length characters of source into destination (which holds length + 1
// bytes, and at least 2; no more are written): white space trimmed, currency and grouping marks
// removed, a sign from parentheses, minus signs or the first "CR", letters upper-cased, "0" for
// nothing left. Returns the length of the cleaned text.
size_t clean_number(const char* source, size_t length, char* destination);

// The value of a cleaned text of length bytes that holds a slash: a simple fraction (1/2) or
// a mixed number (3 1/2); a zero denominator gives 0. The text ends at its length (a NUL byte
// is a character like any other); the parts are read in 64 bits, and a part too big for them
// counts as 2^63 - 1.
double fraction_value(const char* text, size_t length);

// put_numeric_field, which also sets *needs_full_test unless the field is clean (then
// number_problem finds nothing in it), and leaves it alone when it is: the check on the way of
// a translation learns it from the kernel that cleans the field. It may send a few clean
// fields to the full test ("12.").
char* put_checked_number(char* out, const char* text, size_t length, bool* needs_full_test);

// The full cleaning of put_numeric_field, for any field.
char* put_cleaned_number(char* out, const char* text, size_t length);
// The full cleaning, and the test of put_checked_number: for the fields that the fast path
// leaves to them.
char* put_fully_checked_number(char* out, const char* text, size_t length, bool* needs_full_test);

inline char* put_numeric_field(char* out, const char* text, size_t length) {
    if (char* end = kernels().put_simple_number(out, text, length)) return end;
    return put_cleaned_number(out, text, length);
}
