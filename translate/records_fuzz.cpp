// Fuzz target: the translation of records, on the program's thread alone and with helper
// threads, which must give the same to-file, console text, exit status and findings of the
// check on the way, and the to-file, count of lines and tab failure of the reference
// translator. A from-file of short LF lines gives the same again with every line end a CR LF.
//
// The input: one byte of options (bits 0-1: no title, q, x or Q; bit 2: a field on each line;
// bits 3-4: the from-file is the rest of the input once, 7 times or 40 times over, so that it
// fills more than one of the helpers' chunks; bit 5: standard CSV; bit 6: JSON Lines, without
// a title or a field on each line, each line of which must be one JSON object of UTF-8 text
// with keys of their own, and which the reference translator does not write), then an
// instruction-file, a line "%%", and the from-file. Without that line the whole rest is the
// from-file, with a layout of every kind of field that the reference translator knows.

#include <cctype>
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
#include "translate/json_text.h"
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
bool json_lines = false;  // --format=jsonl

// JSON as the records of --format=jsonl hold it, read from text[*at] on; false for anything
// that is not.
bool json_string(const std::string& text, size_t* at, std::string* value) {
    size_t i = *at + 1;
    while (i < text.size() && text[i] != '"') {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20) return false;
        if (c == '\\') {
            if (++i >= text.size()) return false;
            if (text[i] == 'u') {
                if (i + 4 >= text.size()) return false;
                for (int k = 1; k <= 4; ++k) {
                    if (!isxdigit(static_cast<unsigned char>(text[i + k]))) return false;
                }
                i += 5;
            } else if (std::string_view("\"\\/bfnrt").find(text[i]) != std::string_view::npos) {
                ++i;
            } else {
                return false;
            }
            continue;
        }
        // UTF-8: the shortest form of a code point that is no surrogate.
        size_t n = c < 0x80                 ? 1
                   : c >= 0xC2 && c <= 0xDF ? 2
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        auto c1 = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
            (c == 0xF4 && c1 >= 0x90)) {
            return false;
        }
        i += n;
    }
    if (i >= text.size()) return false;
    *value = text.substr(*at + 1, i - *at - 1);
    *at = i + 1;
    return true;
}

bool json_value(const std::string& text, size_t* at) {
    std::string ignored;
    if (*at >= text.size()) return false;
    if (text[*at] == '"') return json_string(text, at, &ignored);
    if (text.compare(*at, 4, "null") == 0) {
        *at += 4;
        return true;
    }
    size_t end = *at;
    while (end < text.size() &&
           std::string_view("-+.eE0123456789").find(text[end]) != std::string_view::npos) {
        ++end;
    }
    if (end == *at || !is_json_number(text.data() + *at, end - *at)) return false;
    *at = end;
    return true;
}

// Whether each line of the to-file is one JSON object whose keys differ.
bool json_object_lines(const std::string& to_file, std::string* bad) {
    for (size_t start = 0; start < to_file.size();) {
        size_t end = to_file.find('\n', start);
        if (end == std::string::npos) end = to_file.size();
        std::string line = to_file.substr(start, end - start);
        *bad = line;
        size_t at = 0;
        std::vector<std::string> keys;
        if (line.empty() || line[at++] != '{') return false;
        while (at < line.size() && line[at] != '}') {
            if (!keys.empty() && line[at++] != ',') return false;
            std::string key;
            if (at >= line.size() || line[at] != '"' || !json_string(line, &at, &key)) return false;
            for (const std::string& other : keys) {
                if (other == key) return false;
            }
            keys.push_back(key);
            if (at >= line.size() || line[at++] != ':' || !json_value(line, &at)) return false;
        }
        if (at + 1 != line.size() || end == to_file.size()) return false;
        start = end + 1;
    }
    return true;
}

Outcome translate(int16_t title, int16_t per_line, bool csv, int workers) {
    static const std::string from = fuzz_support::scratch_file("from.txt");
    static const std::string to = fuzz_support::scratch_file("to.csv");
    static const std::string layout = fuzz_support::scratch_file("layout.txt");
    OutputOptions options;
    options.title_mode = title;
    options.field_per_line = per_line != 0;
    options.csv = csv;
    options.jsonl = json_lines;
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
    json_lines = ((options >> 6) & 1) != 0;
    if (json_lines) title = per_line = 0;  // which JSON Lines do not go with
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
    if (json_lines && alone.layout_read) {
        std::string bad;
        if (!json_object_lines(alone.to_file, &bad)) {
            fprintf(stderr, "a line of JSON Lines that is no JSON object:\n%s\n", bad.c_str());
            abort();
        }
    }
    if (alone.layout_read && known_fields && !json_lines) {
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
