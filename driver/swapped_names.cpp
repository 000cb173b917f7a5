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

// The length a descriptor word gives, its own 4 bytes counted; 0 for one the run cannot read.
size_t word_length(const unsigned char* word, bool little, bool block) {
    size_t n = little ? word[0] | word[1] << 8 : word[0] << 8 | word[1];
    if (n < 4 || n > static_cast<size_t>(MAX_RECORD_LENGTH)) return 0;
    if (!block && (word[2] != 0 || word[3] != 0)) return 0;
    return n;
}

}  // namespace

bool records_frame(const char* block, size_t size, uint64_t records, const RecordFraming& framing,
                   size_t record_length) {
    if (records == 0) return false;
    if (framing.kind == RecordKind::fixed) {
        return record_length > 0 && records % record_length == 0;
    }
    if (framing.kind == RecordKind::lines) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    uint64_t end = records < size ? records : size;
    uint64_t at = 0;
    bool vb = framing.kind == RecordKind::vb;
    while (at + 4 <= end) {
        size_t length = word_length(bytes + at, framing.little, vb);
        if (length == 0 || at + length > records) return false;
        if (vb && at + length <= end) {
            // The records of the block fill it.
            uint64_t in = at + 4;
            while (in < at + length) {
                size_t record =
                    in + 4 <= at + length ? word_length(bytes + in, framing.little, false) : 0;
                if (record == 0 || in + record > at + length) return false;
                in += record;
            }
        }
        at += length;
    }
    return at > 0 && (at >= end || end < records);
}

bool reads_as_lines(const char* block, size_t size, bool whole) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    bool line_end = false;
    for (size_t at = 0; at < size; ++at) {
        unsigned char c = bytes[at];
        if (c == '\n') {
            line_end = true;
        } else if (c == '\r') {
            if (at + 1 < size ? bytes[at + 1] != '\n' : whole) return false;
        } else if (c == 26) {
            if (!whole || at + 1 != size) return false;
        } else if (c >= 0x80) {
            int follow = c >= 0xc2 && c <= 0xdf   ? 1
                         : c >= 0xe0 && c <= 0xef ? 2
                         : c >= 0xf0 && c <= 0xf4 ? 3
                                                  : -1;
            if (follow < 0) return false;
            for (int i = 1; i <= follow; ++i) {
                if (at + i >= size) {
                    if (whole) return false;
                    break;
                }
                if ((bytes[at + i] & 0xc0) != 0x80) return false;
            }
            at += static_cast<size_t>(follow);
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return false;
        }
    }
    return line_end;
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

// What the first block of the file that a stream has open is like, for the records of the
// framing. STREAM_NOT_REGULAR when the stream is no regular file, UNREADABLE (errno) when it
// cannot be read, 1 for an empty file, else 0.
long look_at_records(TextStream stream, const RecordFraming& framing, size_t record_length,
                     RecordsLook* look) {
    static char block[RECORDS_LOOKED_AT];
    uint64_t size = 0;
    long got = stream_peek(stream, 0, block, sizeof block, &size);
    if (got == STREAM_NOT_REGULAR) return got;
    if (got < 0) return UNREADABLE;
    if (size == 0) return 1;
    auto n = static_cast<size_t>(got);
    look->lines = reads_as_lines(block, n, n >= size);
    uint64_t skipped = framing.start_offset + framing.end_offset;
    uint64_t records = size > skipped && skipped >= framing.start_offset ? size - skipped : 0;
    if (framing.start_offset > 0 && records > 0) {
        got = stream_peek(stream, framing.start_offset, block, sizeof block, &size);
        if (got < 0) return UNREADABLE;
        n = static_cast<size_t>(got);
    }
    look->frames = records_frame(block, n, records, framing, record_length);
    return 0;
}

}  // namespace

void refuse_swapped_names(const FieldTable& fields, const NamedFile& from, const NamedFile& to,
                          const ExportSettings* exports, const RecordFraming& framing) {
    long width = 0;
    for (int16_t i = 0; i < fields.count; ++i) width += fields.fields[i].length;
    if (!framing.lines()) {
        size_t length = framing.kind == RecordKind::fixed
                            ? (framing.length > 0 ? framing.length : static_cast<size_t>(width))
                            : 0;
        RecordsLook to_look;
        long got = look_at_records(to.stream, framing, length, &to_look);
        if (got == STREAM_NOT_REGULAR || got == 1) return;
        if (got == UNREADABLE) {
            if (errno == EACCES || errno == EPERM) return;
            fatal_unreadable(FATAL_TO_FILE, to, "cannot read to-file", errno);
        }
        if (!to_look.frames) return;
        RecordsLook from_look;
        got = look_at_records(from.stream, framing, length, &from_look);
        if (got == STREAM_NOT_REGULAR) return;
        if (got == UNREADABLE)
            fatal_unreadable(FATAL_FROM_FILE, from, "cannot read from-file", errno);
        if (!records_look_swapped(from_look, to_look)) return;
        char reason[160];
        if (length > 0) {
            format_text(reason, sizeof reason,
                        " looks like the from-file of this layout (records of %d bytes); the "
                        "names may be swapped; -f writes it all the same",
                        static_cast<int>(length));
        } else {
            format_text(reason, sizeof reason,
                        " looks like the from-file of this layout (records with descriptor "
                        "words); the names may be swapped; -f writes it all the same");
        }
        fatal_system_error(FATAL_TO_FILE, to.whole_name(), "to-file", to.whole_name(), 0, reason);
    }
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
