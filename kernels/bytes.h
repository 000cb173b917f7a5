#pragma once

// The kinds of bytes that every floor shares.

// White space is exactly space, tab, LF and CR; vertical tab and form feed are not. The one
// statement of the rule: the tables and the vector kernels are made from it or tested against
// it.
constexpr bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Printable ASCII: the blank to the tilde.
constexpr bool is_printable(char c) {
    return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127;
}
