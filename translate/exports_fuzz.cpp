// Fuzz target: the translation with the export options and the number forms, on the
// program's thread alone and with helper threads, which must give the same to-file, console
// text, standard error and exit status; with a code page, the to-file must be UTF-8 through
// and through.
//
// The input: two bytes of options, then an instruction-file, a line "%%", and the from-file
// (without that line, the whole rest is the from-file, with a layout of N, Z, Nw.d, C, B and S
// fields). First byte: bits 0-1 the code page (none, CP850, CP1252, UTF-8); bit 2 a decimal
// comma; bit 3 --select=1:D (or, with UTF-8, --select=2:ü); bit 4 --skip=2; bit 5 -c, with
// --bom and --separator=; ; bit 6 a title line of quoted names; bit 7 a field on each line.
// Second byte: bits 0-1 the from-file once, 7 or 40 times over (more than one chunk).

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "instructions/instruction_file.h"
#include "tests/fuzz_support.h"
#include "textio/encoding.h"
#include "textio/fatal.h"
#include "textio/progress.h"
#include "textio/stream.h"
#include "translate/export_fields.h"
#include "translate/translate.h"

namespace {

struct Outcome {
    int status;
    std::string detail;
    std::string to_file;
    std::string console;
    std::string errors;
};

fuzz_support::Console console;

// Standard error of one translation, caught in a memory file.
class ErrorCapture {
  public:
    ErrorCapture() {
        fd_ = memfd_create("rk-errors", 0);
        saved_ = dup(STDERR_FILENO);
        if (fd_ < 0 || saved_ < 0 || dup2(fd_, STDERR_FILENO) < 0) abort();
    }
    std::string finish() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::string text = fuzz_support::read_fd(fd_);
        close(fd_);
        return text;
    }

  private:
    int fd_ = -1;
    int saved_ = -1;
};

Outcome translate(const OutputOptions& options, int workers) {
    static const std::string from = fuzz_support::scratch_file("from.txt");
    static const std::string to = fuzz_support::scratch_file("to.csv");
    static const std::string layout = fuzz_support::scratch_file("layout.txt");
    NamedFile from_file;
    NamedFile to_file;
    NamedFile layout_file;
    strcpy(from_file.name, "from.txt");
    strcpy(to_file.name, "to.csv");
    strcpy(layout_file.name, "layout.txt");
    // The to-file of an earlier input must not stand in for this one's when the layout is
    // refused (the to-file is emptied only after the layout is read).
    unlink(to.c_str());
    from_file.stream = stream_open(from.c_str(), "r");
    to_file.stream = stream_open(to.c_str(), "w");
    layout_file.stream = stream_open(layout.c_str(), "r");
    if (from_file.stream == EMPTY_STREAM || to_file.stream == EMPTY_STREAM ||
        layout_file.stream == EMPTY_STREAM) {
        abort();
    }
    FieldTable table;
    console.start();
    Outcome outcome{-1, "", "", "", ""};
    ErrorCapture errors;
    try {
        read_instructions(layout_file, table);
        if (stream_empty_file(to_file.stream) != 0) abort();
        ConsoleProgress progress(to_file.name);
        translate_records(table, options, from_file, to_file, workers, nullptr, nullptr, &progress);
    } catch (const FatalError& fatal) {
        outcome.status = fatal.code;
        outcome.detail = fatal.detail;
    }
    outcome.errors = errors.finish();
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

bool is_utf8(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        size_t n = utf8_sequence_length(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = streams_start();
    if (!started) abort();
    if (size < 2) return -1;
    unsigned bits = data[0];
    unsigned more = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const int repeats[] = {1, 7, 40, 1};
    fuzz_support::write_layout_and_from_file(
        rest, "C6 NAME\nS2 GAP\nN8.2 AMOUNT\nZ7.2 NET\nB3 PAD\nC4 CODE\nN10 MORE\nZ5 UNITS\n",
        repeats[more & 3]);

    static ExportSettings code_pages[4];
    static const bool opened = [] {
        const char* names[] = {nullptr, "CP850", "CP1252", "UTF-8"};
        for (int i = 1; i < 4; ++i) {
            if (code_pages[i].encoding.open(names[i]) != nullptr) return false;
        }
        return true;
    }();
    if (!opened) abort();
    ExportSettings& exports = code_pages[bits & 3];
    exports.decimal_comma = (bits & 4) != 0;
    exports.selection = LineSelection{};
    exports.selection.utf8 = exports.encoding.is_utf8();
    if (bits & 8) {
        exports.selection.column = exports.selection.utf8 ? 2 : 1;
        strcpy(exports.selection.text, exports.selection.utf8 ? "ü" : "D");
        exports.selection.text_length = strlen(exports.selection.text);
        exports.selection.shown_text = exports.selection.text;
    }
    exports.selection.skip = (bits & 16) != 0 ? 2 : 0;
    bool csv = (bits & 32) != 0;
    exports.bom = csv;
    exports.separator = csv ? ';' : ',';

    OutputOptions options;
    options.csv = csv ? 1 : 0;
    options.title_mode = (bits & 64) != 0 ? 'q' : 0;
    options.field_per_line = (bits & 128) != 0 ? 1 : 0;
    options.exports = &exports;

    Outcome alone = translate(options, 0);
    Outcome helpers = translate(options, 3);
    if (helpers.status != alone.status) {
        fail("exit statuses", std::to_string(alone.status), std::to_string(helpers.status));
    }
    if (helpers.detail != alone.detail) fail("fatal details", alone.detail, helpers.detail);
    if (helpers.to_file != alone.to_file) fail("to-files", alone.to_file, helpers.to_file);
    if (helpers.console != alone.console) fail("console texts", alone.console, helpers.console);
    if (helpers.errors != alone.errors) fail("standard errors", alone.errors, helpers.errors);
    if (exports.encoding.active() && !is_utf8(alone.to_file)) {
        fail("to-file not UTF-8", alone.to_file, "");
    }
    return 0;
}
