// Fuzz target: the preview under every option that changes what it shows, which must never
// crash and must show only what a terminal can take: without colours no control byte but the
// line end, and with a code page nothing but UTF-8 (without one, nothing but ASCII).
//
// The input: two bytes of options, then an instruction-file, a line "%%", and the from-file
// (without that line, the whole rest is the from-file, with a layout of N, Z, Nw.d, C, B and S
// fields). First byte: bits 0-2 the code page (none, CP850, CP1252, UTF-8, ISO-8859-15,
// EUC-JP, none, none); bit 3 a decimal comma; bit 4 --select=1:D (or, with UTF-8,
// --select=2:ü); bit 5 --skip=2; bit 6 -c, with --bom and --separator=; ; bit 7 a field on each
// line. Second byte: bits 0-1 the title (none, q, x, Q); bit 2 colours; bits 3-5 the width of
// the screen; bits 6-7 the number of records shown.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "instructions/instruction_file.h"
#include "tests/fuzz_support.h"
#include "textio/console.h"
#include "textio/encoding.h"
#include "textio/fatal.h"
#include "textio/stream.h"
#include "translate/export_fields.h"
#include "translate/preview.h"
#include "translate/translate.h"

namespace {

fuzz_support::Console console;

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

[[noreturn]] void fail(const char* what, const std::string& shown) {
    fprintf(stderr, "the preview %s:\n%s\n", what, shown.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = streams_start();
    if (!started) abort();
    if (size < 2) return -1;
    unsigned bits = data[0];
    unsigned more = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    fuzz_support::write_layout_and_from_file(
        rest, "C6 NAME\nS2 GAP\nN8.2 AMOUNT\nZ7.2 NET\nB3 PAD\nC4 CODE\nN10 MORE\nZ5 UNITS\n", 1);

    static ExportSettings code_pages[8];
    static const bool opened = [] {
        const char* names[] = {nullptr, "CP850", "CP1252", "UTF-8", "ISO-8859-15", "EUC-JP"};
        for (int i = 1; i < 6; ++i) {
            if (code_pages[i].encoding.open(names[i]) != nullptr) return false;
        }
        return true;
    }();
    if (!opened) abort();
    ExportSettings& exports = code_pages[bits & 7];
    exports.decimal_comma = (bits & 8) != 0;
    exports.selection = LineSelection{};
    exports.selection.utf8 = exports.encoding.is_utf8();
    if (bits & 16) {
        exports.selection.column = exports.selection.utf8 ? 2 : 1;
        strcpy(exports.selection.text, exports.selection.utf8 ? "ü" : "D");
        exports.selection.text_length = strlen(exports.selection.text);
        exports.selection.shown_text = exports.selection.text;
    }
    exports.selection.skip = (bits & 32) != 0 ? 2 : 0;
    bool csv = (bits & 64) != 0;
    exports.bom = csv;
    exports.separator = csv ? ';' : ',';
    bool any_export =
        exports.encoding.active() || exports.decimal_comma || exports.selection.active() || csv;

    OutputOptions options;
    options.csv = csv ? 1 : 0;
    options.field_per_line = (bits & 128) != 0 ? 1 : 0;
    const int16_t titles[] = {0, 'q', 'x', 'Q'};
    options.title_mode = titles[more & 3];
    options.exports = any_export ? &exports : nullptr;
    PreviewStyle style;
    style.colour = (more & 4) != 0;
    const int widths[] = {1, 12, 17, 20, 40, 80, 132, 200};
    style.width = widths[(more >> 3) & 7];
    const int records[] = {1, 3, 10, MAX_PREVIEW_RECORDS};

    static const std::string from = fuzz_support::scratch_file("from.txt");
    static const std::string layout = fuzz_support::scratch_file("layout.txt");
    NamedFile from_file;
    NamedFile layout_file;
    strcpy(from_file.name, "from.txt");
    strcpy(layout_file.name, "layout.txt");
    from_file.stream = stream_open(from.c_str(), "r");
    layout_file.stream = stream_open(layout.c_str(), "r");
    if (from_file.stream == EMPTY_STREAM || layout_file.stream == EMPTY_STREAM) abort();
    int shown_fd = memfd_create("rk-preview", 0);
    if (shown_fd < 0) abort();
    FieldTable table;
    console.start();
    bool read = false;
    try {
        read_instructions(layout_file, table);
        read = true;
        std::string text = make_preview(table, options, from_file, records[(more >> 6) & 3], style);
        write_all(shown_fd, text.data(), text.size());
    } catch (const FatalError&) {
        // A layout that cannot be read is refused before any preview.
        if (read) abort();
    }
    for (TextStream stream : {from_file.stream, layout_file.stream}) stream_close(stream);
    std::string shown = fuzz_support::read_fd(shown_fd);
    close(shown_fd);

    bool coded = options.exports != nullptr && exports.encoding.active();
    for (char c : shown) {
        auto byte = static_cast<unsigned char>(c);
        bool control = (byte < 32 && c != '\n' && !(style.colour && c == '\x1b')) || byte == 127;
        if (control) fail("shows a control byte", shown);
        if (!coded && byte >= 128) {
            fail("shows bytes outside ASCII without a code page", shown);
        }
    }
    if (!is_utf8(shown)) fail("is not UTF-8", shown);
    return 0;
}
