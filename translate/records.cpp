#include "translate/records.h"

#include <cstring>

#include "driver/fatal.h"
#include "driver/options.h"
#include "instructions/text_ops.h"
#include "translate/numeric.h"

char field_buffer[MAX_LINE_LENGTH + BUFFER_MARGIN];

void copy_bounded(char* destination, const char* source, size_t n) {
    size_t i = 0;
    for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
    destination[i] = '\0';
}

void emit_bytes(const char* text, size_t length) {
    if (stream_write_bytes(text, length, to_stream) != 0) fatal_error(12, to_name);
}

void emit_text(const char* text) { emit_bytes(text, strlen(text)); }

void emit_raw(const char* text, size_t length) {
    if (stream_write_raw(text, length, to_stream) != 0) fatal_error(12, to_name);
}

void write_repeated_char(char c, int count, TextStream stream) {
    for (int i = 0; i < count; ++i) stream_write_char(c, stream);
}

void write_text_field(const char* text, int16_t length, char type, size_t available) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    if (type != 'B') {
        // The field is trimmed where it stands in the record; a trimmed field holds no LF.
        if (n > available) n = available;
        n = length_without_trailing_white(text, n);
    }
    if (char* out = stream_reserve(to_stream, n + 2 + BUFFER_MARGIN)) {
        // The usual case: the quoted field fits the output block as it is.
        out[0] = '"';
        if (type == 'B') {
            memset(out + 1, ' ', n);
        } else {
            copy_in_chunks(out + 1, text, n);
        }
        out[n + 1] = '"';
        stream_commit(to_stream, n + 2);
    } else {
        stream_write_char('"', to_stream);
        if (type == 'B') {
            write_repeated_char(' ', length, to_stream);
        } else {
            emit_raw(text, n);
        }
        stream_write_char('"', to_stream);
    }
    if (field_per_line != 0) emit_bytes("\n", 1);
}

void check_tabs(const char* line, size_t length, uint64_t line_number) {
    if (memchr(line, '\t', length) != nullptr) {
        format_text(detail_buffer, sizeof detail_buffer, "%u", line_number);
        fatal_error(10, detail_buffer);
    }
}

void report_progress(uint64_t line_number) {
    stream_print(console_stream, "\n\t%u lines written in %s", line_number, to_name);
}

namespace {

void write_title(int16_t count) {
    bool quoted = title_mode == 'q' || title_mode == 'Q';
    for (int16_t i = 0; i < count; ++i) {
        const char* name = field_table[i].name;
        if (quoted) {
            copy_bounded(field_buffer, name, MAX_LINE_LENGTH - 1);
            size_t n = strlen(field_buffer);
            write_text_field(field_buffer, static_cast<int16_t>(n), 'C', n);
        } else {
            emit_text(name);
        }
        if (i < count - 1) stream_write_char(',', to_stream);
    }
    emit_text("\n");
}

}  // namespace

// One entry of the field table as the record loop uses it: where the field starts in every
// record, and whether a comma follows it. S entries are left out: they are never written.
struct PlannedField {
    char type;
    int16_t length;
    size_t offset;
    bool comma;
};

uint64_t translate_records(int16_t count) {
    stream_print(console_stream, "\nReading %s...", from_name);
    if (title_mode != 0) write_title(count);

    // A field is written when it starts inside the record's text: the record loop of the
    // layout walks the fields while the remaining length is above 0, and that remaining
    // length is the text's length less the lengths of the fields before.
    PlannedField plan[MAX_FIELDS];
    int planned = 0;
    size_t offset = 0;
    for (int16_t j = 0; j < count; ++j) {
        const FieldSpec& field = field_table[j];
        if (field.type != 'S') {
            plan[planned++] = {field.type, field.length, offset,
                               j < count - 1 && field_per_line == 0};
        }
        offset += static_cast<size_t>(field.length);
    }

    char record[MAX_LINE_LENGTH + BUFFER_MARGIN];
    int stored = 0;
    uint64_t lines = 0;
    while (stream_read_line(record, MAX_LINE_LENGTH, from_stream, &stored) != nullptr) {
        ++lines;
        if (lines % 100 == 0) report_progress(lines);
        if (record[0] == '\n') continue;
        auto length = static_cast<size_t>(stored);
        check_tabs(record, length, lines);

        // Fields take what the record holds from their position on, its LF among it.
        size_t text_length = record[length - 1] == '\n' ? length - 1 : length;
        for (int k = 0; k < planned && plan[k].offset < text_length; ++k) {
            const PlannedField& field = plan[k];
            size_t available = length - field.offset;
            if (field.type == 'N') {
                size_t n = static_cast<size_t>(field.length);
                write_numeric_field(record + field.offset, n < available ? n : available);
            } else {
                write_text_field(record + field.offset, field.length, field.type, available);
            }
            if (field.comma) stream_write_char(',', to_stream);
        }
        emit_text("\n");
    }
    stream_write_char(26, to_stream);
    return lines;
}
