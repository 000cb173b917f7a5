#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/options.h"

// The command line of rk: one table of its options, each defined once (its letter, its long
// name, the value it takes, its lines in --help and its entry in the manual), from which the
// reader of the command line, the help text and the manual's section of options are made.

// How an option takes its value.
enum class ValueForm : uint8_t {
    none,       // a flag: -w, --sync; --sync=1 is refused
    character,  // the character right after its letter, none when the letter ends its argument
    number,     // a number of processors from 1 to 32767: -j4, -j 4, --jobs=4
    required,   // --NAME=VALUE
    optional,   // --NAME or --NAME=VALUE
};

enum class OptionId : uint8_t {
    title,
    per_line,
    csv,
    force,
    sync,
    jobs,
    quiet,
    range,
    records,
    start_offset,
    end_offset,
    binary,
    float_form,
    split,
    usage,
    help,
    version,
    end_of_options,  // --
    encoding,
    decimal_comma,
    select,
    skip,
    bom,
    separator,
    blank,
    century,
    schema,
    format,
    table,
    check,
    strict,
    preview,
    layout_from,
    record,
    redefine,
};

// Where the option stands in --help and in the manual.
enum class OptionGroup : uint8_t { main, exports, data };

struct OptionSpec {
    OptionId id;
    OptionGroup group;
    char letter;       // -t; 0 for none
    char same_letter;  // another letter that is the same option: -T; 0 for none
    const char* name;  // its long name without the two minus signs; nullptr for none
    ValueForm value;
    // What the option wants when its value is missing or wrong, as its message says after the
    // option ("rk: option '--preview=0' wants a number of records from 1 to 1000 after the =");
    // nullptr when the value is checked later or no message needs it.
    const char* wants;
    const char* help;    // its lines in --help, nullptr for none
    const char* manual;  // its entry in the manual's section of options (roff)
};

// The options, in the order of --help and of the manual within their groups.
extern const OptionSpec OPTION_TABLE[];
extern const size_t OPTION_COUNT;

// What the command line asks for.
enum class Action : uint8_t {
    help,         // -h or --help: the help text alone
    version,      // --version
    split,        // --split=N FROM
    usage,        // -?: the banner and the short usage
    check,        // --check[=FILE] FROM INSTRUCTIONS
    preview,      // --preview[=N] FROM INSTRUCTIONS
    translate,    // FROM TO INSTRUCTIONS, or no names for the form
    layout_from,  // --layout-from=KIND:FILE: the layout made from FILE, on standard output
};

// An argument that the reader refused; the reading stops there.
enum class Refusal : uint8_t {
    none,
    unknown_option,   // a letter or a long option that the table lacks
    no_jobs_number,   // -j, -j0, --jobs=x: no number of processors
    wrong_value,      // a value that the option cannot take: OptionSpec::wants says why
    no_value_wanted,  // --sync=1: the option takes none
    lone_minus,       // - alone, which is neither an option nor a name
    split_usage,      // --split with other options, another --split or not one name
};

struct CommandLine {
    Action action = Action::translate;
    Options options;
    std::vector<const char*> names;  // in their order
    uint64_t split_ranges = 0;       // --split=N
    Refusal refusal = Refusal::none;
    const char* refused = nullptr;       // the argument refused
    const char* letter = nullptr;        // where in it the unknown letter stands (unknown_option)
    const OptionSpec* option = nullptr;  // the option whose value is wrong
};

// Reads the arguments after entry 0, which are never changed. The first of -h, --help and
// --version (before a --) wins over everything; then --split; then the options and names in
// their order, up to the first argument refused, -? wins over what is refused after it.
CommandLine read_command_line(int count, char** arguments);

// The help text of --help, made from the table.
std::string help_text();

// The manual's section of options, from ".SH OPTIONS" on, made from the table.
std::string manual_options();

// How an unknown option is named in its message, in a buffer of UNKNOWN_OPTION_SIZE bytes:
// the letter after a minus sign ('-z', a character of several UTF-8 bytes whole), or the whole
// argument when it begins with two minus signs ('--frobnicate').
inline constexpr int UNKNOWN_OPTION_SIZE = 256;
char* name_unknown_option(const char* argument, const char* letter, char* buffer);

// Reads START:END, two byte offsets in decimal with START no greater than END.
bool parse_range(const char* text, uint64_t* start, uint64_t* end);
