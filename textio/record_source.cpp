#include "textio/record_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool parse_record_kind(const char* text, RecordFraming* framing) {
    RecordFraming kind;
    if (strcmp(text, "lines") == 0) {
        kind.kind = RecordKind::lines;
    } else if (strcmp(text, "fixed") == 0) {
        kind.kind = RecordKind::fixed;
    } else if (strncmp(text, "fixed:", 6) == 0) {
        kind.kind = RecordKind::fixed;
        const char* p = text + 6;
        size_t n = 0;
        for (; *p >= '0' && *p <= '9' && n <= MAX_RECORD_LENGTH; ++p) {
            n = n * 10 + static_cast<size_t>(*p - '0');
        }
        if (*p != '\0' || p == text + 6 || n < 1 || n > MAX_RECORD_LENGTH) return false;
        kind.length = n;
    } else if (strcmp(text, "v") == 0 || strcmp(text, "v:little") == 0) {
        kind.kind = RecordKind::v;
        kind.little = text[1] != '\0';
    } else if (strcmp(text, "vb") == 0 || strcmp(text, "vb:little") == 0) {
        kind.kind = RecordKind::vb;
        kind.little = text[2] != '\0';
    } else {
        return false;
    }
    framing->kind = kind.kind;
    framing->length = kind.length;
    framing->little = kind.little;
    return true;
}

bool RecordSource::find_record_start(int fd, uint64_t size, uint64_t offset, uint64_t* start) {
    if (offset == 0 || offset >= size) {
        *start = offset == 0 ? 0 : size;
        return true;
    }
    // The byte before offset says whether a line starts at offset; if it does not, the line
    // that holds it ends at the next LF.
    char block[16 * 1024];
    uint64_t at = offset - 1;
    while (at < size) {
        uint64_t left = size - at;
        size_t want = left < sizeof block ? static_cast<size_t>(left) : sizeof block;
        ssize_t got = pread(fd, block, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;  // the file is shorter than it was: no line starts before its end
        const void* lf = memchr(block, '\n', static_cast<size_t>(got));
        if (lf != nullptr) {
            *start = at + static_cast<uint64_t>(static_cast<const char*>(lf) - block) + 1;
            return true;
        }
        at += static_cast<uint64_t>(got);
    }
    *start = size;
    return true;
}

bool RecordSource::find_split_bound(int fd, uint64_t size, uint64_t k, uint64_t n,
                                    uint64_t* bound) {
    if (n == 0 || k >= n) {
        *bound = size > 0 ? size : 1;
        return true;
    }
    // k * size / n without overflow, for any file a system can hold; never 0 after the
    // first bound, so that only the first range starts at 0, even in an empty file.
    auto nominal = static_cast<uint64_t>(static_cast<unsigned __int128>(size) * k / n);
    if (k == 0) {
        *bound = 0;
        return true;
    }
    if (size == 0) {
        *bound = 1;
        return true;
    }
    return find_record_start(fd, size, nominal > 0 ? nominal : 1, bound);
}

bool RecordSource::cut(char* data, size_t available, char* spare, bool whole, CutRecord* record,
                       InputStop* stop) const {
    int stored = 0;
    size_t used = 0;
    bool tab = false;
    const char* line = cut_line(data, available, MAX_LINE_LENGTH, spare, &stored, &used, &tab);
    if (line == nullptr) {
        stop->used = used;
        stop->by_ctrl_z = used > 0 && data[used - 1] == 26;
        stop->ctrl_z_first = available > 0 && data[0] == 26;
        return false;
    }
    if (tab && whole) {
        // The line reader's cut, whether the line holds a tab or not (cut_line stops looking
        // at a line at its tab).
        size_t budget = RECORD_BYTES;
        stored = 0;
        used = 0;
        take_line_bytes(data, available, spare, &stored, &budget, &used, RECORD_BYTES);
        spare[stored] = '\0';
        line = spare;
    }
    auto length = static_cast<size_t>(stored);
    record->bytes = line;
    record->stored = length;
    record->text_length = line[length - 1] == '\n' ? length - 1 : length;
    record->used = used;
    record->tab = tab;
    char last = used > 0 ? data[used - 1] : '\0';
    if (tab && !whole) {
        // The rest of the record is not looked at: how it ends is not known.
        record->end = LineEnd::input_end;
    } else if (line[length - 1] == '\n') {
        record->end = LineEnd::line_end;
    } else if (last == 26) {
        record->end = LineEnd::ctrl_z;
    } else if (used % RECORD_BYTES == 0 &&
               (last != '\r' || (used < available && data[used] != '\n'))) {
        // All the bytes of one record were used up (pieces of CRs alone that came before the
        // record are RECORD_BYTES each), and text of its line follows: not when the last
        // byte is the CR of a CR LF, whose LF is then an empty record.
        record->end = LineEnd::cut;
    } else {
        record->end = LineEnd::input_end;
    }
    return true;
}

uint32_t RecordSource::lone_cr_column(const char* data, size_t used, size_t available) {
    uint32_t stored = 0;
    for (size_t i = 0; i < used; ++i) {
        if (data[i] != '\r') {
            ++stored;
            continue;
        }
        if (i + 1 >= available) return 0;
        char next = data[i + 1];
        if (stored > 0 && next != '\r' && next != '\n' && next != 26) return stored + 1;
    }
    return 0;
}
