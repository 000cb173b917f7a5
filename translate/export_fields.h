#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/encoding.h"

// The field writers and line rules of the export options: C fields and names in a code page
// written as UTF-8, character columns in a UTF-8 from-file, numbers quoted for a separator
// other than the comma, and the choice of the lines to translate. Each writer puts its bytes at
// out and gives the end; text is followed by BUFFER_MARGIN readable bytes, out has room for
// the bound the writer names and BUFFER_MARGIN more.

// A C field (or a title name), trimmed of its trailing white space and quoted, its text
// turned into UTF-8 by the encoding; for standard CSV, each double quote doubled. Bytes not
// valid in the code page are written as U+FFFD and added to *replaced. Room: the bound of
// encoded_text_bound.
char* put_encoded_text_field(char* out, const char* text, size_t n, const TextEncoding& encoding,
                             bool csv, uint64_t* replaced);
inline size_t encoded_text_bound(size_t n) { return TextEncoding::MAX_GROWTH * n + 2; }

// Turns the bytes from 0x80 on of a text already put at [start, end) into UTF-8 by the
// encoding (an N field's text, which is ASCII but for what the cleaning leaves of other
// bytes), and gives the new end. Room from start: MAX_GROWTH times the text.
char* encode_in_place(char* start, char* end, const TextEncoding& encoding, uint64_t* replaced);

// Quotes the text at [start, end) as CSV does, its double quotes doubled, when it holds the
// separator or a double quote; gives the new end. Room from start: twice the text and 2.
char* quote_for_separator(char* start, char* end, char separator);

// Where each character of a UTF-8 line starts: starts[k] is the byte offset of character k,
// for k from 0 to the number of characters, starts[count] being length. A byte not valid in
// UTF-8 is a character of its own. starts holds length + 1 entries. Gives the count.
size_t utf8_character_starts(const char* line, size_t length, uint16_t* starts);

// The lines to translate (--skip, --select): the first `skip` lines are passed over, and of
// the others, with a column, only those that hold the text at that column (from 1; counted in
// characters of a UTF-8 from-file, in bytes otherwise).
inline constexpr size_t SELECT_TEXT_SIZE = 256;
struct LineSelection {
    uint64_t skip = 0;
    size_t column = 0;  // 0: every line
    char text[SELECT_TEXT_SIZE] = {};
    size_t text_length = 0;
    bool utf8 = false;
    const char* shown_text = "";  // the text as the command line gave it, for the summary

    bool active() const { return skip > 0 || column > 0; }
};

// Whether a line whose text (before its line end) is text_length bytes holds the selection's
// text at its column.
bool line_is_selected(const LineSelection& selection, const char* line, size_t text_length);

// What the translation uses of the export options, checked: none of them changes a byte of
// the to-file or the console when it is not given.
struct ExportSettings {
    TextEncoding encoding;  // not active without --encoding
    bool decimal_comma = false;
    LineSelection selection;
    bool bom = false;      // standard CSV only: the UTF-8 byte order mark first
    char separator = ',';  // standard CSV only: between the fields
};
