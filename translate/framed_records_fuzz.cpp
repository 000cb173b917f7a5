// Fuzz target: the translation of fixed-length records (--records=fixed, fixed:N), with a
// header and a trailer passed over.
//
// The input: one byte of options (bits 0-1: no title, q, x or Q; bit 2: a field on each line;
// bit 3: standard CSV; bit 4: strict; bit 5: the layout of numbers of mainframes and PC COBOL
// below; bit 6: binary fields little-endian; bit 7: IEEE floating point), one byte that makes
// a record longer than the layout (bits 0-6, 0: the layout's width; bit 7: the records are
// EBCDIC of code page 037, with --select=1:A and --skip=1), one byte each for the header's and
// the trailer's bytes, then an instruction-file, a line "%%", and the from-file (without that
// line the whole rest is the from-file, with a layout of every kind of field of lines, or with
// bit 5 of packed, binary, floating-point, zoned and date fields).
//
// The header and the trailer change nothing but what is read: the records between them give
// the same to-file, warnings and end as a from-file of those bytes alone. And records that hold
// no byte that ends or cuts a line (LF, CR, Ctrl-Z, tab) and are no longer than a line may be
// give the same to-file as the same bytes with an LF after each record, read as lines.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "instructions/instruction_file.h"
#include "tests/fuzz_support.h"
#include "textio/fatal.h"
#include "textio/record_source.h"
#include "textio/stream.h"
#include "translate/export_fields.h"
#include "translate/framed_records.h"
#include "translate/translate.h"

namespace {

struct Outcome {
    int status = -1;
    std::string detail;
    std::string to_file;
    std::string warnings;
    uint64_t records = 0;
};

fuzz_support::Console console;

// Translates from.txt by the table into to.csv.
Outcome translate(const FieldTable& table, const OutputOptions& options) {
    static const std::string from = fuzz_support::scratch_file("from.txt");
    static const std::string to = fuzz_support::scratch_file("to.csv");
    NamedFile from_file;
    NamedFile to_file;
    strcpy(from_file.name, "from.txt");
    strcpy(to_file.name, "to.csv");
    from_file.stream = stream_open(from.c_str(), "r");
    to_file.stream = stream_open(to.c_str(), "w");
    if (from_file.stream == EMPTY_STREAM || to_file.stream == EMPTY_STREAM) abort();
    if (stream_empty_file(to_file.stream) != 0) abort();
    Outcome outcome;
    console.start();
    try {
        if (options.framing.lines()) {
            outcome.records = translate_records(table, options, from_file, to_file, 0);
        } else {
            RunReport report;
            outcome.records = translate_framed_records(table, options, from_file, to_file, &report);
            outcome.warnings = report.record_notes;
        }
    } catch (const FatalError& fatal) {
        outcome.status = fatal.code;
        outcome.detail = fatal.detail;
    }
    stream_close(from_file.stream);
    stream_close(to_file.stream);
    outcome.to_file = fuzz_support::read_file(to);
    return outcome;
}

bool read_layout(FieldTable& table, const LayoutLimits& limits, int* width) {
    static const std::string layout = fuzz_support::scratch_file("layout.txt");
    NamedFile layout_file;
    strcpy(layout_file.name, "layout.txt");
    layout_file.stream = stream_open(layout.c_str(), "r");
    if (layout_file.stream == EMPTY_STREAM) abort();
    bool read = true;
    try {
        *width = read_instructions(layout_file, table, limits);
    } catch (const FatalError&) {
        read = false;
    }
    stream_close(layout_file.stream);
    return read;
}

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second) {
    fprintf(stderr, "%s differ\n--- (%zu bytes):\n", what, first.size());
    fwrite(first.data(), 1, first.size(), stderr);
    fprintf(stderr, "\n--- (%zu bytes):\n", second.size());
    fwrite(second.data(), 1, second.size(), stderr);
    fprintf(stderr, "\n");
    abort();
}

