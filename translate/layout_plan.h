#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "instructions/instruction_file.h"
#include "kernels/number_grammar.h"
#include "textio/encoding.h"
#include "textio/number_form.h"
#include "translate/date_field.h"
#include "translate/export_fields.h"
#include "translate/field_text.h"
#include "translate/numeric_form.h"
#include "translate/output_options.h"

// The layout plan: the field table and the options made, once, into what every reader of the
// records needs (the record writer, the check, the preview). It is built by make_layout_plan
// and never changed after, so that the writer and the check cannot disagree about a field.

// How a written field is put.
enum class FieldKind : unsigned char {
    number,    // N
    text,      // C, trimmed and quoted
    csv_text,  // C for standard CSV, its double quotes doubled
    blank,     // B
    exported,  // C, N or Z as an export option asks: a code page, a number form, a separator
    date,      // D, as YYYY-MM-DD
};

// A field that the record writer puts (S entries are left out): where it starts in every
// record, how it is written, and whether a separator follows it. ascii_kind is how it is
// written in a record of ASCII alone, when the code page writes ASCII as it stands and the
// record needs no conversion.
struct PlannedField {
    FieldKind kind;
    FieldKind ascii_kind;
    bool comma;
    NumberForm form;  // N and Z fields
    char type;        // the type letter
    size_t length;
    size_t offset;
    const DatePattern* date;  // D fields: the pattern of the table's entry
};

// Every entry of the table as the check reads it, S entries included.
struct LayoutEntry {
    char type;
    size_t offset;
    size_t length;
    const char* name;
    NumberForm form;                    // N and Z fields: the form of their numbers
    const DatePattern* date = nullptr;  // D fields: their pattern
};

struct LayoutPlan {
    // The table the plan was made from, which names the fields in messages.
    const FieldTable* table = nullptr;

    // Every entry of the table, the ones that are N or Z fields, and the width of the whole
    // layout (the sum of the entries' lengths).
    LayoutEntry entries[MAX_FIELDS];
    int entry_count = 0;
    int16_t numbers[MAX_FIELDS];
    int number_count = 0;
    size_t width = 0;
    NumberSyntax number;
    // Whether bytes outside ASCII are a problem (no code page was given), or else the code
    // page that bytes must be valid in; whether the columns count the characters of a UTF-8
    // from-file, not its bytes.
    bool ascii_only = true;
    const TextEncoding* encoding = nullptr;
    bool utf8_columns = false;

    // The written fields; whether each has a line of its own; how long a record's text must be
    // for every field to be whole in it; the most bytes one output record can take,
    // BUFFER_MARGIN included.
    PlannedField fields[MAX_FIELDS];
    int count = 0;
    bool field_per_line = false;
    size_t whole_length = 0;
    size_t bound = 0;
    // The export options, or nullptr; with them, the separator between the fields (a comma
    // otherwise); standard CSV; whether the text goes through the code page, and whether a
    // record of ASCII alone may skip it (ascii_kind).
    const ExportSettings* exports = nullptr;
    char separator = ',';
    bool csv = false;
    bool encoded = false;
    bool ascii_records = false;

    // Whether the record writer can tell the check which lines are clean as it writes them
    // (put_records): every N or Z field that the check tests is a written N field of the
    // plain form, no export option is given, and a line as wide as the layout holds every
    // field whole.
    bool numbers_checked = false;
    // --blank=empty: the numeric fields of only blanks or NUL bytes are written empty, and the
    // check counts them.
    bool blank_empty = false;
    // The entries that are D fields, and the first year of the hundred years that their
    // two-digit years stand for (--century).
    int16_t dates[MAX_FIELDS];
    int date_count = 0;
    int century = DEFAULT_CENTURY;
    // --schema: the check notes the shapes of the N and Z fields' values (ValueShape).
    bool value_shapes = false;
    // --format=jsonl: each record a JSON object (put_json_record), with the keys of the
    // written fields, json_key_starts[k] where field k's begins in json_keys.
    bool json = false;
    std::string json_keys;
    uint32_t json_key_starts[MAX_FIELDS + 1] = {};
};

// An export record's output is bounded by the line's bytes, whatever the layout: four bytes
// of UTF-8 for a byte, twice over when a number is quoted, and each field's number text,
// quotes, line end and separator, and the blanks of B fields.
inline constexpr size_t EXPORT_RECORD_BOUND = 8 * MAX_LINE_LENGTH +
                                              MAX_FIELDS * (2 * NUMBER_TEXT_SIZE + 16) +
                                              MAX_LINE_LENGTH + 2 + BUFFER_MARGIN;

// The plan of a field table under the options (the export options among them, or none).
// The plan keeps pointers to table and to the export settings, which must outlive it.
LayoutPlan make_layout_plan(const FieldTable& table, const OutputOptions& options);
