#include "translate/records.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/fatal.h"
#include "driver/options.h"
#include "instructions/text_ops.h"
#include "textio/console.h"
#include "translate/number_form.h"
#include "translate/numeric.h"
#include "translate/record_pipeline.h"

thread_local char field_buffer[MAX_LINE_LENGTH + BUFFER_MARGIN];

void copy_bounded(char* destination, const char* source, size_t n) {
    size_t i = 0;
    for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
    destination[i] = '\0';
}

void fatal_write_error() {
    fatal_system_error(12, to_name, "cannot write to-file", to_path, stream_error(to_stream));
}

void emit_bytes(const char* text, size_t length) {
    if (stream_write_bytes(text, length, to_stream) != 0) fatal_write_error();
}

void emit_text(const char* text) { emit_bytes(text, strlen(text)); }

void emit_raw(const char* text, size_t length) {
    if (stream_write_raw(text, length, to_stream) != 0) fatal_write_error();
}

namespace {

#if defined(__SSE2__)
// The white space bytes among the sixteen at text, as bits.
unsigned white_bits(const char* text) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
    return static_cast<unsigned>(_mm_movemask_epi8(white));
}
#endif

}  // namespace

size_t trimmed_length(const char* text, size_t n) {
#if defined(__SSE2__)
    for (; n > 32; n -= 16) {
        unsigned filled = ~white_bits(text + n - 16) & 0xFFFFu;
        if (filled != 0) return n - 16 + (32 - static_cast<size_t>(__builtin_clz(filled)));
    }
    // Up to 32 bytes: the first sixteen and the last sixteen, chosen without a branch that
    // the data decides.
    unsigned low = ~white_bits(text) & 0xFFFFu;
    if (n <= 16) low &= (1u << n) - 1;
    size_t low_end = 32 - static_cast<size_t>(__builtin_clz(low | 1u)) - (low == 0 ? 1 : 0);
    if (n <= 16) return low_end;
    unsigned high = ~white_bits(text + n - 16) & 0xFFFFu;
    size_t high_end = n - 16 + (32 - static_cast<size_t>(__builtin_clz(high | 1u)));
    return high != 0 ? high_end : low_end;
#else
    while (n > 0 && is_white_space(text[n - 1])) --n;
    return n;
#endif
}

size_t first_non_white(const char* text, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i < n; i += 16) {
        unsigned filled = ~white_bits(text + i) & 0xFFFFu;
        if (n - i < 16) filled &= (1u << (n - i)) - 1;
        if (filled != 0) return i + static_cast<size_t>(__builtin_ctz(filled));
    }
    return n;
#else
    while (i < n && is_white_space(text[i])) ++i;
    return i;
#endif
}

char* put_text_field(char* out, const char* text, int16_t length, char type, size_t available) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    *out++ = '"';
    if (type == 'B') {
        memset(out, ' ', n);
    } else {
        // The field is trimmed where it stands in the record; nothing is copied first.
        n = trimmed_length(text, n < available ? n : available);
        copy_in_chunks(out, text, n);
    }
    out += n;
    *out++ = '"';
    if (field_per_line != 0) out = put_line_end(out);
    return out;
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
    if (field_per_line != 0) out = put_line_end(out);
    return out;
}

size_t field_output_bound(char type, int16_t length, bool doubled_quotes) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    // The text (each character twice when double quotes are doubled), quotes or a minus
    // sign, a line end and a comma.
    if (type == 'C' && doubled_quotes) return 2 * n + 5;
    if (type != 'N') return n + 5;
    return (n > NUMBER_TEXT_SIZE ? n : NUMBER_TEXT_SIZE) + 5;
}

void write_text_field(const char* text, int16_t length, char type, size_t available) {
    char staged[2 * MAX_LINE_LENGTH + 8 + BUFFER_MARGIN];
    char* end = csv_output != 0 && type != 'B'
                    ? put_csv_text_field(staged, text, length, available)
                    : put_text_field(staged, text, length, type, available);
    emit_raw(staged, static_cast<size_t>(end - staged));
}

bool has_tab(const char* line, size_t length) { return memchr(line, '\t', length) != nullptr; }

void check_tabs(const char* line, size_t length, uint64_t line_number) {
    if (has_tab(line, length)) {
        format_text(detail_buffer, sizeof detail_buffer, "%u", line_number);
        fatal_error(10, detail_buffer);
    }
}

void report_progress(uint64_t line_number) {
    console_print("\n\t%u lines written in %s", line_number, to_name);
}

