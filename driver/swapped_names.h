#pragma once

#include <cstddef>
#include <cstdint>

#include "instructions/instruction_file.h"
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
void refuse_swapped_names(const FieldTable& fields, const NamedFile& from, const NamedFile& to,
                          const ExportSettings* exports);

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
