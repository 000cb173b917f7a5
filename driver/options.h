#pragma once

#include <cstdint>

// The option values, set once by parse_options.
extern int16_t show_usage;
extern int16_t title_mode;      // 0: no title line; q or Q: quoted names; else plain names
extern int16_t field_per_line;  // nonzero: each field on a line of its own
// nonzero: output that CSV readers load as it stands: a double quote inside a C field is
// doubled, the title line names only the fields written, and no Ctrl-Z ends the to-file.
extern int16_t csv_output;

enum OptionKind : uint8_t {
    OPTION_NUMBER = 0,     // a number right after the letter
    OPTION_FLAG = 1,       // stores 1
    OPTION_CHARACTER = 2,  // the character right after the letter
    OPTION_TEXT = 3,       // the rest of the argument
    OPTION_PROCEDURE = 4,  // calls the target with the rest of the argument
};

struct OptionEntry {
    char letter;
    OptionKind kind;
    union {
        int16_t* value;
        const char** text;
        void (*procedure)(const char* rest);
    } target;
};

inline constexpr int OPTION_ROWS = 6;
extern const OptionEntry option_table[OPTION_ROWS];

// Walks the arguments after entry 0, sets the option values and moves the file names to
// entries 1 onward in their order. Gives 1 plus the number of names, or minus the position of
// the argument that holds a letter the table lacks.
int16_t parse_options(int count, char** arguments, const OptionEntry* table, int rows);

// Sets the option values back to 0 (tests run the sequence more than once).
void reset_options();
