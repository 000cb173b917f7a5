// Fuzz target: the record source's line framing, held against the framing written a second
// time, one byte after the other: an LF ends a record and is stored, a CR is consumed and not
// stored, a Ctrl-Z ends a record and is not stored, a record consumes at most 1,024 bytes, and
// 1,024 bytes that are all CRs are no record (the next one starts after them).
//
// The input's first byte chooses where find_usual starts (among the records) and how many
// records it may give, the second the number of ranges of a split; the rest is the bytes. The
// records that cut gives one after the other, their text, what each consumes and how it ends,
// where the input stops, where the whole records end, the usual records that find_usual finds
// and the bounds of a split must be those of the framing. The bytes are a copy of their exact
// size, so that a read past their end is seen.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz_support.h"
#include "textio/record_source.h"

namespace {

constexpr size_t LIMIT = RecordSource::RECORD_BYTES;

// A record as the framing cuts it, or the stop of the input (found false).
struct Framed {
    bool found = false;
    std::string stored;          // text, then the LF when one ended it
    size_t used = 0;             // bytes consumed, the pieces of CRs alone before it included
    size_t piece = 0;            // where the record's own piece starts, after those CRs
    std::vector<size_t> pieces;  // where each piece of CRs alone before it ends
    LineEnd end = LineEnd::input_end;
    bool by_ctrl_z = false;  // the stop: its last byte is a Ctrl-Z
    bool tab = false;
    bool usual = false;  // ends in LF or CR LF, with no other CR and no Ctrl-Z in it
};

Framed frame(const std::string& bytes, size_t start) {
    Framed record;
    size_t position = start;
    size_t budget = LIMIT;
    record.piece = start;
    unsigned crs = 0;
    bool cut = false;
    for (;;) {
        if (position == bytes.size()) break;
        char c = bytes[position++];
        --budget;
        if (c == '\n') {
            record.stored += '\n';
            record.end = LineEnd::line_end;
            break;
        }
        if (c == 26) {
            record.end = LineEnd::ctrl_z;
            break;
        }
        if (c == '\r') {
            ++crs;
        } else {
            record.stored += c;
            if (c == '\t') record.tab = true;
        }
        if (budget == 0) {
            if (!record.stored.empty()) {
                cut = true;
                break;
            }
            budget = LIMIT;  // a piece of CRs alone
            record.piece = position;
            record.pieces.push_back(position);
            crs = 0;
        }
    }
    record.used = position - start;
    if (record.stored.empty() && record.end != LineEnd::line_end) {
        record.by_ctrl_z = record.end == LineEnd::ctrl_z;
        return record;
    }
    record.found = true;
    if (cut) {
        // A record whose last byte is a CR with its LF after it, or with nothing after it, left
        // no text of its line behind.
        char last = bytes[position - 1];
        bool rest = position < bytes.size() && !(last == '\r' && bytes[position] == '\n');
        record.end = last != '\r' || rest ? LineEnd::cut : LineEnd::input_end;
    }
    bool cr_before_lf = record.end == LineEnd::line_end && position - record.piece >= 2 &&
                        bytes[position - 2] == '\r';
    record.usual = record.end == LineEnd::line_end && record.piece == start &&
                   crs == (cr_before_lf ? 1U : 0U) && !record.tab;
    return record;
}

const char* end_name(LineEnd end) {
    switch (end) {
        case LineEnd::line_end:
            return "line end";
        case LineEnd::ctrl_z:
            return "Ctrl-Z";
        case LineEnd::cut:
            return "cut";
        case LineEnd::input_end:
            return "input end";
    }
    return "?";
}

[[noreturn]] void fail(const char* what, size_t at, const std::string& detail = "") {
    fprintf(stderr, "%s at byte %zu%s%s\n", what, at, detail.empty() ? "" : ": ", detail.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return -1;
    unsigned choice = data[0];
    uint64_t ranges = 1 + data[1] % 8;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const RecordSource source;

    // The records one after the other, cut whole and cut up to a tab.
    std::vector<size_t> starts;  // where each record (or stop) is cut from
    std::vector<Framed> framed;
    for (bool whole : {true, false}) {
        size_t position = 0;
        while (position < bytes.size()) {
            Framed expected = frame(bytes, position);
            if (whole) {
                starts.push_back(position);
                framed.push_back(expected);
            }
            size_t available = bytes.size() - position;
            std::vector<char> copy(bytes.begin() + static_cast<long>(position), bytes.end());
            std::vector<char> spare(RecordSource::SPARE_BYTES + 16);
            CutRecord record;
            InputStop stop;
            bool found = source.cut(copy.data(), available, spare.data(), whole, &record, &stop);
            if (found != expected.found)
                fail("a record found where the framing has none", position);
            if (!found) {
                if (stop.used != expected.used) fail("the stop's bytes differ", position);
                if (stop.by_ctrl_z != expected.by_ctrl_z)
                    fail("the stop's Ctrl-Z differs", position);
                if (stop.ctrl_z_first != (bytes[position] == 26)) {
                    fail("the Ctrl-Z at the stop's start differs", position);
                }
                position += stop.used;
                continue;
            }
            if (record.tab != expected.tab) fail("the tab differs", position);
            (void)RecordSource::lone_cr_column(copy.data(), record.used, available);
            if (record.tab && !whole) break;  // the rest of the record is not looked at
            std::string stored(record.bytes, record.stored);
            if (stored != expected.stored) fail("the stored bytes differ", position);
            if (record.text_length !=
                expected.stored.size() - (expected.end == LineEnd::line_end)) {
                fail("the text's length differs", position);
            }
            if (record.used != expected.used) {
                fail("the bytes consumed differ", position,
                     std::to_string(record.used) + " for " + std::to_string(expected.used));
            }
            if (record.end != expected.end) {
                fail("the record's end differs", position,
                     std::string(end_name(record.end)) + " for " + end_name(expected.end));
            }
            position += record.used;
        }
    }

    // Where the whole records end: at the start of a record of the framing (or of a piece of
    // CRs alone), with fewer than a record's bytes after it.
    size_t boundary = source.whole_records_end(bytes.data(), bytes.size());
    if (boundary > bytes.size() || bytes.size() - boundary >= LIMIT) {
        fail("the whole records end too early", boundary);
    }
    if (boundary != 0) {
        bool at_start = boundary == bytes.size();
        for (size_t i = 0; i < framed.size() && !at_start; ++i) {
            at_start = starts[i] == boundary;
            for (size_t piece : framed[i].pieces) at_start = at_start || piece == boundary;
        }
        if (!at_start) fail("the whole records end where no record starts", boundary);
    }

    // The usual records from one of the records on.
    if (!starts.empty()) {
        size_t first = (choice & 31) % starts.size();
        size_t most = 1 + (choice >> 5) * 9;
        std::vector<UsualLine> found(most);
        size_t next = 0;
        bool plain = false;
        size_t count = source.find_usual(bytes.data(), bytes.size(), starts[first], found.data(),
                                         most, &next, &plain);
        size_t expected = 0;
        while (expected < most && first + expected < framed.size() &&
               framed[first + expected].usual) {
            ++expected;
        }
        if (count != expected) {
            fail("find_usual finds another number of records", starts[first],
                 std::to_string(count) + " for " + std::to_string(expected));
        }
        for (size_t i = 0; i < count; ++i) {
            const Framed& record = framed[first + i];
            if (found[i].start != starts[first + i] || found[i].stored != record.stored.size()) {
                fail("find_usual puts a record elsewhere", starts[first + i]);
            }
        }
        size_t after = first + count < starts.size() ? starts[first + count] : bytes.size();
        if (next != after) fail("find_usual goes on elsewhere", next);
    }

    // A split: bounds in order, from 0 to the end, each at a line's start.
    static const std::string path = fuzz_support::scratch_file("from.txt");
    fuzz_support::write_file(path, bytes.data(), bytes.size());
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) abort();
    uint64_t before = 0;
    for (uint64_t k = 0; k <= ranges; ++k) {
        uint64_t bound = 0;
        if (!RecordSource::find_split_bound(fd, bytes.size(), k, ranges, &bound)) abort();
        uint64_t last = bytes.empty() ? 1 : bytes.size();
        if ((k == 0 && bound != 0) || (k == ranges && bound != last) || bound < before ||
            bound > last) {
            fail("a split bound out of its place", bound, std::to_string(k));
        }
        if (k > 0 && k < ranges && bound < bytes.size() && bytes[bound - 1] != '\n') {
            fail("a split bound inside a line", bound, std::to_string(k));
        }
        before = bound;
    }
    close(fd);
    return 0;
}
