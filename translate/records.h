#pragma once

#include <cstddef>
#include <cstdint>

#include "instructions/instruction_file.h"
#include "textio/lines.h"
#include "textio/stream.h"
#include "translate/field_text.h"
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
};
struct PlannedField {
    FieldKind kind;
    bool comma;
    size_t length;
    size_t offset;
};
struct RecordPlan {
    // The table the plan was made from, which names the fields in messages.
    const FieldTable* table;
    PlannedField fields[MAX_FIELDS];
    int count;
    bool field_per_line;
    size_t whole_length;
    size_t bound;
};
void make_record_plan(RecordPlan& plan, const FieldTable& table, const OutputOptions& options);

// Puts the output record of one from-file line (not an empty one) at out, and gives the end.
// The line's end, when it has one, is its last byte: an LF, or the CR of a CR LF (no other CR
// is left in a line). out has room for plan.bound; record is followed by BUFFER_MARGIN
// readable bytes.
char* put_record(char* out, const RecordPlan& plan, const char* record, size_t length);

// Puts the records of count usual lines of input, as put_record does, while the output up to
// out_end has room for one more. Gives how many lines were put; *out is then the end of their
// output, and sizes holds the bytes of output of each (0 for an empty line).
size_t put_records(char** out, const char* out_end, const RecordPlan& plan, const char* input,
                   const UsualLine* lines, size_t count, uint16_t* sizes);

// Writes the title line (the field names, as the options ask) to the to-file.
void write_title(const FieldTable& table, const OutputOptions& options, const NamedFile& to);

// Writes bytes already in their final form to the to-file; a failed write is fatal 12.
void emit_raw(const char* text, size_t length, const NamedFile& to);
// Ends the run with fatal 12, the to-file's write having failed.
[[noreturn]] void fatal_write_error(const NamedFile& to);
