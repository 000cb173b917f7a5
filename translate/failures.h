#pragma once

#include <cstdint>

// The failures of a translation itself, beside those of the files and the layout
// (textio/fatal.h): their codes, whose messages the driver prints.

// A tab in the from-file ends the translation.
inline constexpr int16_t FATAL_TAB = 10;
// --strict: the from-file holds a line that the check finds a problem in.
inline constexpr int16_t FATAL_PROBLEMS = 13;
