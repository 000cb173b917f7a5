#pragma once

#include <cstddef>
#include <cstdint>

#include "instructions/instruction_file.h"
#include "textio/record_source.h"
#include "textio/stream.h"
#include "translate/export_fields.h"

// The names swapped (rk customers.csv customers.txt customers.ins after rk customers.txt
// customers.csv customers.ins) would translate the old export into the data file. The
// to-file is looked at as the run would read it as its from-file: past the lines --skip passes
// over, only the lines --select chooses, widths counted in characters of a UTF-8 from-file,
// a last line without a line end counted too. A to-file whose first such lines (up to five)
// have exactly the layout's width, while the from-file's do not, is refused with fatal 3;
// -f writes it all the same. A to-file that cannot be read for another reason than that the
// user may not read it is fatal 3 too: the names cannot be told right. exports is the run's
// export options, or nullptr when none was given.
//
// With records that are no lines (framing) the look is at the first block of each file: a
// to-file that is not empty and frames as whole records of the run (records_frame) is refused
// when the from-file does not, or when the from-file reads as text in lines, as a to-file of
// this program does, and the to-file does not (records_look_swapped).
void refuse_swapped_names(const FieldTable& fields, const NamedFile& from, const NamedFile& to,
                          const ExportSettings* exports, const RecordFraming& framing = {});

// The bytes of a file's start that the look at records reads.
inline constexpr size_t RECORDS_LOOKED_AT = 64 * 1024;

// Whether a file frames as whole records: block holds its first bytes past the header
// (--start-offset), records the bytes from there up to the trailer (--end-offset). fixed and
// fixed:N: records is a whole number, not 0, of records of the framing (record_length bytes
// each); v and vb: the descriptor words in the block follow one another as the run reads
// them, and none goes past the records' end.
bool records_frame(const char* block, size_t size, uint64_t records, const RecordFraming& framing,
                   size_t record_length);

// Whether a file's first bytes read as text in lines: printable characters of ASCII or UTF-8
// and tabs, in lines that end in LF or CR LF (at least one), a Ctrl-Z only as the file's last
// byte. whole says that the block holds the whole file; else a character cut at its end is
// taken as whole.
bool reads_as_lines(const char* block, size_t size, bool whole);

// The rule of the records' look, from what the two files are like.
struct RecordsLook {
    bool frames = false;
    bool lines = false;
};
inline bool records_look_swapped(const RecordsLook& from, const RecordsLook& to) {
    return to.frames && (!from.frames || (from.lines && !to.lines));
}

// What the run reads of a file's lines, for the look at their widths.
struct LineLook {
    uint64_t skip = 0;                         // the first lines passed over
    const LineSelection* selection = nullptr;  // the lines chosen; nullptr for every line
    bool utf8 = false;                         // widths in characters of UTF-8
};

// The width of the first non-empty lines that the look chooses, fed the file's bytes a
// piece at a time.
inline constexpr int LINES_LOOKED_AT = 5;
inline constexpr long LINE_WIDTHS_DIFFER = -1;
class FirstLineWidths {
  public:
    explicit FirstLineWidths(const LineLook& look) : look_(look), skip_left_(look.skip) {}

    // Takes the lines of data[0, size): whole lines, but for the last line of the input when
    // at_end says the input ends there. Gives how many bytes it took.
    size_t take(const char* data, size_t size, bool at_end);
    // Whether more bytes would change nothing: enough lines looked at, widths that differ, or
    // the input ended (a Ctrl-Z at the start of a line).
    bool done() const { return done_; }
    // Whether lines that --skip passes over are still to come.
    bool skipping() const { return skip_left_ > 0; }
    // The width the lines share; 0 when no line was chosen; LINE_WIDTHS_DIFFER.
    long width() const { return lines_ > 0 ? width_ : 0; }

  private:
    void look_at(const char* line, size_t length);
    LineLook look_;
    uint64_t skip_left_ = 0;
    int lines_ = 0;
    long width_ = 0;
    bool done_ = false;
};
