/*
 * Checks how a byte offset becomes a line start or a split bound, how a stream limited to such a
 * range reads, and how a single record is cut from bytes in memory. The range tests write small
 * files to a temporary folder and read them through a descriptor or a stream, while the framing
 * tests need no file. Stream tests call streams_start first, because stream_open gives only the
 * empty stream until the block pool exists.
 */
#include "textio/record_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "textio/stream.h"

namespace {

using test_support::TempDir;
using test_support::write_file;

// A file of the given bytes, open for reading while it lives.
class OpenFile {
  public:
    explicit OpenFile(const std::string& bytes) {
        write_file(dir_.file("from.txt"), bytes);
        fd_ = open(dir_.file("from.txt").c_str(), O_RDONLY);
        size_ = bytes.size();
    }
    // The destructor's body runs before the members go, so the descriptor is closed before dir_ is
    // destroyed.
    ~OpenFile() { close(fd_); }
    int fd() const { return fd_; }
    uint64_t size() const { return size_; }

  private:
    TempDir dir_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// An offset stays put at 0 or just after an LF; otherwise it moves past the next LF, or to the
// file's size when none follows. In "ab\ncd\n", offset 4 has 'c' before it and the next LF at 5,
// so the start is 6.
TEST(LineRange, FindLineStart) {
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t offset;
        uint64_t start;
    };
    // The CR is byte 40,000 and the LF byte 40,001, so "next" starts at 40,002.
    const std::string long_line = std::string(40000, 'x') + "\r\nnext\r\n";
    // The Ctrl-Z literals are split in two because a hex escape takes every hex digit after it:
    // "\x1acd" would be one escape, not three characters.
    const Case cases[] = {
        {"offset 0", "ab\ncd\n", 0, 0},
        {"just after an LF", "ab\ncd\n", 3, 3},
        {"inside a line", "ab\ncd\n", 4, 6},
        {"on the LF itself", "ab\ncd\n", 2, 3},
        {"a CR LF line end", "ab\r\ncd\r\n", 3, 4},
        {"a Ctrl-Z is no line end",
         "ab\x1a"
         "cd\nef\n",
         3, 6},
        {"the last line has no LF", "ab\ncd", 4, 5},
        {"at the end", "ab\ncd\n", 6, 6},
        {"past the end", "ab\ncd\n", 99, 6},
        {"an empty file", "", 0, 0},
        {"an empty line", "ab\n\ncd\n", 4, 4},
        {"a line longer than a read", long_line, 5, 40002},
        {"offset 0 of a long line", long_line, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFile file(c.bytes);
        // No case expects 12345, so a call that succeeds without storing a start is noticed.
        uint64_t start = 12345;
        ASSERT_TRUE(RecordSource::find_record_start(file.fd(), file.size(), c.offset, &start));
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), 0) << "the file position is left alone";
    }
}

TEST(LineRange, AFailedReadIsTold) {
    // A descriptor open for writing only cannot be read.
    TempDir dir;
    write_file(dir.file("to.txt"), "ab\ncd\n");
    int fd = open(dir.file("to.txt").c_str(), O_WRONLY);
    uint64_t start = 0;
    // Offset 4 is inside the second line, so the answer depends on bytes that have to be read.
    EXPECT_FALSE(RecordSource::find_record_start(fd, 6, 4, &start));
    // Checked before close, which may change errno.
    EXPECT_EQ(errno, EBADF);
    close(fd);
}

TEST(LineRange, SplitBoundsCutAtLineStartsAndCoverTheFile) {
    // The fixed seed gives the same files on each run, so a round that fails can be repeated by
    // its number.
    std::mt19937 random(21);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Lines of 0 to 300 characters, now and then one far longer than a piece.
        std::string bytes;
        // With no lines and no unended tail the file is empty, which has its own expected bounds
        // below.
        int lines = static_cast<int>(random() % 60);
        for (int i = 0; i < lines; ++i) {
            size_t length = random() % 10 == 0 ? 2000 + random() % 3000 : random() % 300;
            bytes += std::string(length, static_cast<char>('a' + i % 26));
            bytes += random() % 2 == 0 ? "\r\n" : "\n";
        }
        if (random() % 3 == 0) bytes += "no line end";
        OpenFile file(bytes);
        uint64_t n = 1 + random() % 20;
        std::vector<uint64_t> bounds;
        // n ranges have n + 1 bounds: range k runs from bounds[k - 1] to bounds[k].
        for (uint64_t k = 0; k <= n; ++k) {
            uint64_t bound = 0;
            ASSERT_TRUE(RecordSource::find_split_bound(file.fd(), file.size(), k, n, &bound));
            bounds.push_back(bound);
        }
        EXPECT_EQ(bounds.front(), 0u);
        if (bytes.empty()) {
            // One range holds the start and the end of an empty file, 0:1; the rest are empty.
            for (uint64_t k = 1; k <= n; ++k) EXPECT_EQ(bounds[k], 1u);
            continue;
        }
        EXPECT_EQ(bounds.back(), bytes.size());
        for (uint64_t k = 1; k <= n; ++k) {
            // Equal bounds are allowed: when several even cuts fall in one long line, they move to
            // the same line start and the ranges between them are empty.
            EXPECT_LE(bounds[k - 1], bounds[k]);
            uint64_t b = bounds[k];
            EXPECT_GT(b, 0u) << "only the first range starts at 0";
            EXPECT_TRUE(b == bytes.size() || bytes[b - 1] == '\n') << "bound " << k << " at " << b;
            // The first line start at or after the even cut (or byte 1): none between them.
            uint64_t even = std::max<uint64_t>(1, bytes.size() * k / n);
            // Position at is a line start when the byte before it is an LF. For "ab\ncd\nef\n"
            // with n = 2 and k = 1, the even cut is 4 and the bound 6, so bytes 3 and 4 must not
            // be LFs.
            if (k < n) {
                for (uint64_t at = even; at < b; ++at) EXPECT_NE(bytes[at - 1], '\n');
            }
        }
    }
}

