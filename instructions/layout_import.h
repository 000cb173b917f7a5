#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Layouts made from the descriptions that come with the data: a COBOL copybook, a schema CSV
// (column,start,length[,type]) or the INPUT statement of a SAS program. The import turns the
// text of such a description into the text of an instruction-file, the source of each field
// as a comment above it, or refuses it with the place and the reason. It prints nothing: the
// driver tells its notes and its failure.

enum class LayoutKind : uint8_t { NONE, COPYBOOK, CSV, SAS };

// The kind that a word names: "copybook", "csv" or "sas"; NONE for any other.
LayoutKind layout_kind_named(std::string_view word);

// The kind of an instruction-file name that asks for an import, "copybook:FILE", "csv:FILE" or
// "sas:FILE", and in *file the FILE after the colon; NONE for any other name, which is read
// as it is (./copybook:x is a plain file).
LayoutKind layout_kind_of_name(const char* name, const char** file);

// What the user chose where the description holds more than one layout: --record=NAME, the
// record (a 01 or 77 level) to take of a copybook that holds several; --redefine=NAME (may be
// given more than once), the alternative of a REDEFINES to take instead of the first.
struct ImportChoices {
    std::string record;
    std::vector<std::string> redefines;
};

// A line for standard error about the description, at a place in it (line 0 for none).
struct ImportNote {
    uint64_t line = 0;
    uint64_t column = 0;
    std::string text;
};

struct ImportResult {
    // 0, or the exit status of the failure: 4 for what no layout form can hold, 5 for a width
    // or position that is no number, 1 for a --record or --redefine that names nothing.
    int16_t status = 0;
    ImportNote failure;  // the place and the reason of the failure
    // The instruction-file: a comment with the source of each field, then the field's line.
    std::string layout;
    // For each line of the layout (from 0), where in the description its field comes from,
    // and the layout's line; line 0 for a comment line.
    std::vector<ImportNote> sources;
    // Warnings ("warning: ...") and what was taken ("note: ..."), in the order of the text.
    std::vector<ImportNote> notes;
};

ImportResult import_layout(LayoutKind kind, std::string_view text, const ImportChoices& choices);
