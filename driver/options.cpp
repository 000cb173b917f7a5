#include "driver/options.h"

const OptionEntry option_table[OPTION_ROWS] = {
    {'?', OPTION_FLAG, &Options::show_usage},      {'T', OPTION_CHARACTER, &Options::title_mode},
    {'t', OPTION_CHARACTER, &Options::title_mode}, {'W', OPTION_FLAG, &Options::field_per_line},
    {'w', OPTION_FLAG, &Options::field_per_line},  {'c', OPTION_FLAG, &Options::csv},
};

int16_t parse_options(int count, char** arguments, const OptionEntry* table, int rows,
                      Options& options) {
    int16_t names = 1;
    int write = 1;
    for (int i = 1; i < count; ++i) {
        char* argument = arguments[i];
        if (argument[0] != '-') {
            arguments[write++] = argument;
            ++names;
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
            if (row == nullptr) return static_cast<int16_t>(-i);
            ++p;
            if (row->kind == OPTION_FLAG) {
                options.*row->target = 1;
            } else {
                options.*row->target = static_cast<unsigned char>(*p);
                if (*p != '\0') ++p;
            }
        }
    }
    return names;
}
