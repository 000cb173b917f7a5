#include "instructions/instruction_file.h"

#include <cstdlib>
#include <cstring>

#include "textio/console.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "textio/number_form.h"
#include "textio/stream.h"
#include "textio/text_ops.h"

FieldTable::~FieldTable() {
    for (int i = 0; i < count; ++i) free(fields[i].name);
}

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
        if (!is_digit(*q)) fatal_error(FATAL_FIELD_LENGTH, line);
    }
    while (is_space_before_number(*p)) ++p;
    if (*p == '-') fatal_error(FATAL_FIELD_LENGTH, line);
    int64_t length = scan_integer(&p, p + strlen(p));
    *rest = p;
    return length > LENGTH_CAP ? LENGTH_CAP : length;
}

}  // namespace

void read_instructions(const NamedFile& instructions, const NamedFile& from, FieldTable& table) {
    console_print("\nReading %s for instructions", instructions.name);
    int64_t total = 0;
    bool overflow = false;
    char line[MAX_LINE_LENGTH];
    while (stream_read_line(line, sizeof line, instructions.stream) != nullptr) {
        if (line[0] == '\n') continue;
        if (table.count == MAX_FIELDS) {
            overflow = true;
            break;
        }
        if (line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
        if (!is_field_type(line[0])) fatal_error(FATAL_FIELD_TYPE, line);
        FieldSpec& field = table.fields[table.count];
        field.type = line[0];

        const char* rest;
        int64_t length = read_length(line, &rest);
        // A length too big for the table is refused below through the total.
        total += length;
        field.length = static_cast<int16_t>(length > MAX_LINE_LENGTH ? MAX_LINE_LENGTH : length);

        // The name is what follows the length, trimmed at both ends.
        memmove(line, rest, strlen(rest) + 1);
        trim_both(line);
        field.name = copy_text(line);
        if (field.name == nullptr) fatal_error(FATAL_MEMORY, nullptr);
        ++table.count;
    }
    if (stream_read_failed(instructions.stream)) {
        fatal_system_error(FATAL_INSTRUCTION_FILE, instructions.whole_name(),
                           "cannot read instruction-file", instructions.whole_name(),
                           stream_error(instructions.stream));
    }
    char number[NUMBER_TO_TEXT_SIZE];
    if (overflow) fatal_error(FATAL_FIELD_COUNT, number_to_text(table.count, number));
    if (total > MAX_LINE_LENGTH) fatal_error(FATAL_LINE_LENGTH, number_to_text(total, number));
    console_print("\n\t- OK, looking for %d fields in %s", table.count, from.name);
    console_print("\n\t- Total length of fields in %s is %d\n", from.name,
                  static_cast<int16_t>(total));
}
