/*
 * Sorts the command line into options and names. Short letters are looked up in a table whose rows
 * point at members of Options; long options are offered in turn to the built-in ones, the export
 * options and the table of long options with values. Names are moved to the front of the argument
 * array, and a refusal comes back as the negative index of its argument. Two further functions
 * help to word that refusal: one tells what a long option wants, the other spells the option to
 * show.
 */
#include "driver/options.h"

#include <cstring>

#include "translate/preview.h"

// Rows that share a member overwrite each other, so of -T and -t the later one counts. A --force
// on the command line sets the same member as -f.
const OptionEntry option_table[OPTION_ROWS] = {
    {'?', OPTION_FLAG, &Options::show_usage},      {'T', OPTION_CHARACTER, &Options::title_mode},
    {'t', OPTION_CHARACTER, &Options::title_mode}, {'W', OPTION_FLAG, &Options::field_per_line},
    {'w', OPTION_FLAG, &Options::field_per_line},  {'c', OPTION_FLAG, &Options::csv},
    {'h', OPTION_FLAG, &Options::show_help},       {'f', OPTION_FLAG, &Options::force},
    {'j', OPTION_NUMBER, &Options::jobs},          {'q', OPTION_FLAG, &Options::quiet},
};

namespace {

const LongFlag long_flags[] = {
    {"--force", &Options::force},
    {"--sync", &Options::sync},
    {"--strict", &Options::strict},
};

// Sets the flag of a long option; false for an argument that is none of them.
bool take_long_flag(const char* argument, Options& options) {
    for (const LongFlag& flag : long_flags) {
        if (strcmp(argument, flag.name) == 0) {
            options.*flag.target = 1;
            return true;
        }
    }
    return false;
}

// The number from 1 to 32767 that the text holds, digits alone; 0 when it holds none.
int16_t option_number(const char* text) {
    long value = 0;
    if (*text == '\0') return 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return 0;
        value = value * 10 + (*text - '0');
        // Checked after each digit, so the value is at most 327679 here and cannot overflow. Since
        // 0 means refused, a text of zeros is refused too.
        if (value > 32767) return 0;
    }
    return static_cast<int16_t>(value);
}

// A decimal byte offset; the rest of the text goes to *end.
bool parse_offset(const char* text, uint64_t* value, const char** end) {
    // Needs one digit at least, so ":5" has no offset. The outputs are written only on success.
    if (*text < '0' || *text > '9') return false;
    uint64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        auto digit = static_cast<uint64_t>(*text - '0');
        // No file is larger than the greatest offset the system can seek to.
        if (n > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) return false;
        n = n * 10 + digit;
    }
    *value = n;
    *end = text;
    return true;
}

bool take_range(const char* value, Options& options) {
    if (value == nullptr || !parse_range(value, &options.range_start, &options.range_end)) {
        return false;
    }
    // A flag of its own, because 0:0 is a valid range and cannot stand for none given.
    options.has_range = true;
    return true;
}

