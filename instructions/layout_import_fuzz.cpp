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
#include <string>
#include <string_view>

#include "instructions/layout_import.h"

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
        }
        ++lines;
        start = end + 1;
    }
    if (lines != result.sources.size()) fail("sources without lines", layout);
    return 0;
}
