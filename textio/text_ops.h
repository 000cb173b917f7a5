#pragma once

#include <cstdint>

#include "kernels/bytes.h"

// The small text operations that every floor shares.

// What is passed over before a number: white space but CR.
constexpr bool is_space_before_number(char c) { return is_white_space(c) && c != '\r'; }

// Removes the white space at the end of the text, in place.
void trim_trailing(char* text);

// Removes the white space at both ends, in place; the rest moves to the start of the buffer.
void trim_both(char* text);

// Reads an optionally negative decimal number after spaces, tabs and LFs (not CRs), up to end
// at the most (a NUL byte is a character like any other). Moves *position to the first
// character after the digits; no digits give 0. The value does not wrap: a magnitude beyond
// 2^63 - 1 stays at 2^63 - 1. It reads the lengths of the instruction-file and the parts of
// fractions; what an N field holds is the grammar's (kernels/number_grammar.h).
int64_t scan_integer(const char** position, const char* end);

// A copy of the text in memory of its own, exactly as long as the text and its end mark, or
// nullptr when the memory cannot be had. Its owner frees it (a field table frees its names).
char* copy_text(const char* text);
