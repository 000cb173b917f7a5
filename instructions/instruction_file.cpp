#include "instructions/instruction_file.h"

#include <cstdlib>
#include <cstring>

#include "driver/fatal.h"
#include "instructions/text_ops.h"
#include "textio/console.h"
#include "textio/stream.h"

FieldSpec field_table[MAX_FIELDS];
int16_t field_count = 0;

namespace {

bool is_field_type(char c) { return c == 'C' || c == 'N' || c == 'S' || c == 'B'; }

// Lengths are read without wrapping around; a length this big is kept at this value, which
// is far above any total that can be accepted.
constexpr int64_t LENGTH_CAP = 999999999;

// The length from column 2: digits up to the first white space, or, when column 2 is white
// space, the first number after it. A minus sign is refused like any other non-digit.
int64_t read_length(char* line, const char** rest) {
    const char* p = line + 1;
    for (const char* q = p; *q != '\0' && !is_white_space(*q); ++q) {
        if (!is_digit(*q)) fatal_error(5, line);
    }
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    if (*p == '-') fatal_error(5, line);
    int64_t length = 0;
    for (; is_digit(*p); ++p) {
        length = length * 10 + (*p - '0');
        if (length > LENGTH_CAP) length = LENGTH_CAP;
    }
    *rest = p;
    return length;
}

}  // namespace

void read_instructions() {
    console_print("\nReading %s for instructions", instruction_name);
    field_count = 0;
    int64_t total = 0;
    bool overflow = false;
    char line[MAX_LINE_LENGTH];
    while (stream_read_line(line, sizeof line, instruction_stream) != nullptr) {
        if (line[0] == '\n' || line[0] == '\r') continue;
        if (field_count == MAX_FIELDS) {
            overflow = true;
            break;
        }
        if (line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
        if (!is_field_type(line[0])) fatal_error(4, line);
        FieldSpec& field = field_table[field_count];
        field.type = line[0];

        const char* rest;
        int64_t length = read_length(line, &rest);
        // A length too big for the table is refused below through the total.
        total += length;
        field.length = static_cast<int16_t>(length > MAX_LINE_LENGTH ? MAX_LINE_LENGTH : length);

        // The name is what follows the length, trimmed at both ends.
        memmove(line, rest, strlen(rest) + 1);
        trim_both(line);
        free(field.name);  // only a second reading in one process finds a name here
        field.name = copy_text(line);
        if (field.name == nullptr) fatal_error(9, nullptr);
        ++field_count;
    }
    if (stream_read_failed(instruction_stream)) {
        fatal_system_error(8, instruction_path, "cannot read instruction-file", instruction_path,
                           stream_error(instruction_stream));
    }
    if (overflow) {
        number_to_text(field_count, detail_buffer);
        fatal_error(7, detail_buffer);
    }
    if (total > MAX_LINE_LENGTH) {
        number_to_text(total, detail_buffer);
        fatal_error(6, detail_buffer);
    }
    console_print("\n\t- OK, looking for %d fields in %s", field_count, from_name);
    console_print("\n\t- Total length of fields in %s is %d\n", from_name,
                  static_cast<int16_t>(total));
}
