#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "instructions/instruction_file.h"
#include "kernels/kernels.h"
#include "kernels/number_grammar.h"
#include "textio/encoding.h"
#include "textio/record_source.h"
#include "translate/layout_plan.h"
#include "translate/numeric_form.h"

// The check of a from-file against its layout: what in each line the translation cannot give
// faithfully. The record loop classifies every line it reads (rk --check lists the problems,
// an ordinary run counts them and warns), by the functions below, which keep no state of
// their own: the same bytes give the same findings on every path and every CPU count.

// The classes of problems, in the order the summary lists them.
enum class Problem : unsigned char {
    short_line,       // a line shorter than the layout
    long_line,        // longer, with more text past the layout
    trailing_blanks,  // longer, with blanks only past the layout
    not_a_number,     // an N field that is no number after the cleaning
    decimal_comma,    // an N field whose comma is likely a decimal comma
    decimal_point,    // an N field whose point is likely a decimal point (--decimal-comma)
    not_a_date,       // a D field that holds a date that does not exist, or no date at all
    cut_line,         // a line cut at 1,024 bytes: its rest is read as the next line
    ctrl_z,           // a Ctrl-Z before the end of the file
    tab,              // a tab, which ends a translation
    control_byte,     // a NUL or another control byte in a C field
    not_ascii,        // bytes outside ASCII (no code page given)
    bad_encoding,     // bytes not valid in the code page given (--encoding)
    c1_control,       // a byte that the code page makes a C1 control character: CP1252?
    likely_utf8,      // bytes outside ASCII that are all UTF-8 characters, in a code page of bytes
    lone_cr,          // a CR that no LF follows, which is dropped: the text after it moves left
    no_fields,        // an instruction-file with no fields
    layout_width,     // the layout's width differs from most lines' length
};
inline constexpr int PROBLEM_CLASSES = 18;

// The class's name as report lines, the summary and the CSV copy show it.
const char* problem_name(Problem problem);
// What count problems of the class are, as the warning after an ordinary run says it ("3
// lines shorter than the layout", "1 line shorter than the layout").
const char* problem_phrase(Problem problem, uint64_t count);

// One problem of one line. Columns are 1-based; field is the index of the layout entry
// (-1 for a problem of the whole line); the text is text_length bytes of the line from
// text_start on, as it stands.
struct Finding {
    Problem problem;
    const char* reason;  // what makes the N field no number or the D field no date, or nullptr
    int16_t field;
    uint32_t column;
    uint32_t text_start;
    uint32_t text_length;
};
// The most findings that one line can give: a few for each field and the line's own.
inline constexpr size_t MAX_LINE_FINDINGS = 4 * MAX_FIELDS + 5;

// Finds the problems of one line that is not empty: line holds text_length characters before
// its line end (no CR among them) and BUFFER_MARGIN readable bytes after them. Puts them at out
// in column order, and gives how many.
size_t check_line(const LayoutPlan& plan, const char* line, size_t text_length, LineEnd end,
                  Finding* out);

bool line_is_clean_slowly(const LayoutPlan& plan, const char* line, size_t text_length, bool plain);

// Whether a line has no problem at all: the fast test of the usual line, which check_line
// would find nothing in. line holds text_length characters and BUFFER_MARGIN readable bytes
// after them; plain says that they are known to be all printable ASCII characters
// (bytes_are_plain in textio/lines.h).
inline bool line_is_clean(const LayoutPlan& plan, const char* line, size_t text_length,
                          bool plain) {
    if (text_length != plan.width || !plain || plan.json) {
        return line_is_clean_slowly(plan, line, text_length, plain);
    }
    for (int k = 0; k < plan.number_count; ++k) {
        const LayoutEntry& field = plan.entries[plan.numbers[k]];
        if (!field.form.plain() || !kernels().number_is_clean(line + field.offset, field.length)) {
            return line_is_clean_slowly(plan, line, text_length, plain);
        }
    }
    if (plan.date_count > 0) return line_is_clean_slowly(plan, line, text_length, plain);
    return true;
}

// The text of a finding as report lines show it: control bytes as ^X, DEL as ^?, bytes from
// 128 on as M- and the byte below it (as cat -v shows them), so that no text drives a
// terminal. Puts at most limit bytes of the text (and "..." after it when there is more) into
// out, which holds size bytes, ended with a NUL; gives the length.
size_t show_visible(char* out, size_t size, const char* text, size_t length, size_t limit);

// The same for a text in the code page of encoding (nullptr, or one not active: show_visible):
// the text as UTF-8, each character as it is but the control characters, C0 and DEL as ^X and
// C1 (U+0080 to U+009F) as M-^X, and each byte not valid in the code page as show_visible shows
// it. limit counts characters.
size_t show_decoded(char* out, size_t size, const char* text, size_t length, size_t limit,
                    const TextEncoding* encoding);
