#pragma once

#include <cstddef>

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

// The quick roads of put_numeric_field, for a field of at most sixteen bytes of digits, points,
// white space, the marks that are removed ($ + ,), the negative marks (parentheses and minus
// signs) and (SSSE3 only) a closing "CR": the common shapes of amounts. Each puts the cleaned
// text at out and gives its end, or gives nullptr for a field that it leaves to the full
// cleaning. The program takes the SSSE3 road where the processor has it, with the bit
// operations of BMI1 (has_ssse3 tells both).
#if defined(__SSE2__)
char* put_simple_number_sse2(char* out, const char* text, size_t length);
char* put_simple_number_ssse3(char* out, const char* text, size_t length);
bool has_ssse3();
#endif
// The quick road this processor takes, or nullptr when it has none.
extern char* (*const put_simple_number)(char* out, const char* text, size_t length);

// put_numeric_field, which also sets *doubtful unless it is sure that the field is a number with
// no likely decimal comma (then number_problem finds nothing in it), and leaves it alone when it
// is: the check on the way of a translation learns it from the classes of the bytes that the
// cleaning tells anyway. It may doubt a few fields that surely_a_number is sure of ("12.").
extern char* (*const put_checked_number)(char* out, const char* text, size_t length,
                                         bool* doubtful);

// The full cleaning of put_numeric_field, for any field.
char* put_cleaned_number(char* out, const char* text, size_t length);
// The full cleaning, and the full number test of put_checked_number: for the fields that the
// quick road leaves to them.
char* put_fully_checked_number(char* out, const char* text, size_t length, bool* doubtful);

inline char* put_numeric_field(char* out, const char* text, size_t length) {
    if (put_simple_number != nullptr) {
        if (char* end = put_simple_number(out, text, length)) return end;
    }
    return put_cleaned_number(out, text, length);
}
