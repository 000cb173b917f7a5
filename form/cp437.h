#pragma once

#include <string>

// Appends how the terminal shows the code page 437 character c: its UTF-8 text, or on a
// terminal without UTF-8 an ASCII stand-in (- for the single line, = for the double).
void append_cp437(std::string& out, unsigned char c, bool utf8);