namespace {

// The title line names every entry of the table; for standard CSV only the entries that are
// written, so that it has as many columns as the records.
void write_title(int16_t count) {
    bool quoted = title_mode == 'q' || title_mode == 'Q';
    bool first = true;
    for (int16_t i = 0; i < count; ++i) {
        if (csv_output != 0) {
            if (field_table[i].type == 'S') continue;
            if (!first) stream_write_char(',', to_stream);
            first = false;
        }
        const char* name = field_table[i].name;
        if (quoted) {
            copy_bounded(field_buffer, name, MAX_LINE_LENGTH - 1);
            size_t n = strlen(field_buffer);
            write_text_field(field_buffer, static_cast<int16_t>(n), 'C', n);
        } else {
            emit_text(name);
        }
        if (csv_output == 0 && i < count - 1) stream_write_char(',', to_stream);
    }
    emit_text("\n");
}

}  // namespace

void make_record_plan(RecordPlan& plan, int16_t count) {
    bool csv = csv_output != 0;
    // A comma follows every written field but the last entry of the table; for standard CSV,
    // every written field but the last one written, so that S entries at the end of the table
    // leave no empty column behind.
    int16_t last = static_cast<int16_t>(count - 1);
    if (csv) {
        while (last >= 0 && field_table[last].type == 'S') --last;
    }
    plan.count = 0;
    plan.bound = 2 + BUFFER_MARGIN;
    size_t offset = 0;
    for (int16_t j = 0; j < count; ++j) {
        const FieldSpec& field = field_table[j];
        if (field.type != 'S') {
            plan.fields[plan.count++] = {field.type, field.length, offset,
                                         j < last && field_per_line == 0, csv && field.type == 'C'};
            plan.bound += field_output_bound(field.type, field.length, csv);
        }
        offset += static_cast<size_t>(field.length);
    }
}

char* put_record(char* out, const RecordPlan& plan, const char* record, size_t length) {
    // Fields take what the record holds from their position on, its LF among it.
    size_t text_length = record[length - 1] == '\n' ? length - 1 : length;
    for (int k = 0; k < plan.count && plan.fields[k].offset < text_length; ++k) {
        const PlannedField& field = plan.fields[k];
        size_t available = length - field.offset;
        if (field.type == 'N') {
            size_t n = static_cast<size_t>(field.length);
            out = put_numeric_field(out, record + field.offset, n < available ? n : available);
        } else if (!field.doubled_quotes) {
            out = put_text_field(out, record + field.offset, field.length, field.type, available);
        } else {
            out = put_csv_text_field(out, record + field.offset, field.length, available);
        }
        *out = ',';
        out += field.comma;
    }
    return put_line_end(out);
}

namespace {

// Where a record is put together when the to-file's block has no room for it.
char record_output[2 * MAX_LINE_LENGTH + MAX_FIELDS * (NUMBER_TEXT_SIZE + 5) + 2 + BUFFER_MARGIN];

// The record loop on the program's own thread.
uint64_t translate_in_turn(const RecordPlan& plan) {
    char record[MAX_LINE_LENGTH + BUFFER_MARGIN] = {};
    int stored = 0;
    uint64_t lines = 0;
    while (stream_read_line(record, MAX_LINE_LENGTH, from_stream, &stored) != nullptr) {
        ++lines;
        if (lines % 100 == 0) report_progress(lines);
        if (record[0] == '\n') continue;
        auto length = static_cast<size_t>(stored);
        check_tabs(record, length, lines);

        // The output record goes straight into the to-file's block when it has room for the
        // longest record the layout can give, else it is put together aside.
        char* start = stream_reserve(to_stream, plan.bound);
        bool direct = start != nullptr;
        if (!direct) start = record_output;
        auto n = static_cast<size_t>(put_record(start, plan, record, length) - start);
        if (direct) {
            stream_commit(to_stream, n);
        } else {
            emit_raw(start, n);
        }
    }
    return lines;
}

}  // namespace

uint64_t translate_records(int16_t count) {
    console_print("\nReading %s...", from_name);
    if (title_mode != 0) write_title(count);

    // A field is written when it starts inside the record's text: the fields are walked
    // while the remaining length is above 0, and that remaining length is the text's length
    // less the lengths of the fields before.
    static RecordPlan plan;
    make_record_plan(plan, count);
    uint64_t lines = 0;
    if (!translate_in_pipeline(plan, &lines)) lines = translate_in_turn(plan);
    // A read that failed is no end of the from-file: what it held is lost.
    if (stream_read_failed(from_stream)) {
        fatal_system_error(2, from_path, "cannot read from-file", from_path,
                           stream_error(from_stream));
    }
    if (csv_output == 0) stream_write_char(26, to_stream);
    return lines;
}
