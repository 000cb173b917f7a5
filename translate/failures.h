#pragma once

#include <cstdint>

// The failures of a translation itself, beside those of the files and the layout
// (textio/fatal.h): their codes, whose messages the driver prints.

// A tab in the from-file ends the translation.
inline constexpr int16_t FATAL_TAB = 10;
// --strict: the from-file holds a line that the check finds a problem in.
inline constexpr int16_t FATAL_PROBLEMS = 13;
// Records with descriptor words (--records=v, vb): a word that gives no length that can be
// read, after which the next record cannot be found, ends the translation.
inline constexpr int16_t FATAL_RECORD_LOST = 15;
