#include "translate/records.h"

#include <cstring>

#include "kernels/trim_ssse3.h"
#include "textio/fatal.h"
#include "textio/number_form.h"
#include "translate/check.h"
#include "translate/json_record.h"
#include "translate/number_fast_path.h"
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
__attribute__((always_inline)) inline char* put_whole_text_field(char* out, const char* text,
                                                                 size_t length) {
    size_t n = trimmed_length(text, length);
    *out = '"';
    // A short field is copied whole, in a number of moves that its length alone decides, and
    // the closing quote put over the first blank it trimmed; what the moves put past the
    // quote is within the field's bound and BUFFER_MARGIN, and the next field overwrites it.
    copy_in_chunks(out + 1, text, length <= 64 ? length : n);
    out[n + 1] = '"';
    return out + n + 2;
}

// The same in the loop of put_records_ssse3, with the trim of the SSSE3 kernels.
RK_SSSE3_TARGET __attribute__((always_inline)) inline char* put_whole_text_field_ssse3(
    char* out, const char* text, size_t length) {
#if defined(__x86_64__)
    size_t n = trimmed_length_ssse3(text, length);
#else
    size_t n = trimmed_length(text, length);
#endif
    *out = '"';
    copy_in_chunks(out + 1, text, length <= 64 ? length : n);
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
    // A name turned into UTF-8 may take four times its bytes.
    constexpr size_t room = TextEncoding::MAX_GROWTH * MAX_LINE_LENGTH;
    char text[room + BUFFER_MARGIN] = {};
    copy_bounded(text, name, room - 1);
    size_t n = strlen(text);
    char staged[2 * room + 8 + BUFFER_MARGIN];
    auto length = static_cast<int16_t>(n);
    char* end = options.csv ? put_csv_text_field(staged, text, length, n)
                            : put_whole_text_field(staged, text, n);
    if (options.field_per_line && line_end) end = put_line_end(end);
    emit_raw(staged, static_cast<size_t>(end - staged), to);
}

// Whether a plain name must be quoted to be one column of standard CSV.
bool needs_csv_quotes(const char* name, char separator) {
    return strpbrk(name, ",\"\r\n") != nullptr || strchr(name, separator) != nullptr;
}

}  // namespace

// The title line names every entry of the table; for standard CSV only the entries that are
// written, so that it has as many columns as the records.
uint64_t write_title(const FieldTable& table, const OutputOptions& options, const NamedFile& to) {
    bool quoted = options.title_mode == 'q' || options.title_mode == 'Q';
    bool first = true;
    char separator = options.exports != nullptr && options.csv ? options.exports->separator : ',';
    const TextEncoding* encoding = options.exports != nullptr && options.exports->encoding.active()
                                       ? &options.exports->encoding
                                       : nullptr;
    uint64_t replaced = 0;
    for (int16_t i = 0; i < table.count; ++i) {
        if (options.csv) {
            if (table.fields[i].type == 'S') continue;
            if (!first) stream_write_char(separator, to.stream);
            first = false;
        }
        const char* name = table.fields[i].name;
        // The names are in the from-file's code page.
        char converted[TextEncoding::MAX_GROWTH * MAX_LINE_LENGTH + 16];
        if (encoding != nullptr) {
            *encoding->put_utf8(converted, name, strlen(name), &replaced) = '\0';
            name = converted;
        }
        if (quoted) {
            write_text_field(name, options, to);
        } else if (options.csv && needs_csv_quotes(name, separator)) {
            // Quoted as standard CSV quotes it, but on the title's one line all the same.
            write_text_field(name, options, to, false);
        } else {
            emit_text(name, to);
        }
        if (!options.csv && i < table.count - 1) stream_write_char(',', to.stream);
    }
    emit_text("\n", to);
    return replaced;
}

