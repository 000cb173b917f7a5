#include "translate/records.h"

#include <cstring>

#include "driver/fatal.h"
#include "driver/options.h"
#include "instructions/text_ops.h"
#include "translate/numeric.h"

char field_buffer[MAX_LINE_LENGTH];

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
    if (char* out = stream_reserve(to_stream, n + 2)) {
        // The usual case: the quoted field fits the output block as it is.
        out[0] = '"';
        if (type == 'B') {
            memset(out + 1, ' ', n);
        } else {
            memcpy(out + 1, text, n);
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
            write_text_field(name, static_cast<int16_t>(strlen(name)), 'C', strlen(name));
        } else {
            emit_text(name);
        }
        if (i < count - 1) stream_write_char(',', to_stream);
    }
    emit_text("\n");
}

}  // namespace

uint64_t translate_records(int16_t count) {
    stream_print(console_stream, "\nReading %s...", from_name);
    if (title_mode != 0) write_title(count);

    char record[MAX_LINE_LENGTH];
    int stored = 0;
    uint64_t lines = 0;
    while (stream_read_line(record, sizeof record, from_stream, &stored) != nullptr) {
        ++lines;
        if (lines % 100 == 0) report_progress(lines);
        if (record[0] == '\n') continue;
        auto length = static_cast<size_t>(stored);
        check_tabs(record, length, lines);

        // The remaining length counts the characters before the LF; fields take what the
        // record holds from their position on, the LF among it.
        int32_t remaining = static_cast<int32_t>(record[length - 1] == '\n' ? length - 1 : length);
        size_t position = 0;
        for (int16_t j = 0; j < count && remaining > 0; ++j) {
            const FieldSpec& field = field_table[j];
            if (field.type != 'S') {
                size_t available = position < length ? length - position : 0;
                if (field.type == 'N') {
                    size_t n = static_cast<size_t>(field.length);
                    write_numeric_field(record + position, n < available ? n : available);
                } else {
                    write_text_field(record + position, field.length, field.type, available);
                }
                if (j < count - 1 && field_per_line == 0) stream_write_char(',', to_stream);
            }
            position += static_cast<size_t>(field.length);
            remaining -= field.length;
        }
        emit_text("\n");
    }
    stream_write_char(26, to_stream);
    return lines;
}