// The row of a long option: the argument is --NAME, or --NAME=VALUE; *value is then the text
// after the =, or nullptr.
const LongOptionEntry* find_long_option(const char* argument, const char** value) {
    const char* name = argument + 2;
    const char* equals = strchr(name, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
    for (const LongOptionEntry& row : long_option_table) {
        // Comparing the lengths first keeps a mere beginning from matching: --ran=1:2 has a name
        // of 3 characters, not the 5 of range.
        if (strlen(row.name) == length && strncmp(row.name, name, length) == 0) {
            *value = equals != nullptr ? equals + 1 : nullptr;
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

bool parse_long_option(const char* argument, Options& options) {
    if (strcmp(argument, "--check") == 0) {
        options.check = 1;
        return true;
    }
    if (strncmp(argument, "--check=", 8) == 0 && argument[8] != '\0') {
        options.check = 1;
        options.check_file = argument + 8;
        return true;
    }
    if (strcmp(argument, "--preview") == 0) {
        options.preview = 10;
        return true;
    }
    if (strncmp(argument, "--preview=", 10) == 0) {
        // A number of records from 1 to the most a preview shows, digits alone.
        const char* p = argument + 10;
        int records = 0;
        // Stops once the number passes the limit, so a long row of digits cannot overflow the int;
        // the test below then refuses it.
        for (; *p >= '0' && *p <= '9' && records <= MAX_PREVIEW_RECORDS; ++p) {
            records = records * 10 + (*p - '0');
        }
        if (*p != '\0' || p == argument + 10 || records < 1 || records > MAX_PREVIEW_RECORDS) {
            return false;
        }
        options.preview = static_cast<int16_t>(records);
        return true;
    }
    return take_long_flag(argument, options);
}

// Names stand here without their minus signs, which find_long_option skips; long_values keeps
// them.
const LongOptionEntry long_option_table[LONG_OPTION_ROWS] = {
    {"range", take_range, " wants START:END, two byte offsets, START no greater than END"},
};

namespace {

// What a long option wants of its value, by its name (with its two minus signs).
struct LongValue {
    const char* name;
    const char* with_value;     // what is wrong with the value given, nullptr: it is right
    const char* without_value;  // what is wrong when none is given, nullptr: none is right
};
const LongValue long_values[] = {
    {"--check", " wants the name of a file after the =", nullptr},
    {"--preview", " wants a number of records from 1 to 1000 after the =", nullptr},
    {"--jobs", nullptr, " wants a number of processors from 1 to 32767: --jobs=N"},
    {"--force", " takes no value", nullptr},
    {"--sync", " takes no value", nullptr},
    {"--strict", " takes no value", nullptr},
    {"--help", " takes no value", nullptr},
    {"--version", " takes no value", nullptr},
    {"--decimal-comma", " takes no value", nullptr},
    {"--bom", " takes no value", nullptr},
    {"--encoding", nullptr, " wants a code page: --encoding=NAME"},
    {"--select", nullptr, " wants a column and a text: --select=COLUMN:TEXT"},
    {"--skip", nullptr, " wants a number of lines: --skip=N"},
    {"--separator", nullptr, " wants a separator: --separator=C"},
    {"--split", nullptr, " wants a number of ranges: --split=N"},
};

}  // namespace

const char* long_option_wants(const char* argument) {
    const char* value = nullptr;
    if (argument[0] != '-' || argument[1] != '-') return nullptr;
    const LongOptionEntry* row = find_long_option(argument, &value);
    if (row != nullptr) return row->wants;
    const char* equals = strchr(argument, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - argument) : strlen(argument);
    for (const LongValue& option : long_values) {
        if (strlen(option.name) == length && strncmp(option.name, argument, length) == 0) {
            // The text depends on whether an = was there: --force=1 gives " takes no value", while
            // a bare --skip gives the text that asks for a number of lines.
            return equals != nullptr ? option.with_value : option.without_value;
        }
    }
    return nullptr;
}

bool parse_range(const char* text, uint64_t* start, uint64_t* end) {
    uint64_t first = 0;
    uint64_t last = 0;
    // The parameter serves as the cursor: for "10:20" the first call leaves it on the colon, the
    // increment steps over that, and the second call must end at the closing zero. Equal offsets
    // pass.
    if (!parse_offset(text, &first, &text) || *text++ != ':') return false;
    if (!parse_offset(text, &last, &text) || *text != '\0' || first > last) return false;
    *start = first;
    *end = last;
    return true;
}

// Gives the number of names, the program's own included, or -i for a refused argument i. Names
// never move to a higher index, so no unread argument is overwritten and the refused one is still
// in its place. For "rk -c a.txt -- -b" the result is 3, with a.txt at index 1 and -b at index 2.
int16_t parse_options(int count, char** arguments, const OptionEntry* table, int rows,
                      Options& options, const char** unknown) {
    int16_t names = 1;
    int write = 1;
    bool names_only = false;  // after --, every argument is a name
    for (int i = 1; i < count; ++i) {
        char* argument = arguments[i];
        if (names_only || argument[0] != '-') {
            arguments[write++] = argument;
            ++names;
            continue;
        }
        if (strcmp(argument, "--") == 0) {
            names_only = true;
            continue;
        }
        if (argument[1] == '\0') {
            // A minus sign alone is neither an option nor a name.
            if (unknown != nullptr) *unknown = argument;
            return static_cast<int16_t>(-i);
        }
        if (strncmp(argument, "--jobs=", 7) == 0) {
            options.jobs = option_number(argument + 7);
            // Leaves *unknown untouched, as -j does for a bad number: the option is known, its
            // value is wrong.
            if (options.jobs == 0) return static_cast<int16_t>(-i);
            continue;
        }
        if (argument[1] == '-') {
            // A false means either not mine or a wrong value, so a refused --preview=0 also passes
            // through the later steps before it fails.
            if (parse_long_option(argument, options)) continue;
            if (take_export_option(argument, options.export_texts)) continue;
            const char* value = nullptr;
            const LongOptionEntry* row = find_long_option(argument, &value);
            if (row == nullptr || !row->take(value, options)) {
                if (unknown != nullptr) *unknown = argument + 1;
                return static_cast<int16_t>(-i);
            }
            continue;
        }
        const char* p = argument + 1;
        while (*p != '\0') {
            const OptionEntry* row = nullptr;
            for (int r = 0; r < rows; ++r) {
                if (table[r].letter == *p) {
                    row = &table[r];
                    break;
                }
            }
            if (row == nullptr) {
                if (unknown != nullptr) *unknown = p;
                return static_cast<int16_t>(-i);
            }
            ++p;
            if (row->kind == OPTION_FLAG) {
                options.*row->target = 1;
            } else if (row->kind == OPTION_NUMBER) {
                // The rest of the argument, or the next one.
                int at = i;
                // "-j4" reads the rest of its argument; "-j 4" takes the next one and moves i past
                // it, so that 4 is not counted as a name. With nothing left, the empty text gives
                // 0.
                const char* digits = *p != '\0' ? p : i + 1 < count ? arguments[++i] : "";
                options.*row->target = option_number(digits);
                if (options.*row->target == 0) return static_cast<int16_t>(-at);
                // The number took the whole rest, so no letter can follow it: "-j4c" is refused.
                break;
            } else {
                // The next byte is the value and the letters go on after it: "-Tac" sets the title
                // mode to a, then the flag c. At the end of the argument the value is 0.
                options.*row->target = static_cast<unsigned char>(*p);
                if (*p != '\0') ++p;
            }
        }
    }
    return names;
}

char* name_unknown_option(const char* argument, const char* letter, char* buffer) {
    if (argument[0] == '-' && argument[1] == '-') {
        strncpy(buffer, argument, UNKNOWN_OPTION_SIZE - 1);
        // strncpy writes no closing zero when the argument fills the room.
        buffer[UNKNOWN_OPTION_SIZE - 1] = '\0';
        return buffer;
    }
    size_t n = 1;
    // Takes a whole UTF-8 character, so the message shows no broken one: é is 0xC3 0xA9, giving n
    // = 2. The closing zero is no continuation byte and stops the count. The buffer needs up to 6
    // bytes: the minus sign, 4 and the zero.
    while (n < 4 && (static_cast<unsigned char>(letter[n]) & 0xC0) == 0x80 &&
           static_cast<unsigned char>(letter[0]) >= 0xC0) {
        ++n;
    }
    buffer[0] = '-';
    memcpy(buffer + 1, letter, n);
    buffer[n + 1] = '\0';
    return buffer;
}