// Everything a stream given a range reads, by lines or by bytes.
std::string read_all(TextStream stream, bool by_lines) {
    std::string bytes;
    // Room for the 1,024 bytes a record may consume and the terminating zero.
    char buffer[1025];
    for (;;) {
        if (by_lines) {
            int stored = 0;
            if (stream_read_line(buffer, sizeof buffer, stream, &stored) == nullptr) break;
            bytes.append(buffer, static_cast<size_t>(stored));
        } else {
            // Three bytes at a time make a range end in the middle of a request: the 7 bytes of
            // range 3:10 come as 3, 3 and 1.
            size_t got = stream_read_bytes(buffer, 3, stream);
            // A failed read also gives 0, so callers ask stream_read_failed which of the two it
            // was.
            if (got == 0) break;
            bytes.append(buffer, got);
        }
    }
    return bytes;
}

TEST(StreamRange, ReadsTheLinesThatStartInTheRange) {
    ASSERT_TRUE(streams_start());
    TempDir dir;
    const std::string bytes = "ab\ncd\r\nef\ngh";
    write_file(dir.file("from.txt"), bytes);
    struct Case {
        uint64_t start, end;
        uint64_t first, last;
        std::string lines;  // as the line reader stores them
    };
    // Both ends move by the same rule, so a line belongs to the range its first byte is in, and
    // neighbouring ranges neither share nor lose one. 0:1 gives "ab\n" and 1:8 goes on with
    // "cd\nef\n"; 4:5 lies inside one line, so both ends become 7 and nothing is read.
    const Case cases[] = {
        {0, 12, 0, 12, "ab\ncd\nef\ngh"}, {0, 3, 0, 3, "ab\n"}, {0, 1, 0, 3, "ab\n"},
        {1, 8, 3, 10, "cd\nef\n"},        {3, 3, 3, 3, ""},     {4, 5, 7, 7, ""},
        {10, 12, 10, 12, "gh"},           {11, 99, 12, 12, ""}, {99, 99, 12, 12, ""},
    };
    for (bool by_lines : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.start) + ":" + std::to_string(c.end) +
                         (by_lines ? " by lines" : " by bytes"));
            TextStream stream = stream_open(dir.file("from.txt").c_str(), "r");
            StreamRange range;
            ASSERT_EQ(stream_read_range(stream, c.start, c.end, &range), 0);
            EXPECT_EQ(range.first, c.first);
            EXPECT_EQ(range.end, c.last);
            EXPECT_EQ(range.size, bytes.size());
            // The line reader drops the CR of "cd\r\n", while the byte reader hands it over, so
            // the two expect different text.
            std::string expected = c.lines;
            if (!by_lines) expected = bytes.substr(c.first, c.last - c.first);
            EXPECT_EQ(read_all(stream, by_lines), expected);
            // Reaching the range's end is an ordinary end of input, even with more of the file
            // after it.
            EXPECT_FALSE(stream_read_failed(stream));
            EXPECT_EQ(stream_close(stream), 0);
        }
    }
}

