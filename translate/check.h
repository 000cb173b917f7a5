#pragma once

#include <cstddef>
#include <cstdint>

#include "instructions/instruction_file.h"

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
    cut_line,         // a line cut at 1,024 bytes: its rest is read as the next line
    ctrl_z,           // a Ctrl-Z before the end of the file
    tab,              // a tab, which ends a translation
    control_byte,     // a NUL or another control byte in a C field
    not_ascii,        // bytes outside ASCII
    no_fields,        // an instruction-file with no fields
    layout_width,     // the layout's width differs from most lines' length
};
inline constexpr int PROBLEM_CLASSES = 12;

// The class's name as report lines, the summary and the CSV copy show it.
const char* problem_name(Problem problem);
// What count problems of the class are, as the warning after an ordinary run says it ("3
// lines shorter than the layout", "1 line shorter than the layout").
const char* problem_phrase(Problem problem, uint64_t count);

// How a number field is written in the from-file: the decimal mark and the grouping mark.
// A kind of number field with its own syntax brings its own test (number_problem).
struct NumberSyntax {
    char decimal = '.';
    char grouping = ',';
};

// The layout as the check uses it: every entry of the table, S entries included, where it
// starts and how wide it is, and the width of the whole layout.
struct CheckField {
    char type;
    size_t offset;
    size_t length;
    const char* name;
};
struct CheckPlan {
    CheckField fields[MAX_FIELDS];
    int count = 0;
    size_t width = 0;
    NumberSyntax number;
    // Whether the bytes outside ASCII are a problem (no code page was given).
    bool ascii_only = true;
};
void make_check_plan(CheckPlan& plan, const FieldTable& table);

// How a line read from the from-file ended.
enum class LineEnd : unsigned char {
    line_end,   // an LF (or CR LF)
    ctrl_z,     // a Ctrl-Z inside the line: the next line starts after it
    cut,        // the line reader's 1,024 bytes were used up: the rest is the next line
    input_end,  // the last line, with no line end
};

// One problem of one line. Columns are 1-based; field is the index of the layout entry
// (-1 for a problem of the whole line); the text is text_length bytes of the line from
// text_start on, as it stands.
struct Finding {
    Problem problem;
    const char* reason;  // what makes the N field no number, or nullptr
    int16_t field;
    uint32_t column;
    uint32_t text_start;
    uint32_t text_length;
};
// The most findings that one line can give: a few for each field and the line's own.
inline constexpr size_t MAX_LINE_FINDINGS = 3 * MAX_FIELDS + 4;

// Finds the problems of one line that is not empty: line holds text_length characters before
// its line end (no CR among them) and BUFFER_MARGIN readable bytes after them. Puts them at out
// in column order, and gives how many.
size_t check_line(const CheckPlan& plan, const char* line, size_t text_length, LineEnd end,
                  Finding* out);

// Whether a line as long as the layout (text_length characters and BUFFER_MARGIN readable
// bytes after them) has no problem at all: the quick test of the usual line, which
// check_line would find nothing in.
bool line_is_clean(const CheckPlan& plan, const char* line, size_t text_length);

// Whether an N field's text (length bytes) is a number after the cleaning: nullptr when it is,
// else what makes it none ("letters", "blanks between digits", ...). *decimal_comma is set when
// it is a number whose comma is likely a decimal comma (a comma and exactly two digits at the
// end, while the comma is the grouping mark).
const char* number_problem(const char* text, size_t length, const NumberSyntax& syntax,
                           bool* decimal_comma);

// The text of a finding as report lines show it: control bytes as ^X, DEL as ^?, bytes from
// 128 on as M- and the byte below it (as cat -v shows them), so that no text drives a
// terminal. Puts at most limit bytes of the text (and "..." after it when there is more) into
// out, which holds size bytes, ended with a NUL; gives the length.
size_t show_visible(char* out, size_t size, const char* text, size_t length, size_t limit);
