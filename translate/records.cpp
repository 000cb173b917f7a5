#include "translate/records.h"

#include <cstring>

#include "textio/fatal.h"
#include "textio/number_form.h"
#include "translate/numeric.h"

void fatal_write_error(const NamedFile& to) {
    fatal_system_error(FATAL_WRITE, to.name, "cannot write to-file", to.whole_name(),
                       stream_error(to.stream));
}

void emit_raw(const char* text, size_t length, const NamedFile& to) {
    if (stream_write_raw(text, length, to.stream) != 0) fatal_write_error(to);
}

char* put_csv_text_field(char* out, const char* text, int16_t length, size_t available) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    n = trimmed_length(text, n < available ? n : available);
    *out++ = '"';
    // Most fields hold no double quote and are copied as they are; from the first one on,
    // each is written twice.
    const char* quote = static_cast<const char*>(memchr(text, '"', n));
    size_t plain = quote == nullptr ? n : static_cast<size_t>(quote - text);
    copy_in_chunks(out, text, plain);
    out += plain;
    for (size_t i = plain; i < n; ++i) {
        if (text[i] == '"') *out++ = '"';
        *out++ = text[i];
    }
    *out++ = '"';
    return out;
}

namespace {

// A C field that the record holds whole, trimmed and quoted.
char* put_whole_text_field(char* out, const char* text, size_t length) {
    size_t n = trimmed_length(text, length);
    *out = '"';
    copy_in_chunks(out + 1, text, n);
    out[n + 1] = '"';
    return out + n + 2;
}

char* put_blank_field(char* out, size_t length) {
    *out++ = '"';
    // The usual short field in one store of sixteen blanks (out has BUFFER_MARGIN spare bytes).
    static const char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (length <= 16) {
        memcpy(out, blanks, 16);
    } else {
        memset(out, ' ', length);
    }
    out += length;
    *out++ = '"';
    return out;
}

// The most bytes a field writer puts for a field of this type and length: the text (each
// character twice when double quotes are doubled), quotes or a minus sign, a line end and a
// comma.
size_t field_output_bound(char type, int16_t length, bool doubled_quotes) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    if (type == 'C' && doubled_quotes) return 2 * n + 5;
    if (type != 'N') return n + 5;
    return (n > NUMBER_TEXT_SIZE ? n : NUMBER_TEXT_SIZE) + 5;
}

// Writes a text to the to-file, each LF as CR LF; a failed write is fatal 12.
void emit_text(const char* text, const NamedFile& to) {
    if (stream_write_text(text, to.stream) != 0) fatal_write_error(to);
}

// Copies at most n characters of source, up to its end mark, and ends the copy with one.
void copy_bounded(char* destination, const char* source, size_t n) {
    size_t i = 0;
    for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
    destination[i] = '\0';
}

// Writes a name of the title line as a quoted C field (its double quotes doubled for standard
// CSV), followed by a line end when each field has a line of its own and line_end says so.
void write_text_field(const char* name, const OutputOptions& options, const NamedFile& to,
                      bool line_end = true) {
    char text[MAX_LINE_LENGTH + BUFFER_MARGIN] = {};
    copy_bounded(text, name, MAX_LINE_LENGTH - 1);
    size_t n = strlen(text);
    char staged[2 * MAX_LINE_LENGTH + 8 + BUFFER_MARGIN];
    auto length = static_cast<int16_t>(n);
    char* end = options.csv ? put_csv_text_field(staged, text, length, n)
                            : put_whole_text_field(staged, text, n);
    if (options.field_per_line && line_end) end = put_line_end(end);
    emit_raw(staged, static_cast<size_t>(end - staged), to);
}

// Whether a plain name must be quoted to be one column of standard CSV.
bool needs_csv_quotes(const char* name) { return strpbrk(name, ",\"\r\n") != nullptr; }

}  // namespace

// The title line names every entry of the table; for standard CSV only the entries that are
// written, so that it has as many columns as the records.
void write_title(const FieldTable& table, const OutputOptions& options, const NamedFile& to) {
    bool quoted = options.title_mode == 'q' || options.title_mode == 'Q';
    bool first = true;
    for (int16_t i = 0; i < table.count; ++i) {
        if (options.csv) {
            if (table.fields[i].type == 'S') continue;
            if (!first) stream_write_char(',', to.stream);
            first = false;
        }
        const char* name = table.fields[i].name;
        if (quoted) {
            write_text_field(name, options, to);
        } else if (options.csv && needs_csv_quotes(name)) {
            // Quoted as standard CSV quotes it, but on the title's one line all the same.
            write_text_field(name, options, to, false);
        } else {
            emit_text(name, to);
        }
        if (!options.csv && i < table.count - 1) stream_write_char(',', to.stream);
    }
    emit_text("\n", to);
}

