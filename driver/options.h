#pragma once

#include <cstdint>

#include "driver/export_options.h"
#include "instructions/layout_import.h"
#include "translate/translate.h"

// The option values of one run, all 0 until parse_options sets them: those of the to-file,
// which the translation is given as they are, and the usage text's.
struct Options : OutputOptions {
    int16_t show_usage = 0;
    int16_t show_help = 0;  // nonzero: -h, the same as --help
    // -f, --force: write the to-file even when it looks like the from-file of the layout.
    int16_t force = 0;
    // --sync: the new to-file and its folder reach the disk before the run completes.
    int16_t sync = 0;
    // The long options of real exports (--encoding and the others), as given.
    ExportTexts export_texts;
    // -j N: the processors to translate on, 1 being the record loop alone; 0 (not given)
    // leaves it to the run.
    int16_t jobs = 0;
    // rk --check FROM INSTRUCTIONS: nonzero to check the from-file against the layout instead
    // of translating it; check_file names the CSV copy of every problem (nullptr for none).
    int16_t check = 0;
    const char* check_file = nullptr;
    // rk --preview[=N] FROM INSTRUCTIONS: the number of records to show, 0 for no preview.
    int16_t preview = 0;
    int16_t quiet = 0;  // nonzero: no progress lines, only the banner, messages and completion
    // --range=START:END: only the lines that start at a byte offset in [range_start,
    // range_end) of a regular from-file are translated.
    bool has_range = false;
    uint64_t range_start = 0;
    uint64_t range_end = 0;
    // --record=NAME and --redefine=NAME: what the import of a copybook takes.
    ImportChoices import_choices;
    // --layout-from=KIND:FILE: the layout made from FILE is written to standard output.
    const char* layout_from = nullptr;
};

// How an option takes its value: a flag stores 1, a character option the character right
// after its letter (0 when there is none), a number option the number from 1 to 32767 right
// after its letter, or else the next argument (-j4, -j 4).
enum OptionKind : uint8_t {
    OPTION_FLAG = 1,
    OPTION_CHARACTER = 2,
    OPTION_NUMBER = 3,
};

struct OptionEntry {
    char letter;
    OptionKind kind;
    int16_t Options::*target;
};

inline constexpr int OPTION_ROWS = 10;
extern const OptionEntry option_table[OPTION_ROWS];

// A long option of the run that sets a flag: "--force" the same as -f, "--sync", "--strict".
struct LongFlag {
    const char* name;
    int16_t Options::*target;
};

// Takes a long option of the run that has a value or none (--check, --check=FILE, --preview,
// --preview=N) into the option values; false for an argument that is none of them.
bool parse_long_option(const char* argument, Options& options);
// A long option with a value, --NAME=VALUE: its name and the operation that takes its value,
// which gives false when it refuses the value.
struct LongOptionEntry {
    const char* name;
    bool (*take)(const char* value, Options& options);
    const char* wants;  // the value it takes, as its message says: " wants START:END, ..."
};
inline constexpr int LONG_OPTION_ROWS = 1;
extern const LongOptionEntry long_option_table[LONG_OPTION_ROWS];

// What the long option of the argument wants of its value, as its message says; nullptr when
// the argument is no long option of the table.
const char* long_option_wants(const char* argument);

// Reads START:END, two byte offsets in decimal with START no greater than END.
bool parse_range(const char* text, uint64_t* start, uint64_t* end);

// Walks the arguments after entry 0, sets the option values and moves the file names to
// entries 1 onward in their order; --jobs=N is -j N. Gives 1 plus the number of names, or
// minus the position of the argument that holds a letter the table lacks, a long option that
// is not known (nor one of the export options) or a value that long_option_table refuses
// (then *unknown, when given, points at that letter in its argument, at the second minus sign
// of a long option), or a number option without its number.
int16_t parse_options(int count, char** arguments, const OptionEntry* table, int rows,
                      Options& options, const char** unknown = nullptr);

// How an unknown option is named in its message, in a buffer of UNKNOWN_OPTION_SIZE bytes:
// the letter after a minus sign ('-z', a character of several UTF-8 bytes whole), or the whole
// argument when it begins with two minus signs ('--frobnicate').
inline constexpr int UNKNOWN_OPTION_SIZE = 256;
char* name_unknown_option(const char* argument, const char* letter, char* buffer);