void write_from_file(const std::string& bytes) {
    fuzz_support::write_file(fuzz_support::scratch_file("from.txt"), bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = streams_start();
    if (!started) abort();
    if (size < 4) return -1;
    unsigned flags = data[0];
    size_t longer = data[1] & 127;
    bool ebcdic = (data[1] >> 7) != 0;
    uint64_t header = data[2];
    uint64_t trailer = data[3];
    std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    const char* layout =
        (flags >> 5 & 1) != 0
            ? "C4 CODE\nP4.2 PACKED\nI2 BIN\nU4B UBIN\nF4 SHORT\nF8 LONG\n"
              "Z5.2 ZONED\nD8.YYYYMMDD DATE\nI8.3L WIDE\n"
            : "C6 NAME\nS2 GAP\nN8 AMOUNT\nB3 PAD\nZ5.2 ZONED\nC4 CODE\nN7.2 MORE\n";
    const std::string from = fuzz_support::write_layout_and_from_file(rest, layout, 1);

    FieldTable table;
    int width = 0;
    if (!read_layout(table, LayoutLimits::records(), &width)) return 0;
    const char titles[] = {0, 'q', 'x', 'Q'};
    OutputOptions options;
    options.title_mode = titles[flags & 3];
    options.field_per_line = (flags >> 2 & 1) != 0;
    options.csv = (flags >> 3 & 1) != 0;
    options.strict = (flags >> 4 & 1) != 0;
    options.framing.kind = RecordKind::fixed;
    options.framing.length = longer == 0 ? 0 : static_cast<size_t>(width) + longer;
    options.framing.start_offset = header;
    options.framing.end_offset = trailer;
    options.framing.little_binary = (flags >> 6 & 1) != 0;
    options.framing.ieee_float = (flags >> 7 & 1) != 0;
    static ExportSettings* const code_page = [] {
        auto* settings = new ExportSettings;
        if (const char* why = settings->encoding.open("IBM037", false)) {
            fprintf(stderr, "IBM037: %s\n", why);
            abort();
        }
        settings->selection.skip = 1;
        settings->selection.column = 1;
        settings->selection.text[0] = '\xC1';  // A
        settings->selection.text_length = 1;
        settings->selection.shown_text = "A";
        return settings;
    }();
    if (ebcdic) options.exports = code_page;
    char reason[160];
    if (framing_problem(options.framing, static_cast<size_t>(width), reason, sizeof reason)) {
        return 0;
    }
    const size_t record = framed_record_length(options.framing, static_cast<size_t>(width));

    Outcome framed = translate(table, options);
    if (framed.status == -1 && framed.records != 0 &&
        framed.records !=
            (from.size() - std::min<uint64_t>(from.size(), header + trailer) + record - 1) /
                record) {
        fail("record counts", std::to_string(framed.records), "the bytes' own");
    }

    // The same records without the header and the trailer around them.
    if (header + trailer > 0 && header + trailer <= from.size()) {
        write_from_file(from.substr(header, from.size() - header - trailer));
        OutputOptions bare = options;
        bare.framing.start_offset = 0;
        bare.framing.end_offset = 0;
        Outcome alone = translate(table, bare);
        if (alone.to_file != framed.to_file) fail("to-files", framed.to_file, alone.to_file);
        if (alone.status != framed.status || alone.records != framed.records) {
            fail("ends", std::to_string(framed.status) + " " + std::to_string(framed.records),
                 std::to_string(alone.status) + " " + std::to_string(alone.records));
        }
    }

    // The records as lines.
    std::string body = header + trailer <= from.size()
                           ? from.substr(header, from.size() - header - trailer)
                           : std::string();
    // A layout of lines holds no binary fields; a Z field of these records also reads the
    // negative digits of PC COBOL, p to y, which a line's does not.
    FieldTable line_table;
    int line_width = 0;
    bool as_lines = !options.strict && !ebcdic && record <= RecordSource::RECORD_BYTES &&
                    !body.empty() &&
                    body.find_first_of(std::string("\n\r\x1a\t", 4)) == std::string::npos &&
                    read_layout(line_table, LayoutLimits{}, &line_width);
    for (int i = 0; as_lines && i < line_table.count; ++i) {
        if (line_table.fields[i].type == 'Z') {
            as_lines = body.find_first_of("pqrstuvwxy") == std::string::npos;
        }
    }
    if (as_lines) {
        std::string lines;
        for (size_t at = 0; at < body.size(); at += record) {
            lines.append(body, at, record);
            lines += '\n';
        }
        write_from_file(lines);
        OutputOptions read_as_lines = options;
        read_as_lines.framing = RecordFraming{};
        Outcome lined = translate(line_table, read_as_lines);
        if (lined.to_file != framed.to_file) {
            fail("to-files of records and of lines", framed.to_file, lined.to_file);
        }
    }
    return 0;
}
