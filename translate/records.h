#pragma once

#include <cstddef>
#include <cstdint>

#include "instructions/instruction_file.h"
#include "textio/lines.h"
#include "textio/number_form.h"
#include "textio/stream.h"
#include "translate/field_text.h"
#include "translate/numeric_form.h"
#include "translate/translate.h"

// The record writer: the field table made into a plan, the field writers, the title line.

// The field writers put a field's bytes, in their final form, at out and give the end. out has
// room for the field's bound and BUFFER_MARGIN more; available is how many of the record's
// bytes from text on belong to the record, and text is followed by BUFFER_MARGIN readable
// bytes past those. A C field for standard CSV is trimmed of trailing white space and quoted,
// every double quote of the text doubled.
char* put_csv_text_field(char* out, const char* text, int16_t length, size_t available);

// The field table as the record loop uses it: where each written field starts in every
// record, how it is written and whether a comma follows it (S entries are left out), whether
// each field has a line of its own, how long a record's text must be for every field to be
// whole in it, and the most bytes that one output record can take, BUFFER_MARGIN included.
enum class FieldKind : unsigned char {
    number,    // N
    text,      // C, trimmed and quoted
    csv_text,  // C for standard CSV, its double quotes doubled
    blank,     // B
    exported,  // C, N or Z as an export option asks: a code page, a number form, a separator
};
struct PlannedField {
    FieldKind kind;
    bool comma;
    NumberForm form;  // N and Z fields
    char type;        // the type letter
    size_t length;
    size_t offset;
};
struct CheckPlan;
struct RecordPlan {
    // The table the plan was made from, which names the fields in messages.
    const FieldTable* table;
    PlannedField fields[MAX_FIELDS];
    int count;
    bool field_per_line;
    size_t whole_length;
    size_t bound;
    // The export options, or nullptr; with them, the separator between the fields (a comma
    // otherwise) and whether the columns count the characters of a UTF-8 from-file.
    const ExportSettings* exports;
    char separator;
    bool utf8_columns;
    bool csv;
    bool encoded;  // the text goes through the code page
    // With a code page that writes ASCII as it stands: the plan for a record of ASCII alone,
    // which needs no conversion (nullptr for none).
    const RecordPlan* ascii_plan;
    // The check of every line: its plan (nullptr for none); whether the lines are only checked
    // (rk --check: no records, and with csv_rows the CSV rows of the problems are the output,
    // at most check_bound bytes a line); whether a line with a problem ends the translation.
    const CheckPlan* check = nullptr;
    bool check_only = false;
    bool csv_rows = false;
    bool strict = false;
    size_t check_bound = 0;
    // The record writer learns which usual lines are surely clean (numbers_checked_on_the_way),
    // those of check_width characters.
    bool numbers_checked = false;
    size_t check_width = 0;
};

// What the export options count in a run of lines: the lines --select passed over, the bytes
// written as U+FFFD and the first line (its index in the run) that had one, -1 for none.
struct ExportCounts {
    uint64_t passed_over = 0;
    uint64_t replaced = 0;
    int64_t first_replaced = -1;
};

// The same for the whole run: also the lines --skip passed over, and the number of the first
// line that had a byte made U+FFFD (0 for none).
struct ExportTotals {
    uint64_t skipped = 0;
    uint64_t passed_over = 0;
    uint64_t replaced = 0;
    uint64_t first_replaced_line = 0;
};

// An export record's output is bounded by the line's bytes, whatever the layout: four bytes
// of UTF-8 for a byte, twice over when a number is quoted, and each field's number text,
// quotes, line end and separator, and the blanks of B fields.
inline constexpr size_t EXPORT_RECORD_BOUND = 8 * MAX_LINE_LENGTH +
                                              MAX_FIELDS * (2 * NUMBER_TEXT_SIZE + 16) +
                                              MAX_LINE_LENGTH + 2 + BUFFER_MARGIN;
// With ascii_records, the plan is the one for records of ASCII alone: the code page is left out.
void make_record_plan(RecordPlan& plan, const FieldTable& table, const OutputOptions& options,
                      bool ascii_records = false);

// Puts the output record of one from-file line (not an empty one) at out, and gives the end.
// The line's end, when it has one, is its last byte: an LF, or the CR of a CR LF (no other CR
// is left in a line). out has room for plan.bound; record is followed by BUFFER_MARGIN
// readable bytes.
char* put_record(char* out, const RecordPlan& plan, const char* record, size_t length);

// The same with the export options of the plan: a line that --select does not take gives no
// record (and is counted), and what the code page makes U+FFFD is counted, as line index.
char* put_exported_record(char* out, const RecordPlan& plan, const char* record, size_t length,
                          ExportCounts& counts, uint64_t index);

// Puts the records of count usual lines of input, as put_record does, while the output up to
// out_end has room for one more. Gives how many lines were put; *out is then the end of their
// output, and sizes holds the bytes of output of each (0 for an empty line). With clean (and
// numbers_checked in the plan, at most 64 lines), bit i of *clean says that line i is surely
// clean, as line_is_clean finds it when its bytes are plain; a line whose bit is not set is
// left to the check.
size_t put_records(char** out, const char* out_end, const RecordPlan& plan, const char* input,
                   const UsualLine* lines, size_t count, uint16_t* sizes,
                   ExportCounts* counts = nullptr, uint64_t first_index = 0,
                   uint64_t* clean = nullptr);

// Whether the record writer can tell the check which lines are surely clean (put_records): the
// plan's N fields are those the check tests, all of the plain form, no export option is given,
// and a line as wide as the layout holds every field whole.
bool numbers_checked_on_the_way(const RecordPlan& plan, const CheckPlan& check);

// Writes the title line (the field names, as the options ask) to the to-file. Gives the
// number of the names' bytes that the code page made U+FFFD.
uint64_t write_title(const FieldTable& table, const OutputOptions& options, const NamedFile& to);

// Writes bytes already in their final form to the to-file; a failed write is fatal 12.
void emit_raw(const char* text, size_t length, const NamedFile& to);
// Ends the run with fatal 12, the to-file's write having failed.
[[noreturn]] void fatal_write_error(const NamedFile& to);
