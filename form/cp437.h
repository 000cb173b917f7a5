#pragma once

#include <cstdint>
#include <string>

// Appends how the terminal shows the code page 437 character c: its UTF-8 text, or on a
// terminal without UTF-8 an ASCII stand-in (- for the single line, = for the double).
void append_cp437(std::string& out, unsigned char c, bool utf8);

// The byte of code page 437 above 127 that shows the Unicode character, or -1 when none does.
int cp437_from_code_point(uint32_t code_point);
