#pragma once

#include <cstdint>

// The option values of one run, all 0 until parse_options sets them.
struct Options {
    int16_t show_usage = 0;
    int16_t title_mode = 0;      // 0: no title line; q or Q: quoted names; else plain names
    int16_t field_per_line = 0;  // nonzero: each field on a line of its own
    // nonzero: output that CSV readers load as it stands: a double quote inside a C field is
    // doubled, the title line names only the fields written, and no Ctrl-Z ends the to-file.
    int16_t csv_output = 0;
};

// How an option takes its value: a flag stores 1, a character option the character right
// after its letter (0 when there is none).
enum OptionKind : uint8_t {
    OPTION_FLAG = 1,
    OPTION_CHARACTER = 2,
};

struct OptionEntry {
    char letter;
    OptionKind kind;
    int16_t Options::*target;
};

inline constexpr int OPTION_ROWS = 6;
extern const OptionEntry option_table[OPTION_ROWS];

// Walks the arguments after entry 0, sets the option values and moves the file names to
// entries 1 onward in their order. Gives 1 plus the number of names, or minus the position of
// the argument that holds a letter the table lacks.
int16_t parse_options(int count, char** arguments, const OptionEntry* table, int rows,
                      Options& options);
