#pragma once

#include <cstddef>

#include "kernels/kernels.h"

// The rules that cut input into lines, shared by the stream reader and by the translation's
// helpers, which cut lines out of bytes in memory: at most capacity - 1 bytes are consumed; a
// CR is consumed but not stored; an LF is stored and ends the line; a Ctrl-Z ends the line
// and is not stored. capacity - 1 bytes that are all CRs store nothing and are no line: the
// line starts after them (a run of CRs, however long, ends nothing).

// Where the whole lines among data[0, size) end, when more bytes may follow them: a line
// starts after every LF and every Ctrl-Z, and after every `limit` bytes that hold neither
// (limit being the most that one line may consume). Gives 0 when not one line is whole yet;
// fewer than limit bytes follow the end, and the next line starts there, whatever follows.
size_t whole_lines_end(const char* data, size_t size, size_t limit);

// The usual line: it ends in LF, or in CR LF, among the first `window` bytes (no more than
// may be consumed), with no other CR and no Ctrl-Z before. Gives the number of characters
// before the line end, and *consumed; or -1 when the line is not of that kind. With tab, a
// tab before the line end is found by the same scan: *tab is set and its position given.
long find_usual_line(const char* data, size_t window, size_t* consumed, bool* tab = nullptr);

// Finds the usual lines that follow one another in data[0, size) from start on, as many as
// find_usual_line would find one after the other with a window of at most limit bytes, up to
// most of them, in one scan of the bytes (the find_usual_lines kernel). Stops before a line
// that is not of that kind or that holds a tab. Gives how many it found, and in *next where
// the line after them starts. With plain, *plain also tells whether the bytes of the lines
// found are plain (bytes_are_plain): when it is set they are; it may be clear for plain lines
// that stand before a byte that is not, in a block that the scan looked at.
inline size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit,
                               UsualLine* lines, size_t most, size_t* next, bool* plain = nullptr) {
    return kernels().find_usual_lines(data, size, start, limit, lines, most, next, plain);
}
// Whether the n bytes at data are all printable ASCII characters, CRs or LFs: lines of such
// bytes hold no tab, control byte or byte outside ASCII.
inline bool bytes_are_plain(const char* data, size_t n) {
    return kernels().bytes_are_plain(data, n, true);
}

enum class LineStep {
    more,      // the bytes ran out inside the line
    line_end,  // an LF ended it
    ctrl_z,    // a Ctrl-Z ended it
    full,      // the capacity was used up
};

// Takes the line's next bytes from data[0, available) into buffer + *stored. *budget is what
// may still be consumed; *used says how many bytes of data were consumed. limit is the most
// that one line may consume: a piece of limit bytes that are all CRs stores nothing, and is
// no line; the line starts after it, with limit bytes to consume again.
LineStep take_line_bytes(const char* data, size_t available, char* buffer, int* stored,
                         size_t* budget, size_t* used, size_t limit);

// Cuts the next line out of data[0, available), where the bytes end at a line's end or at the
// end of the input. The usual line (ending in LF or CR LF, with no other CR and no Ctrl-Z) is
// given where it stands, a CR before its LF turned into that LF in place; any other line is
// put together in spare, which holds capacity bytes. Gives the line and its stored length and
// the bytes consumed, or nullptr when no byte is stored: the input ends there when a Ctrl-Z
// was the last byte consumed (data[*consumed - 1]); otherwise the bytes held nothing but CRs
// up to their end, and the lines go on after them. *tab tells whether the line holds a tab;
// then the rest of the line is not looked at.
const char* cut_line(char* data, size_t available, int capacity, char* spare, int* stored,
                     size_t* consumed, bool* tab);
