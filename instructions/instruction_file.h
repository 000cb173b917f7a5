#pragma once

#include <cstdint>

// One field of the from-file record.
struct FieldSpec {
    char type;       // N, B, S or C, always upper case
    int16_t length;  // record characters the field takes
    char* name;      // may be empty; used for the title line
};

inline constexpr int MAX_FIELDS = 100;
// The greatest total of the field lengths, and the capacity of a line buffer.
inline constexpr int MAX_LINE_LENGTH = 1025;

extern FieldSpec field_table[MAX_FIELDS];
extern int16_t field_count;

// Reads instruction_stream to its end into the field table and reports it on the console.
// Any fault in the file ends the run with its fatal error.
void read_instructions();
