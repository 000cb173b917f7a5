#pragma once

#include <cstddef>
#include <cstdint>

// The forms of numbers beyond the plain N field: a decimal comma, implied decimals (Nw.d) and
// zoned decimals with an overpunched sign (Zw.d). A field of none of them is a plain N field
// and is written by put_numeric_field alone.
struct NumberForm {
    // A comma is the decimal mark, and a point, or blanks between two digits, group thousands
    // (--decimal-comma). A field that holds a slash keeps its blanks: it is a fraction.
    bool decimal_comma = false;
    // The last d digits are decimals when the field holds no decimal mark of its own; -1 for
    // none. Leading zeros of such a field are dropped, one kept before the point.
    int8_t decimals = -1;
    // Z: digits, the last one overpunched with the sign ({ A..I +0..+9, } J..R -0..-9, or a
    // plain digit, positive). A field that does not fit is written by the N rules (without
    // decimals) and is no number.
    bool zoned = false;
    // --blank=empty: a field of only blanks or only NUL bytes is written as nothing.
    bool blank_empty = false;

    bool plain() const { return !decimal_comma && decimals < 0 && !zoned && !blank_empty; }
};

// Puts the sign and the k digits with the last d of them as decimals, leading zeros dropped
// but one before the point, and gives the end.
char* put_with_decimals(char* out, bool negative, const char* digits, size_t k, size_t d);

// Puts an N or Z field's bytes in its form at out and gives the end, as put_numeric_field
// does: length is the number of the field's characters that the record holds, out has room
// for the N field's bound (the decimals add a point and at most "0." and nine digits) and
// BUFFER_MARGIN more, and text is followed by BUFFER_MARGIN readable bytes. A field of a form
// with decimals (Nw.d, Zw.d) that is not of that form (number_form_problem) is written empty.
char* put_formed_number(char* out, const char* text, size_t length, const NumberForm& form);

// Whether an N or Z field is a number of its form: nullptr when it is, else what makes it
// none. Z: the field fits the zoned form (blanks, which are written 0, do), "not a zoned
// number" otherwise. N: number_problem with the decimal mark of the form; with implied
// decimals also a field with a digit, or blanks alone, whose grouping marks come with a
// decimal mark, and that is written as a decimal number. *likely_decimal_mark is set for a
// number whose grouping mark is likely its decimal mark (number_problem).
const char* number_form_problem(const char* text, size_t length, const NumberForm& form,
                                bool* likely_decimal_mark);
// number_form_problem finds nothing.
bool numeric_field_is_number(const char* text, size_t length, const NumberForm& form);
