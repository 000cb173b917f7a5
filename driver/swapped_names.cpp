#include "driver/swapped_names.h"

#include <cerrno>

#include "textio/encoding.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "textio/lines.h"

void FirstLineWidths::look_at(const char* line, size_t length) {
    if (length == 0) return;  // an empty line: no record
    if (look_.selection != nullptr && !line_is_selected(*look_.selection, line, length)) return;
    long characters = static_cast<long>(length);
    if (look_.utf8) {
        characters = 0;
        for (size_t at = 0; at < length; ++characters) {
            size_t n = utf8_sequence_length(line + at, line + length);
            at += n == 0 ? 1 : n;
        }
    }
    if (lines_ > 0 && characters != width_) {
        width_ = LINE_WIDTHS_DIFFER;
        done_ = true;
        return;
    }
    width_ = characters;
    if (++lines_ == LINES_LOOKED_AT) done_ = true;
}

size_t FirstLineWidths::take(const char* data, size_t size, bool at_end) {
    char line[MAX_LINE_LENGTH + 1];
    size_t at = 0;
    while (!done_ && at < size) {
        int stored = 0;
        size_t budget = MAX_LINE_LENGTH - 1;
        size_t used = 0;
        LineStep step = take_line_bytes(data + at, size - at, line, &stored, &budget, &used,
                                        MAX_LINE_LENGTH - 1);
        if (step == LineStep::more && !at_end) break;  // not whole: the caller gives it again
        at += used;
        if (stored == 0) {
            // A Ctrl-Z at the start of a line, or the end: the input ends there.
            done_ = true;
            break;
        }
        auto length = static_cast<size_t>(stored);
        if (line[length - 1] == '\n') --length;
        if (skip_left_ > 0) {
            --skip_left_;
            continue;
        }
        look_at(line, length);
    }
    if (at_end && at >= size) done_ = true;
    return at;
}

namespace {

// A file that cannot be read (errno says why).
constexpr long UNREADABLE = -3;
static_assert(UNREADABLE != STREAM_NOT_REGULAR && UNREADABLE != LINE_WIDTHS_DIFFER);

// How far past the lines that --skip passes over the look goes.
constexpr uint64_t LOOKED_AT_BYTES = 64 * 1024;

// The width of the first lines of the file that a stream has open, by the look, from the byte
// offset start up to end (or the file's end). STREAM_NOT_REGULAR when the stream is no regular
// file; UNREADABLE (errno) when it cannot be read.
long width_of(TextStream stream, uint64_t start, uint64_t end, const LineLook& look) {
    char block[8 * 1024];
    FirstLineWidths widths(look);
    uint64_t offset = start;
    uint64_t looked_from = start;
    while (!widths.done()) {
        uint64_t size = 0;
        long got = stream_peek(stream, offset, block, sizeof block, &size);
        if (got == STREAM_NOT_REGULAR) return got;
        if (got < 0) return UNREADABLE;
        if (end < size) size = end;
        auto n = static_cast<size_t>(got);
        if (offset + n > size) n = size > offset ? static_cast<size_t>(size - offset) : 0;
        bool at_end = offset + n >= size;
        size_t whole = at_end ? n : whole_lines_end(block, n, MAX_LINE_LENGTH - 1);
        size_t taken = widths.take(block, whole, at_end);
        if (taken == 0 && !at_end) break;  // cannot happen: a block holds a whole line
        offset += taken;
        if (at_end) break;
        if (widths.skipping()) looked_from = offset;
        if (offset - looked_from > LOOKED_AT_BYTES) break;
    }
    return widths.width();
}

[[noreturn]] void fatal_unreadable(int16_t code, const NamedFile& file, const char* what,
                                   int error) {
    fatal_system_error(code, file.whole_name(), what, file.whole_name(), error,
                       " to see whether the names are swapped");
}

}  // namespace

void refuse_swapped_names(const FieldTable& fields, const NamedFile& from, const NamedFile& to,
                          const ExportSettings* exports) {
    long width = 0;
    for (int16_t i = 0; i < fields.count; ++i) width += fields.fields[i].length;
    if (width <= 0) return;
    LineLook look;
    if (exports != nullptr) {
        look.skip = exports->selection.skip;
        if (exports->selection.column > 0) look.selection = &exports->selection;
        look.utf8 = exports->encoding.is_utf8();
    }
    // The to-file as this run's from-file would be read.
    long to_width = width_of(to.stream, 0, UINT64_MAX, look);
    if (to_width == STREAM_NOT_REGULAR) return;
    if (to_width == UNREADABLE) {
        // A to-file the user may not read cannot be a from-file of the user's.
        if (errno == EACCES || errno == EPERM) return;
        fatal_unreadable(FATAL_TO_FILE, to, "cannot read to-file", errno);
    }
    if (to_width != width) return;
    // The from-file by its first lines, as the to-file; with --range too, whose part of it may
    // hold no line at all.
    long from_width = width_of(from.stream, 0, UINT64_MAX, look);
    if (from_width == STREAM_NOT_REGULAR) return;  // a pipe or the console: cannot be told
    if (from_width == UNREADABLE) {
        fatal_unreadable(FATAL_FROM_FILE, from, "cannot read from-file", errno);
    }
    if (from_width == width) return;
    char reason[160];
    format_text(reason, sizeof reason,
                " looks like the from-file of this layout (lines of %d characters); the names "
                "may be swapped; -f writes it all the same",
                static_cast<int>(width));
    fatal_system_error(FATAL_TO_FILE, to.whole_name(), "to-file", to.whole_name(), 0, reason);
}