namespace {

// A C, N or Z field as the layout's number forms or the export options ask; what the code page
// makes U+FFFD is added to *replaced. A C field is such a field only with a code page. In a
// record of ASCII alone (ascii) the code page is left out.
template <bool ascii>
char* put_exported_field(char* out, const PlannedField& field, const char* text, size_t n,
                         const LayoutPlan& plan, uint64_t* replaced) {
    const ExportSettings* exports = plan.exports;
    if (field.type == 'C') {
        return put_encoded_text_field(out, text, n, exports->encoding, plan.csv, replaced);
    }
    if (field.form.blank_empty && field_is_blank(text, n)) return out;
    char* end = field.form.plain() ? put_numeric_field(out, text, n)
                                   : put_formed_number(out, text, n, field.form);
    if (plan.encoded && !ascii) end = encode_in_place(out, end, exports->encoding, replaced);
    if (plan.separator != ',') end = quote_for_separator(out, end, plan.separator);
    return end;
}

// A planned field whose record holds n of its bytes, available of the record's bytes from
// text on; with ascii, as a record of ASCII alone writes it (ascii_kind).
template <bool ascii = false>
inline char* put_field(char* out, const PlannedField& field, const char* text, size_t n,
                       size_t available, const LayoutPlan& plan, uint64_t* replaced) {
    switch (ascii ? field.ascii_kind : field.kind) {
        case FieldKind::number:
            return put_numeric_field(out, text, n);
        case FieldKind::text:
            return put_whole_text_field(out, text, n);
        case FieldKind::csv_text:
            return put_csv_text_field(out, text, static_cast<int16_t>(field.length), available);
        case FieldKind::blank:
            return put_blank_field(out, field.length);
        case FieldKind::exported:
            return put_exported_field<ascii>(out, field, text, n, plan, replaced);
        case FieldKind::date:
            return put_date_field(out, *field.date, plan.century, text, n);
    }
    return out;
}

template <bool ascii = false>
inline char* put_one_record(char* out, const LayoutPlan& plan, const char* record, size_t length,
                            uint64_t* replaced) {
    char last = record[length - 1];
    size_t text_length = last == '\n' || last == '\r' ? length - 1 : length;
    if (text_length >= plan.whole_length && !plan.field_per_line) {
        // The usual record: every field is whole in it.
        for (int k = 0; k < plan.count; ++k) {
            const PlannedField& field = plan.fields[k];
            out = put_field<ascii>(out, field, record + field.offset, field.length, field.length,
                                   plan, replaced);
            *out = plan.separator;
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
        out = put_field<ascii>(out, field, record + field.offset, n, available, plan, replaced);
        if (plan.field_per_line) out = put_line_end(out);
        *out = plan.separator;
        out += field.comma;
    }
    return put_line_end(out);
}

// A record of a UTF-8 from-file that holds other characters than ASCII: the fields are cut
// by characters, each taking the bytes of its characters.
char* put_utf8_record(char* out, const LayoutPlan& plan, const char* record, size_t length,
                      uint64_t* replaced) {
    uint16_t starts[MAX_LINE_LENGTH + 1];
    size_t characters = utf8_character_starts(record, length, starts);
    char last = record[length - 1];
    size_t text_characters = last == '\n' || last == '\r' ? characters - 1 : characters;
    for (int k = 0; k < plan.count && plan.fields[k].offset < text_characters; ++k) {
        const PlannedField& field = plan.fields[k];
        size_t end = field.offset + field.length;
        size_t start_byte = starts[field.offset];
        size_t end_byte = starts[end < characters ? end : characters];
        out = put_field(out, field, record + start_byte, end_byte - start_byte, length - start_byte,
                        plan, replaced);
        if (plan.field_per_line) out = put_line_end(out);
        *out = plan.separator;
        out += field.comma;
    }
    return put_line_end(out);
}

// The usual record of a line that is checked on the way: put_one_record, and whether the line
// is clean, as line_is_clean would find it when its bytes are plain: as wide as the layout,
// and every N field clean. A line as wide as the layout holds every field whole
// (numbers_checked).
inline char* put_checked_record(char* out, const LayoutPlan& plan, const char* record,
                                size_t length, bool* clean) {
    size_t text_length = length - 1;
    if (text_length != plan.width) {
        *clean = false;
        return put_one_record(out, plan, record, length, nullptr);
    }
    bool needs_full_test = false;
    for (int k = 0; k < plan.count; ++k) {
        const PlannedField& field = plan.fields[k];
        if (field.kind == FieldKind::number) {
            out = put_checked_number(out, record + field.offset, field.length, &needs_full_test);
        } else {
            out = put_field(out, field, record + field.offset, field.length, field.length, plan,
                            nullptr);
        }
        *out = plan.separator;
        out += field.comma;
    }
    *clean = !needs_full_test;
    return put_line_end(out);
}

bool has_high_bytes(const char* text, size_t n) { return ascii_prefix_length(text, n) < n; }

// put_records without export options, with the ssse3 kernels or above: the records as
// put_one_record puts them, the fast path of N fields taken inline. Checked, the lines are
// those of a plan with numbers_checked, and bit i of *clean is line i's as put_checked_record
// gives it.
template <bool checked>
RK_SSSE3_TARGET size_t put_records_ssse3(char** out, const char* out_end, const LayoutPlan& plan,
                                         const char* input, const UsualLine* lines, size_t count,
                                         uint16_t* sizes, uint64_t* clean) {
    char* at = *out;
    uint64_t bits = 0;
    size_t i = 0;
    // What the loop reads of the plan on every record, in locals: the records' bytes are
    // written through char pointers, after which the plan's would be read again.
    const PlannedField* const fields = plan.fields;
    const PlannedField* const fields_end = plan.fields + plan.count;
    const size_t bound = plan.bound;
    const size_t usual_length = checked ? plan.width : plan.whole_length;
    const bool field_per_line = plan.field_per_line;
    const char separator = plan.separator;
    for (; i < count && static_cast<size_t>(out_end - at) >= bound; ++i) {
        char* start = at;
        bool line_clean = false;
        // A line of one byte is an empty line, which gives no record.
        if (lines[i].stored > 1) {
            const char* record = input + lines[i].start;
            size_t length = lines[i].stored;
            char last = record[length - 1];
            size_t text_length = last == '\n' || last == '\r' ? length - 1 : length;
            // The usual record: every field is whole in it.
            bool usual = checked ? text_length == usual_length
                                 : text_length >= usual_length && !field_per_line;
            if (!usual) {
                at = put_one_record(at, plan, record, length, nullptr);
            } else {
                unsigned needs_full_test = 0;
                for (const PlannedField* field = fields; field != fields_end; ++field) {
                    const char* text = record + field->offset;
                    if (field->kind == FieldKind::number) {
                        at = put_number_ssse3<checked>(at, text, field->length, &needs_full_test);
                    } else if (field->kind == FieldKind::text) {
                        at = put_whole_text_field_ssse3(at, text, field->length);
                    } else {
                        at = put_field(at, *field, text, field->length, field->length, plan,
                                       nullptr);
                    }
                    *at = separator;
                    at += field->comma;
                }
                line_clean = needs_full_test == 0;
                at = put_line_end(at);
            }
        }
        bits |= static_cast<uint64_t>(line_clean) << i;
        sizes[i] = static_cast<uint16_t>(at - start);
    }
    if (clean != nullptr) *clean = bits;
    *out = at;
    return i;
}

}  // namespace

char* put_exported_record(char* out, const LayoutPlan& plan, const char* record, size_t length,
                          ExportCounts& counts, uint64_t index) {
    char last = record[length - 1];
    size_t text_length = last == '\n' || last == '\r' ? length - 1 : length;
    if (!line_is_selected(plan.exports->selection, record, text_length)) {
        ++counts.passed_over;
        return out;
    }
    uint64_t before = counts.replaced;
    if (plan.json) {
        out = put_json_record(out, plan, record, length, &counts.replaced);
    } else if (plan.ascii_records && !has_high_bytes(record, text_length)) {
        out = put_one_record<true>(out, plan, record, length, &counts.replaced);
    } else if (plan.utf8_columns && has_high_bytes(record, text_length)) {
        out = put_utf8_record(out, plan, record, length, &counts.replaced);
    } else {
        out = put_one_record(out, plan, record, length, &counts.replaced);
    }
    if (counts.replaced != before && counts.first_replaced < 0) {
        counts.first_replaced = static_cast<int64_t>(index);
    }
    return out;
}

char* put_record(char* out, const LayoutPlan& plan, const char* record, size_t length) {
    if (plan.json) return put_json_record(out, plan, record, length, nullptr);
    return put_one_record(out, plan, record, length, nullptr);
}

size_t put_records(char** out, const char* out_end, const LayoutPlan& plan, const char* input,
                   const UsualLine* lines, size_t count, uint16_t* sizes, ExportCounts* counts,
                   uint64_t first_index, uint64_t* clean) {
    char* at = *out;
    size_t i = 0;
    if (clean != nullptr) *clean = 0;
    bool inline_numbers = kernels().level >= KernelLevel::ssse3 && !plan.json;
    if (inline_numbers && clean != nullptr && plan.numbers_checked && count <= 64) {
        return put_records_ssse3<true>(out, out_end, plan, input, lines, count, sizes, clean);
    }
    if (inline_numbers && clean == nullptr && plan.exports == nullptr) {
        return put_records_ssse3<false>(out, out_end, plan, input, lines, count, sizes, nullptr);
    }
    if (clean != nullptr && plan.numbers_checked && count <= 64) {
        uint64_t bits = 0;
        for (; i < count && static_cast<size_t>(out_end - at) >= plan.bound; ++i) {
            char* start = at;
            bool line_clean = false;
            if (lines[i].stored > 1) {
                at = put_checked_record(at, plan, input + lines[i].start, lines[i].stored,
                                        &line_clean);
            }
            bits |= static_cast<uint64_t>(line_clean) << i;
            sizes[i] = static_cast<uint16_t>(at - start);
        }
        *clean = bits;
        *out = at;
        return i;
    }
    if (plan.exports != nullptr) {
        for (; i < count && static_cast<size_t>(out_end - at) >= plan.bound; ++i) {
            char* start = at;
            if (lines[i].stored > 1) {
                at = put_exported_record(at, plan, input + lines[i].start, lines[i].stored, *counts,
                                         first_index + i);
            }
            sizes[i] = static_cast<uint16_t>(at - start);
        }
        *out = at;
        return i;
    }
    for (; i < count && static_cast<size_t>(out_end - at) >= plan.bound; ++i) {
        char* start = at;
        // A line of one byte is an empty line, which gives no record.
        if (lines[i].stored > 1 && plan.json) {
            at = put_json_record(at, plan, input + lines[i].start, lines[i].stored, nullptr);
        } else if (lines[i].stored > 1) {
            at = put_one_record(at, plan, input + lines[i].start, lines[i].stored, nullptr);
        }
        sizes[i] = static_cast<uint16_t>(at - start);
    }
    *out = at;
    return i;
}