void make_record_plan(RecordPlan& plan, const FieldTable& table, const OutputOptions& options) {
    // A comma follows every written field but the last entry of the table; for standard CSV,
    // every written field but the last one written, so that S entries at the end of the table
    // leave no empty column behind.
    int16_t last = static_cast<int16_t>(table.count - 1);
    if (options.csv) {
        while (last >= 0 && table.fields[last].type == 'S') --last;
    }
    plan.table = &table;
    plan.count = 0;
    plan.field_per_line = options.field_per_line;
    plan.whole_length = 0;
    plan.bound = 2 + BUFFER_MARGIN;
    size_t offset = 0;
    for (int16_t j = 0; j < table.count; ++j) {
        const FieldSpec& field = table.fields[j];
        auto length = static_cast<size_t>(field.length < 0 ? 0 : field.length);
        if (field.type != 'S') {
            FieldKind kind = field.type == 'N'   ? FieldKind::number
                             : field.type == 'B' ? FieldKind::blank
                             : options.csv       ? FieldKind::csv_text
                                                 : FieldKind::text;
            plan.fields[plan.count++] = {kind, j < last && !options.field_per_line, length, offset};
            // A field is written only when it starts inside the text, even an empty one.
            size_t end = offset + (length > 0 ? length : 1);
            if (end > plan.whole_length) plan.whole_length = end;
            plan.bound += field_output_bound(field.type, field.length, options.csv);
        }
        offset += length;
    }
}

namespace {

// A planned field whose record holds n of its bytes, available of the record's bytes from
// text on.
inline char* put_field(char* out, const PlannedField& field, const char* text, size_t n,
                       size_t available) {
    switch (field.kind) {
        case FieldKind::number:
            return put_numeric_field(out, text, n);
        case FieldKind::text:
            return put_whole_text_field(out, text, n);
        case FieldKind::csv_text:
            return put_csv_text_field(out, text, static_cast<int16_t>(field.length), available);
        case FieldKind::blank:
            return put_blank_field(out, field.length);
    }
    return out;
}

inline char* put_one_record(char* out, const RecordPlan& plan, const char* record, size_t length) {
    char last = record[length - 1];
    size_t text_length = last == '\n' || last == '\r' ? length - 1 : length;
    if (text_length >= plan.whole_length && !plan.field_per_line) {
        // The usual record: every field is whole in it.
        for (int k = 0; k < plan.count; ++k) {
            const PlannedField& field = plan.fields[k];
            out = put_field(out, field, record + field.offset, field.length, field.length);
            *out = ',';
            out += field.comma;
        }
        return put_line_end(out);
    }
    // A field is written when it starts inside the record's text, and takes what the record
    // holds from its position on, its LF among it.
    for (int k = 0; k < plan.count && plan.fields[k].offset < text_length; ++k) {
        const PlannedField& field = plan.fields[k];
        size_t available = length - field.offset;
        size_t n = field.length < available ? field.length : available;
        out = put_field(out, field, record + field.offset, n, available);
        if (plan.field_per_line) out = put_line_end(out);
        *out = ',';
        out += field.comma;
    }
    return put_line_end(out);
}

}  // namespace

char* put_record(char* out, const RecordPlan& plan, const char* record, size_t length) {
    return put_one_record(out, plan, record, length);
}

size_t put_records(char** out, const char* out_end, const RecordPlan& plan, const char* input,
                   const UsualLine* lines, size_t count, uint16_t* sizes) {
    char* at = *out;
    size_t i = 0;
    for (; i < count && static_cast<size_t>(out_end - at) >= plan.bound; ++i) {
        char* start = at;
        // A line of one byte is an empty line, which gives no record.
        if (lines[i].stored > 1)
            at = put_one_record(at, plan, input + lines[i].start, lines[i].stored);
        sizes[i] = static_cast<uint16_t>(at - start);
    }
    *out = at;
    return i;
}
