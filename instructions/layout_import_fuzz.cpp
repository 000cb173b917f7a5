// Fuzz target: the layout import.
//
// The first byte of the input picks the kind (copybook, schema CSV, SAS), the rest is the
// description. The import either gives a layout, or refuses with status 1, 4 or 5, a reason
// and no layout. A layout is lines of comments ("* ...") and field lines (a type letter, a
// width), one source place for each line, every field line with a place in the description;
// its comments and names hold no control byte, so that no line of it reads as two.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "instructions/instruction_file.h"
#include "instructions/layout_import.h"
#include "textio/fatal.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& layout) {
    fprintf(stderr, "%s\n--- layout:\n%s\n", what, layout.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const LayoutKind kinds[] = {LayoutKind::COPYBOOK, LayoutKind::CSV, LayoutKind::SAS};
    LayoutKind kind = kinds[data[0] % 3];
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    ImportChoices choices;
    if (data[0] & 4) choices.record = "R";
    if (data[0] & 8) choices.redefines.push_back("B");
    ImportResult result = import_layout(kind, text, choices);
    if (result.status != 0) {
        if (result.status != 1 && result.status != 4 && result.status != 5) {
            fail("an unknown status", result.layout);
        }
        if (!result.layout.empty() || !result.sources.empty()) fail("a layout after a failure", "");
        if (result.failure.text.empty()) fail("a failure without its reason", "");
        return 0;
    }
    size_t lines = 0;
    size_t start = 0;
    bool binary_types = false;
    const std::string& layout = result.layout;
    while (start < layout.size()) {
        size_t end = layout.find('\n', start);
        if (end == std::string::npos) fail("a last line without its end", layout);
        std::string_view line(layout.data() + start, end - start);
        for (char c : line) {
            auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F) fail("a control byte in a line", layout);
        }
        if (lines >= result.sources.size()) fail("a line without its source", layout);
        const ImportNote& source = result.sources[lines];
        if (!line.empty() && line[0] == '*') {
            if (source.line != 0) fail("a comment with a source place", layout);
        } else {
            if (line.empty() || std::string_view("CNZBSPIUF").find(line[0]) == std::string::npos ||
                line.size() < 2 || line[1] < '0' || line[1] > '9') {
                fail("a line that is no field and no comment", layout);
            }
            if (source.line == 0) fail("a field without a place in the description", layout);
            if (source.text != line) fail("a source that is not its line", layout);
            binary_types =
                binary_types || std::string_view("PIUF").find(line[0]) != std::string::npos;
        }
        ++lines;
        start = end + 1;
    }
    if (lines != result.sources.size()) fail("sources without lines", layout);

    // The instruction-file reader takes the layout, or refuses it only for being wider or of
    // more fields than a layout may be, for a field of a width that its type does not take,
    // or for a binary type (P, I, U, F) that it may not know.
    NamedFile description;
    memcpy(description.name, "layout.cpy", sizeof "layout.cpy");
    FieldTable table;
    try {
        read_imported_instructions(description, "layout.cpy", result, table,
                                   LayoutLimits::records());
    } catch (const FatalError& fatal) {
        // A field of a width that its type does not take is told with the widths it takes
        // (" takes 1, 2, 4 or 8 bytes", " takes at most 1024 bytes").
        bool width =
            fatal.code == FATAL_FIELD_LENGTH && strstr(fatal.place_message, " takes ") != nullptr;
        bool binary = binary_types && fatal.code == FATAL_FIELD_TYPE;
        if (fatal.code != FATAL_LINE_LENGTH && fatal.code != FATAL_FIELD_COUNT && !binary &&
            !width) {
            fprintf(stderr, "fatal %d: %s\n", fatal.code, fatal.place_message);
            fail("the reader refuses the layout", layout);
        }
    }
    return 0;
}
