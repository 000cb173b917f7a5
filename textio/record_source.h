#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/fatal.h"
#include "textio/lines.h"

// The record source: what cuts the from-file's bytes into records and says where each one
// stands (its number among the records, the line of the file it is in, its byte offset). The
// chunk loop, the range reader, --split and --skip ask it and know no framing rule of their
// own. Its first kind, which RecordSource below cuts, is the line framing: an LF ends a record, a
// CR is dropped, a record consumes at most 1,024 bytes (the rest of a longer line is the next
// record, on the same line of the file), a Ctrl-Z ends a record and, at a record's start, the
// input; an empty line is a record with no text, which gives no output; a run of CRs alone
// ends nothing.

// The kinds of records a from-file may hold (--records=KIND): lines, the first kind, which the
// rest of this unit cuts; fixed-length records (fixed: the layout's width, fixed:N: N bytes a
// record); and records that each start with a record descriptor word (v), in blocks that each
// start with a block descriptor word (vb), the words big-endian or, written on a PC, little-
// endian. In the kinds that are no lines no byte is special: tab, CR, LF, Ctrl-Z and NUL are
// data. A header of start_offset bytes and a trailer of end_offset bytes are passed over.
enum class RecordKind : unsigned char { lines, fixed, v, vb };

struct RecordFraming {
    RecordKind kind = RecordKind::lines;
    size_t length = 0;  // fixed:N, N; 0 for the layout's width
    bool little = false;
    uint64_t start_offset = 0;
    uint64_t end_offset = 0;
    // The numbers of the records: binary fields little-endian unless a field says otherwise
    // (--binary=little, for files written on a PC), F fields IEEE 754 (--float=ieee) instead
    // of IBM hexadecimal floating point.
    bool little_binary = false;
    bool ieee_float = false;
    bool lines() const { return kind == RecordKind::lines; }
};

// Reads the value of --records (lines, fixed, fixed:N with N from 1 to MAX_RECORD_LENGTH, v,
// vb, v:little, vb:little) into *framing's kind; false for a value that is none of them.
bool parse_record_kind(const char* text, RecordFraming* framing);

// How a record ended.
enum class LineEnd : unsigned char {
    line_end,   // an LF (or CR LF)
    ctrl_z,     // a Ctrl-Z inside the line: the next record starts after it
    cut,        // the 1,024 bytes were used up: the rest is the next record
    input_end,  // the last record, with no line end
};

// A record cut out of a block of bytes: its stored bytes (text, then its line end when it has
// one, a CR LF as an LF), the bytes of its text, what it consumed, how it ended, and whether
// it holds a tab.
struct CutRecord {
    const char* bytes = nullptr;
    size_t stored = 0;
    size_t text_length = 0;
    size_t used = 0;
    LineEnd end = LineEnd::input_end;
    bool tab = false;
    bool empty() const { return text_length == 0 && stored > 0 && end == LineEnd::line_end; }
};

// What a cut that found no record passed over: the bytes it consumed, whether the last of
// them is a Ctrl-Z, which ends the input (else they were CRs alone up to the end of the
// bytes, and the records go on after them), and whether the Ctrl-Z stands right where the
// record would have started.
struct InputStop {
    size_t used = 0;
    bool by_ctrl_z = false;
    bool ctrl_z_first = false;
};

class RecordSource {
  public:
    // The most bytes one record consumes: fewer are carried from one block to the next.
    static constexpr size_t RECORD_BYTES = MAX_LINE_LENGTH - 1;
    // The room a record cut out of its pieces needs (spare in cut).
    static constexpr size_t SPARE_BYTES = MAX_LINE_LENGTH;

    // Where the whole records among data[0, size) end when more bytes may follow; 0 when not
    // one is whole yet.
    size_t whole_records_end(const char* data, size_t size) const {
        return whole_lines_end(data, size, RECORD_BYTES);
    }

    // The records of the usual kind that follow one another from start on, up to most of
    // them, found in one scan (find_usual_lines): each stands where it is in data, its line
    // end its last stored byte. *next is where the record after them starts. With a width (of
    // the layout), lines of that many plain bytes are looked for first (find_lines_of_width);
    // when the first line is one, the records given are those lines, and plain.
    size_t find_usual(const char* data, size_t size, size_t start, UsualLine* records, size_t most,
                      size_t* next, bool* plain = nullptr, size_t width = 0) const {
        if (width > 0 && width + 1 < RECORD_BYTES) {
            size_t found =
                kernels().find_lines_of_width(data, size, start, width, records, most, next);
            if (found > 0) {
                if (plain != nullptr) *plain = true;
                return found;
            }
        }
        return find_usual_lines(data, size, start, RECORD_BYTES, records, most, next, plain);
    }
    // The bytes of a usual record's text, and whether it is an empty line.
    static size_t text_length(const UsualLine& record) { return record.stored - 1; }
    static bool empty(const UsualLine& record) { return record.stored <= 1; }

    // Cuts the next record out of data[0, available), which ends at a record's end or at the
    // input's end. A record with a tab is cut only up to its tab unless whole asks for all of
    // it (and how it ends is then not told: end is input_end). spare holds SPARE_BYTES and
    // BUFFER_MARGIN bytes. false when no record is found: *stop tells whether the input ends
    // there.
    bool cut(char* data, size_t available, char* spare, bool whole, CutRecord* record,
             InputStop* stop) const;

    // Where the first CR that no LF follows stands in a record cut from data[0, used), with
    // available bytes from data on: the column (from 1) at which the text after it starts, the
    // CR being dropped; 0 for none. A CR before the record's first character, or before
    // another CR, an LF, a Ctrl-Z or the end of the input, moves no text.
    static uint32_t lone_cr_column(const char* data, size_t used, size_t available);

    // Whether a record whose first byte follows the byte before starts a line of the file
    // (a record at the file's start does).
    static bool starts_line(char before) { return before == '\n' || before == 26; }

    // Cuts the from-file, of size bytes, read through fd by pread, at record starts: the first
    // offset at or after offset where a line of the file starts (offset itself when it is 0
    // or follows an LF, the byte after the next LF otherwise, size when none starts before
    // the end). false when a read fails; errno tells why.
    static bool find_record_start(int fd, uint64_t size, uint64_t offset, uint64_t* start);

    // Bound k (0 to n) of the n ranges that cut the file into pieces of whole lines of about
    // size / n bytes each: 0 for k = 0, size for k = n, and the first line start at or after
    // k * size / n in between (after byte 0, so that only the first range starts at 0). Ranges
    // may be empty where a line is longer than a piece. An empty file is cut into 0:1 and
    // empty ranges at 1, so that one range holds its start and its end. false when a read
    // fails.
    static bool find_split_bound(int fd, uint64_t size, uint64_t k, uint64_t n, uint64_t* bound);
};

// The lines of the file that the records of a block stand in: base is the line of the record
// before the block's first, continued the indexes (in order) of the records in the block that
// go on with the line of the record before them (the rest of a line longer than a record).
struct RecordLines {
    uint64_t base = 0;
    const uint32_t* continued = nullptr;
    size_t count = 0;
    // The line of the record at index; index may be the block's record count, for where the
    // block stopped.
    uint64_t line(uint64_t index) const {
        uint64_t same = 0;
        while (same < count && continued[same] <= index) ++same;
        return base + index + 1 - same;
    }
};