TEST(StreamRange, AFileThatShrankIsAFailedReadAndNoFileIsNoRange) {
    ASSERT_TRUE(streams_start());
    TempDir dir;
    write_file(dir.file("from.txt"), "ab\ncd\nef\n");
    TextStream stream = stream_open(dir.file("from.txt").c_str(), "r");
    StreamRange range;
    ASSERT_EQ(stream_read_range(stream, 3, 9, &range), 0);
    // The range still has 6 bytes due from byte 3, but the file now ends at 5. The first read
    // gives "cd"; the next finds nothing with 4 bytes still due, which is reported as ENODATA.
    ASSERT_EQ(truncate(dir.file("from.txt").c_str(), 5), 0);
    EXPECT_EQ(read_all(stream, false), "cd");
    EXPECT_TRUE(stream_read_failed(stream));
    EXPECT_EQ(stream_error(stream), ENODATA);
    // Closing clears the input block and its failed flag, so the checks come before it.
    stream_close(stream);

    EXPECT_EQ(stream_read_range(console_stream, 0, 1, &range), -1);
    EXPECT_EQ(errno, ESPIPE);
    TextStream to = stream_open(dir.file("to.txt").c_str(), "w");
    EXPECT_EQ(stream_read_range(to, 0, 1, &range), -1);
    stream_close(to);
}

}  // namespace

namespace {

// The readable bytes the line reader may look at past the bytes it is given.
constexpr size_t kMargin = 64;

// How the line framing cuts one record out of the bytes, and what it says of it: the stored
// bytes, the bytes consumed and how the record ended; or, with no record, whether the input
// ends there.
TEST(RecordSource, CutsOneRecordAndTellsHowItEnded) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string stored;  // "" with no record
        size_t used;
        LineEnd end;
        bool ends_input;  // with no record: a Ctrl-Z ended the input
    };
    const std::string long_line(1500, 'x');
    // One byte short of a record's limit, so a CR after it is the 1,024th byte consumed.
    const std::string almost(1023, 'y');
    // A CR counts towards the limit without being stored. After 1,023 bytes and a CR, a following
    // LF means no text of the line is left, so the end is not a cut, whereas a 'z' there makes it
    // one. Where stored is empty, the end column is not checked.
    const Case cases[] = {
        {"LF", "abc\ndef\n", "abc\n", 4, LineEnd::line_end, false},
        {"CR LF", "abc\r\ndef", "abc\n", 5, LineEnd::line_end, false},
        {"an empty line", "\r\nabc\n", "\n", 2, LineEnd::line_end, false},
        {"Ctrl-Z inside",
         "ab\x1a"
         "cd\n",
         "ab", 3, LineEnd::ctrl_z, false},
        {"the last line", "abc", "abc", 3, LineEnd::input_end, false},
        {"1,024 bytes", long_line + "\n", std::string(1024, 'x'), 1024, LineEnd::cut, false},
        {"1,023 and a CR LF: whole, the LF is an empty record", almost + "\r\n", almost, 1024,
         LineEnd::input_end, false},
        {"1,023 and a CR no LF follows", almost + "\rz\n", almost, 1024, LineEnd::cut, false},
        {"Ctrl-Z at the start",
         "\x1a"
         "abc\n",
         "", 1, LineEnd::input_end, true},
        {"CRs and a Ctrl-Z",
         "\r\r\x1a"
         "abc\n",
         "", 3, LineEnd::input_end, true},
        {"CRs alone to the end", "\r\r\r", "", 3, LineEnd::input_end, false},
    };
    const RecordSource source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The margin lies outside the length given to cut, so its zeros must never turn up in a
        // record.
        std::string data = c.bytes + std::string(kMargin, '\0');
        char spare[RecordSource::SPARE_BYTES + kMargin] = {};
        CutRecord record;
        InputStop stop;
        bool found = source.cut(data.data(), c.bytes.size(), spare, true, &record, &stop);
        // An empty line stores its LF, so an empty stored text can stand for no record.
        EXPECT_EQ(found, !c.stored.empty());
        if (found) {
            EXPECT_EQ(std::string(record.bytes, record.stored), c.stored);
            EXPECT_EQ(record.used, c.used);
            EXPECT_EQ(record.end, c.end);
        } else {
            EXPECT_EQ(stop.used, c.used);
            EXPECT_EQ(stop.by_ctrl_z, c.ends_input);
        }
    }
}

// The line of the file that each record of a block stands in: the rest of a line longer
// than a record is on the line of the record before it.
TEST(RecordLines, CountTheFilesLinesNotTheRecords) {
    // These are the indexes of records that continue the line before them. A record's line is the
    // lines before the block, plus index + 1, less the continued records up to and including it:
    // index 3 gives 10 + 4 - 2 = 12.
    const uint32_t continued[] = {2, 3, 6};
    const RecordLines lines{10, continued, 3};
    const uint64_t expected[] = {11, 12, 12, 12, 13, 14, 14, 15};
    for (uint64_t index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(lines.line(index), expected[index]);
    }
    // With nothing continued and no lines before, the line is simply index + 1.
    const RecordLines none{0, nullptr, 0};
    EXPECT_EQ(none.line(0), 1u);
    EXPECT_EQ(none.line(41), 42u);
}

}  // namespace
