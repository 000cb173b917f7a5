#pragma once

#include <cstddef>
#include <cstdint>

#include "instructions/instruction_file.h"
#include "textio/lines.h"
#include "textio/number_form.h"
#include "textio/stream.h"
#include "translate/field_text.h"
#include "translate/layout_plan.h"
#include "translate/numeric_form.h"
#include "translate/output_options.h"

// The record writer: the field writers, the records of a layout plan, the title line.

// The field writers put a field's bytes, in their final form, at out and give the end. out has
// room for the field's bound and BUFFER_MARGIN more; available is how many of the record's
// bytes from text on belong to the record, and text is followed by BUFFER_MARGIN readable
// bytes past those. A C field for standard CSV is trimmed of trailing white space and quoted,
// every double quote of the text doubled.
char* put_csv_text_field(char* out, const char* text, int16_t length, size_t available);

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

// Puts the output record of one from-file line (not an empty one) at out, and gives the end.
// The line's end, when it has one, is its last byte: an LF, or the CR of a CR LF (no other CR
// is left in a line). out has room for plan.bound; record is followed by BUFFER_MARGIN
// readable bytes.
char* put_record(char* out, const LayoutPlan& plan, const char* record, size_t length);

// The same with the export options of the plan: a line that --select does not take gives no
// record (and is counted), and what the code page makes U+FFFD is counted, as line index.
char* put_exported_record(char* out, const LayoutPlan& plan, const char* record, size_t length,
                          ExportCounts& counts, uint64_t index);

// Puts the records of count usual lines of input, as put_record does, while the output up to
// out_end has room for one more. Gives how many lines were put; *out is then the end of their
// output, and sizes holds the bytes of output of each (0 for an empty line). With clean (and
// numbers_checked in the plan, at most 64 lines), bit i of *clean says that line i is
// clean, as line_is_clean finds it when its bytes are plain; a line whose bit is not set is
// left to the check.
size_t put_records(char** out, const char* out_end, const LayoutPlan& plan, const char* input,
                   const UsualLine* lines, size_t count, uint16_t* sizes,
                   ExportCounts* counts = nullptr, uint64_t first_index = 0,
                   uint64_t* clean = nullptr);

// Writes the title line (the field names, as the options ask) to the to-file. Gives the
// number of the names' bytes that the code page made U+FFFD.
uint64_t write_title(const FieldTable& table, const OutputOptions& options, const NamedFile& to);

// Writes bytes already in their final form to the to-file; a failed write is fatal 12.
void emit_raw(const char* text, size_t length, const NamedFile& to);
// Ends the run with fatal 12, the to-file's write having failed.
[[noreturn]] void fatal_write_error(const NamedFile& to);
