#include "driver/options.h"

#include <cstring>

int16_t show_usage = 0;
int16_t title_mode = 0;
int16_t field_per_line = 0;
int16_t csv_output = 0;

const OptionEntry option_table[OPTION_ROWS] = {
    {'?', OPTION_FLAG, {.value = &show_usage}},
    {'T', OPTION_CHARACTER, {.value = &title_mode}},
    {'t', OPTION_CHARACTER, {.value = &title_mode}},
    {'W', OPTION_FLAG, {.value = &field_per_line}},
    {'w', OPTION_FLAG, {.value = &field_per_line}},
    {'c', OPTION_FLAG, {.value = &csv_output}},
};

namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A number in decimal, octal (leading 0) or hexadecimal (0x), in 16-bit arithmetic that
// wraps; the scan goes on after its last digit.
int16_t scan_option_number(const char** position) {
    const char* p = *position;
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    bool negative = *p == '-';
    if (negative) ++p;
    uint16_t value = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (int digit; (digit = hex_value(*p)) >= 0; ++p) {
            value = static_cast<uint16_t>(value * 16u + static_cast<unsigned>(digit));
        }
    } else if (p[0] == '0') {
        for (; is_octal(*p); ++p) {
            value = static_cast<uint16_t>(value * 8u + static_cast<unsigned>(*p - '0'));
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
        }
    }
    *position = p;
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

}  // namespace

int16_t parse_options(int count, char** arguments, const OptionEntry* table, int rows) {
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
            switch (row->kind) {
                case OPTION_NUMBER:
                    *row->target.value = scan_option_number(&p);
                    break;
                case OPTION_FLAG:
                    *row->target.value = 1;
                    break;
                case OPTION_CHARACTER:
                    *row->target.value = static_cast<unsigned char>(*p);
                    if (*p != '\0') ++p;
                    break;
                case OPTION_TEXT:
                    *row->target.text = p;
                    p += strlen(p);
                    break;
                case OPTION_PROCEDURE:
                    row->target.procedure(p);
                    p += strlen(p);
                    break;
            }
        }
    }
    return names;
}

void reset_options() { show_usage = title_mode = field_per_line = csv_output = 0; }
