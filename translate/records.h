#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "instructions/instruction_file.h"
#include "textio/stream.h"

// The record and field buffers are followed by this many spare bytes, so that the field
// writers may copy sixteen bytes at a time without reading past them.
inline constexpr size_t BUFFER_MARGIN = 16;

// The text of the field being written, one field at a time (one for each thread that
// translates).
extern thread_local char field_buffer[MAX_LINE_LENGTH + BUFFER_MARGIN];

// Copies n bytes sixteen at a time: up to 15 bytes past n are read and written, so both
// sides need BUFFER_MARGIN spare bytes.
inline void copy_in_chunks(char* destination, const char* source, size_t n) {
    for (size_t i = 0; i < n; i += 16) memcpy(destination + i, source + i, 16);
}

// The length of text[0, n) without its trailing white space, and the index of its first
// character that is not white space (n when none is). Sixteen bytes are looked at in one go:
// text is followed by BUFFER_MARGIN readable bytes.
size_t trimmed_length(const char* text, size_t n);
size_t first_non_white(const char* text, size_t n);

// The field writers put a field's bytes, in their final form, at out and give the end. out has
// room for the field's bound and BUFFER_MARGIN more. With field_per_line a line end follows.
char* put_text_field(char* out, const char* text, int16_t length, char type, size_t available);
inline char* put_line_end(char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

// A C field for standard CSV: as put_text_field, with every double quote of the text doubled.
char* put_csv_text_field(char* out, const char* text, int16_t length, size_t available);

// The most bytes a field writer puts for a field of this type and length; doubled_quotes for
// C fields written by put_csv_text_field.
size_t field_output_bound(char type, int16_t length, bool doubled_quotes = false);

// The field table as the record loop uses it: where each written field starts in every
// record, whether a comma follows it and whether its double quotes are doubled (S entries are
// left out), and the most bytes that one output record can take, BUFFER_MARGIN included.
struct PlannedField {
    char type;
    int16_t length;
    size_t offset;
    bool comma;
    bool doubled_quotes;
};
struct RecordPlan {
    PlannedField fields[MAX_FIELDS];
    int count;
    size_t bound;
};
void make_record_plan(RecordPlan& plan, int16_t count);

// Puts the output record of one from-file line (not an empty one) at out, its line end
// included, and gives the end. out has room for plan.bound; record is followed by
// BUFFER_MARGIN readable bytes.
char* put_record(char* out, const RecordPlan& plan, const char* record, size_t length);

bool has_tab(const char* line, size_t length);

// Translates the from-file into the to-file with the first count entries of the field table.
// Returns the number of from-file lines read, empty lines included.
uint64_t translate_records(int16_t count);

// Writes a C field (quoted, trailing white space removed, double quotes doubled for standard
// CSV) or a B field (quoted blanks, as many as the field is long). available is how many of the
// record's bytes from text on belong to the record; a C field takes no more of them. text is
// followed by BUFFER_MARGIN readable bytes past those.
void write_text_field(const char* text, int16_t length, char type, size_t available);

// Ends the run with fatal 12, the to-file's write having failed.
[[noreturn]] void fatal_write_error();

// Writes text to the to-file (each LF as CR LF); a failed write ends the run with fatal 12.
void emit_text(const char* text);
void emit_bytes(const char* text, size_t length);
// The same for a text known to hold no LF, such as a trimmed field.
void emit_raw(const char* text, size_t length);

// Ends the run with fatal 10 when the line holds a tab.
void check_tabs(const char* line, size_t length, uint64_t line_number);

void report_progress(uint64_t line_number);

// Copies at most n characters of source, up to its end mark, and ends the copy with one.
void copy_bounded(char* destination, const char* source, size_t n);
