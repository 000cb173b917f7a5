// Fuzz target: the translation of records, on the program's thread alone and with helper
// threads, which must give the same to-file, console text, exit status and findings of the
// check on the way, and the to-file, count of lines and tab failure of the reference
// translator. A from-file of short LF lines gives the same again with every line end a CR LF.
//
// The input: one byte of options (bits 0-1: no title, q, x or Q; bit 2: a field on each line;
// bits 3-4: the from-file is the rest of the input once, 7 times or 40 times over, so that it
// fills more than one of the helpers' chunks; bit 5: standard CSV), then an instruction-file,
// a line "%%", and the from-file. Without that line the whole rest is the from-file, with a
// layout of every kind of field that the reference translator knows.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "instructions/instruction_file.h"
#include "tests/fuzz_support.h"
#include "tests/reference_translator.h"
#include "textio/fatal.h"
#include "textio/progress.h"
#include "textio/stream.h"
#include "translate/check_report.h"
#include "translate/record_pipeline.h"
#include "translate/records.h"
#include "translate/translate.h"

namespace {

struct Outcome {
    int status = -1;
    std::string detail;
    std::string to_file;
    std::string console;
    std::string warnings;  // what the check found on the way, as the run tells it after
    uint64_t lines = 0;
    bool layout_read = false;
    std::vector<reference::Field> layout;
};

fuzz_support::Console console;

Outcome translate(int16_t title, int16_t per_line, bool csv, int workers) {
    static const std::string from = fuzz_support::scratch_file("from.txt");
    static const std::string to = fuzz_support::scratch_file("to.csv");
    static const std::string layout = fuzz_support::scratch_file("layout.txt");
    OutputOptions options;
    options.title_mode = title;
    options.field_per_line = per_line != 0;
    options.csv = csv;
    NamedFile from_file;
    NamedFile to_file;
    NamedFile layout_file;
    strcpy(from_file.name, "from.txt");
    strcpy(to_file.name, "to.csv");
    strcpy(layout_file.name, "layout.txt");
    from_file.stream = stream_open(from.c_str(), "r");
    to_file.stream = stream_open(to.c_str(), "w");
    layout_file.stream = stream_open(layout.c_str(), "r");
    if (from_file.stream == EMPTY_STREAM || to_file.stream == EMPTY_STREAM ||
        layout_file.stream == EMPTY_STREAM) {
        abort();
    }
    FieldTable table;
    console.start();
    Outcome outcome;
    try {
        read_instructions(layout_file, table);
        outcome.layout_read = true;
        outcome.layout = reference::fields_of(table);
        if (stream_empty_file(to_file.stream) != 0) abort();
        RunReport found;
        ConsoleProgress progress(to_file.name);
        outcome.lines = translate_records(table, options, from_file, to_file, workers, nullptr,
                                          &found, &progress);
        outcome.warnings = found.summary.listed + format_warnings(found.summary);
    } catch (const FatalError& fatal) {
        outcome.status = fatal.code;
        outcome.detail = fatal.detail;
    }
    for (TextStream stream : {from_file.stream, to_file.stream, layout_file.stream}) {
        stream_close(stream);
    }
    outcome.to_file = fuzz_support::read_file(to);
    outcome.console = console.text();
    return outcome;
}

[[noreturn]] void fail(const char* what, const std::string& alone, const std::string& helpers) {
    fprintf(stderr, "%s differ\n--- record loop (%zu bytes):\n%s\n--- helpers (%zu bytes):\n%s\n",
            what, alone.size(), alone.c_str(), helpers.size(), helpers.c_str());
    abort();
}

[[noreturn]] void fail_reference(const char* what, const std::string& difference) {
    fprintf(stderr, "the %s of the record loop and of the reference translator differ: %s\n", what,
            difference.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = streams_start();
    if (!started) abort();
    if (size == 0) return -1;
    unsigned options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int repeats[] = {1, 7, 40, 1};
    std::string from = fuzz_support::write_layout_and_from_file(
        rest, "C6 NAME\nS2 GAP\nN8 AMOUNT\nB3 PAD\nC4 CODE\nN12 MORE\n",
        repeats[(options >> 3) & 3]);

    const int16_t titles[] = {0, 'q', 'x', 'Q'};
    int16_t title = titles[options & 3];
    int16_t per_line = (options >> 2) & 1;
    bool csv = ((options >> 5) & 1) != 0;
    Outcome alone = translate(title, per_line, csv, 0);
    Outcome helpers = translate(title, per_line, csv, 3);
    if (helpers.status != alone.status) {
        fail("exit statuses", std::to_string(alone.status), std::to_string(helpers.status));
    }
    if (helpers.detail != alone.detail) fail("fatal details", alone.detail, helpers.detail);
    if (helpers.to_file != alone.to_file) fail("to-files", alone.to_file, helpers.to_file);
    if (helpers.console != alone.console) fail("console texts", alone.console, helpers.console);
    if (helpers.warnings != alone.warnings)
        fail("check findings", alone.warnings, helpers.warnings);
    if (helpers.lines != alone.lines) {
        fail("line counts", std::to_string(alone.lines), std::to_string(helpers.lines));
    }

    // The record loop (and so the helpers, which gave the same) against the reference
    // translator, once the layout is read, of the fields that the reference knows (no D
    // fields, whose dates it does not read).
    bool known_fields = true;
    for (const reference::Field& field : alone.layout) {
        known_fields =
            known_fields && std::string_view("NZBSC").find(field.type) != std::string_view::npos;
    }
    if (alone.layout_read && known_fields) {
        reference::Translation expected =
            reference::translate(from, alone.layout, {title, per_line != 0, csv});
        std::string difference = reference::where_they_differ(alone.to_file, expected.to_file);
        if (!difference.empty()) fail_reference("to-file", difference);
        if (expected.tab_line != 0) {
            if (alone.status != 10 || alone.detail != std::to_string(expected.tab_line)) {
                fail_reference("tab failure", "status " + std::to_string(alone.status) + ", " +
                                                  alone.detail + " instead of line " +
                                                  std::to_string(expected.tab_line));
            }
        } else if (alone.status != -1 || alone.lines != expected.lines) {
            fail_reference("line count", "status " + std::to_string(alone.status) + ", " +
                                             std::to_string(alone.lines) + " lines instead of " +
                                             std::to_string(expected.lines));
        }
    }

    // A CR LF ends a line as an LF does, as long as the CR still fits the line's window.
    bool plain_lines = from.find_first_of(std::string("\r\x1a", 2)) == std::string::npos;
    size_t line_start = 0;
    for (size_t i = 0; plain_lines && i <= from.size(); ++i) {
        if (i == from.size() || from[i] == '\n') {
            plain_lines = i - line_start < 1000;
            line_start = i + 1;
        }
    }
    if (plain_lines) {
        std::string crlf;
        for (char c : from) crlf += c == '\n' ? "\r\n" : std::string(1, c);
        fuzz_support::write_file(fuzz_support::scratch_file("from.txt"), crlf.data(), crlf.size());
        Outcome ended = translate(title, per_line, csv, 0);
        if (ended.status != alone.status || ended.detail != alone.detail) {
            fail("CR LF exit statuses", alone.detail, ended.detail);
        }
        if (ended.to_file != alone.to_file) fail("CR LF to-files", alone.to_file, ended.to_file);
        if (ended.console != alone.console)
            fail("CR LF console texts", alone.console, ended.console);
    }
    return 0;
}
