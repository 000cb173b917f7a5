#pragma once

#include <cstddef>
#include <cstdint>

// The number forms of records written by mainframes and PC COBOL, each read from the field's
// bytes by one scalar function that puts the value's decimal text at out and gives the end, or
// gives nullptr when the bytes are not of the form (nothing is then written):
// - packed decimal (P, COMP-3): two digits a byte, the last nibble the sign (C, A, E, F
//   positive, D, B negative);
// - binary (I signed, two's complement; U unsigned), 1, 2, 4 or 8 bytes, big- or
//   little-endian;
// - floating point (F, COMP-1 and COMP-2): IBM hexadecimal or IEEE 754, 4 or 8 bytes, written
//   as the shortest decimal that reads back as the same double;
// - zoned decimal (Z) whose last byte carries the sign in its zone: on an EBCDIC file the
//   nibbles (zone C or F positive, D negative, the digits in the low nibbles), and on an ASCII
//   file the negative digits p to y that PC COBOL writes.
// The decimals d (0 to 9, or -1 for none) put a point before the last d digits, leading zeros
// dropped but one before the point; a value of zero has no minus sign, but in a zoned field,
// which keeps it as the zoned fields of lines do.

// What is wrong with a field's bytes, for the warning that tells it.
enum class FormFault : unsigned char {
    none,
    digit,     // a nibble above 9 among the digits
    sign,      // a sign nibble that is no sign
    zone,      // a zone that is no zone of a zoned digit
    not_real,  // an IEEE infinity or NaN, which no decimal names
    date,      // a D field that holds no date that exists
};
const char* form_fault_text(FormFault fault);

// The room a value's text may take: a sign, 32 digits of a packed field of 16 bytes, a point
// and "0.", or the 24 characters of a double.
inline constexpr size_t BINARY_NUMBER_SIZE = 40;

char* put_packed(char* out, const unsigned char* bytes, size_t length, int decimals,
                 FormFault* fault);
char* put_binary(char* out, const unsigned char* bytes, size_t length, bool is_signed, bool little,
                 int decimals);
char* put_float(char* out, const unsigned char* bytes, size_t length, bool ieee, bool little,
                FormFault* fault);
// Z on an EBCDIC file: every byte's high nibble F (blanks, x'40', around the digits are
// passed over), the last one's C, F or D.
char* put_zoned_nibbles(char* out, const unsigned char* bytes, size_t length, int decimals,
                        FormFault* fault);

// Whether a zoned field of an ASCII file ends in a negative digit of PC COBOL (p to y), and the
// overpunched letter that the zoned form reads as the same digit, negative (} J to R).
inline bool is_pc_negative_digit(unsigned char c) { return c >= 0x70 && c <= 0x79; }
inline char overpunched_negative(unsigned char c) {
    return c == 0x70 ? '}' : static_cast<char>('J' + (c - 0x71));
}
