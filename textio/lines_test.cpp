#include "textio/lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The usual lines that find_usual_line finds one after the other from start on, as the
// record loop took them a line at a time.
std::vector<UsualLine> one_at_a_time(const std::string& data, size_t start, size_t limit,
                                     size_t most, size_t* next) {
    std::vector<UsualLine> lines;
    size_t position = start;
    while (lines.size() < most && position < data.size()) {
        size_t left = data.size() - position;
        size_t consumed = 0;
        bool tab = false;
        long span =
            find_usual_line(data.data() + position, left < limit ? left : limit, &consumed, &tab);
        if (span < 0 || tab) break;
        lines.push_back({position, static_cast<size_t>(span) + 1});
        position += consumed;
    }
    *next = position;
    return lines;
}

void expect_same_lines(const std::string& data, size_t start, size_t limit, size_t most) {
    size_t expected_next = 0;
    std::vector<UsualLine> expected = one_at_a_time(data, start, limit, most, &expected_next);
    // Every scan this processor can run, each on a copy of exactly the data's size, so that
    // the sanitizer sees a read past its end.
    for (int level = 0; level < KERNEL_LEVELS; ++level) {
        if (!processor_runs(static_cast<KernelLevel>(level))) continue;
        const Kernels* scan = &kernels_of(static_cast<KernelLevel>(level));
        SCOPED_TRACE(scan->name);
        std::vector<char> copy(data.begin(), data.end());
        std::vector<UsualLine> found(most + 1);
        size_t next = 0;
        bool plain = false;
        size_t count = scan->find_usual_lines(copy.data(), copy.size(), start, limit, found.data(),
                                              most, &next, &plain);
        ASSERT_EQ(count, expected.size());
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(found[i].start, expected[i].start) << "line " << i;
            EXPECT_EQ(found[i].stored, expected[i].stored) << "line " << i;
        }
        EXPECT_EQ(next, expected_next);
        // Lines said to be plain are; lines of plain bytes alone are said to be.
        if (plain) {
            EXPECT_TRUE(bytes_are_plain(data.data() + start, next - start));
        }
        if (bytes_are_plain(data.data() + start, data.size() - start)) {
            EXPECT_TRUE(plain);
        }
        // Without the test of the bytes, the same lines.
        size_t alone = 0;
        EXPECT_EQ(scan->find_usual_lines(copy.data(), copy.size(), start, limit, found.data(), most,
                                         &alone, nullptr),
                  count);
        EXPECT_EQ(alone, next);
    }
}

TEST(BytesArePlain, PrintableAsciiAndLineEndsAlone) {
    // Each byte value at each place of a 40-byte run (the vector loop and the bytes after it).
    for (int value = 0; value < 256; ++value) {
        bool plain = (value >= 32 && value < 127) || value == '\n' || value == '\r';
        for (size_t at = 0; at < 40; ++at) {
            std::string data(40, 'x');
            data[at] = static_cast<char>(value);
            ASSERT_EQ(bytes_are_plain(data.data(), data.size()), plain)
                << "byte " << value << " at " << at;
        }
    }
    EXPECT_TRUE(bytes_are_plain("", 0));
}

TEST(FindUsualLines, StopsWhereTheLineRulesDo) {
    struct Case {
        const char* what;
        std::string data;
        size_t limit;
        size_t found;
    };
    const Case cases[] = {
        {"LF and CR LF lines", "ab\ncd\r\n\nef\r\n", 100, 4},
        {"a lone CR", "ab\ncd\ref\n", 100, 1},
        {"a Ctrl-Z",
         "ab\n\x1a"
         "cd\n",
         100, 1},
        {"a tab", "ab\nc\td\nef\n", 100, 1},
        {"the last line has no line end", "ab\ncd", 100, 1},
        {"a CR as the last byte", "ab\ncd\r", 100, 1},
        {"a line as long as the window", "abcd\nabcde\n", 5, 1},
        {"a CR LF whose LF is past the window", "abc\r\n", 4, 0},
        {"a CR LF that just fits", "abc\r\n", 5, 1},
        {"a CR LF across two blocks", std::string(15, 'x') + "\r\n" + std::string(30, 'y') + "\n",
         1000, 2},
        {"a CR LF across two wide blocks",
         std::string(31, 'x') + "\r\n" + std::string(62, 'y') + "\r\n", 1000, 2},
        {"an empty CR LF line first", "\r\nab\n", 100, 2},
        {"a long line with no stop", std::string(5000, 'x') + "\n", 1023, 0},
        {"a run of CRs longer than the window", "ab\n" + std::string(1100, '\r') + "\ncd\n", 1024,
         1},
        {"bytes from 0x80 on and low controls", "\x80\xff\x01\x19\x1b\n", 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsualLine found[16];
        size_t next = 0;
        EXPECT_EQ(find_usual_lines(c.data.data(), c.data.size(), 0, c.limit, found, 16, &next),
                  c.found);
        expect_same_lines(c.data, 0, c.limit, 16);
    }
}

TEST(FindUsualLines, AsFindUsualLineOneAfterTheOther) {
    // Runs of text between line ends, CR LF ones among them, and now and then a byte that no
    // usual line holds or that is not plain, at every place of the 16-, 32- and 64-byte blocks,
    // with windows short and long and batches that end.
    std::mt19937 random(12345);
    const char* const pieces[] = {"\n", "\r\n", "\r\n", "\n\n", " \r\n",   "\r",
                                  "\t", "\x1a", "\x01", "\x7f", "\xc3\xa9"};
    for (int round = 0; round < 4000; ++round) {
        std::string data;
        size_t length = random() % 400;
        while (data.size() < length) {
            data += std::string(random() % 4 == 0 ? random() % 150 : random() % 20, 'x');
            data += pieces[random() % 100 < 90 ? random() % 5 : 5 + random() % 6];
        }
        size_t start = data.empty() ? 0 : random() % (data.size() + 1);
        size_t limit = round % 2 == 0 ? 1 + random() % 100 : 1023;
        size_t most = 1 + random() % 12;
        SCOPED_TRACE(testing::Message() << "round " << round);
        expect_same_lines(data, start, limit, most);
        if (HasFailure()) return;
    }
}

// The line starts that the line reader finds in the bytes, taken as the whole input, with
// at most limit bytes consumed for a line.
std::vector<size_t> line_starts(const std::string& data, size_t limit) {
    std::vector<size_t> starts;
    std::vector<char> buffer(limit + 1);
    for (size_t position = 0; position < data.size();) {
        // Pieces of limit CRs alone are no lines: the line starts after them.
        size_t crs = 0;
        while (position + crs < data.size() && data[position + crs] == '\r') ++crs;
        starts.push_back(position + crs / limit * limit);
        int stored = 0;
        size_t budget = limit;
        size_t used = 0;
        take_line_bytes(data.data() + position, data.size() - position, buffer.data(), &stored,
                        &budget, &used, limit);
        position += used;
    }
    if (starts.empty() || starts.back() != data.size()) starts.push_back(data.size());
    return starts;
}

TEST(WholeLinesEnd, EndsWhereTheLineReaderStartsALineWhateverFollows) {
    struct Case {
        const char* what;
        std::string data;
        size_t end;
    };
    const size_t limit = 8;
    const Case cases[] = {
        {"nothing", "", 0},
        {"a line without its end", "abc", 0},
        {"after the last LF", "ab\ncd", 3},
        {"every line whole", "ab\ncd\n", 6},
        {"after a Ctrl-Z", std::string("ab\x1a") + "cd", 3},
        {"a Ctrl-Z before the last LF", std::string("a\x1a\nb"), 3},
        {"a long line, cut at the limit", "abcdefghij", 8},
        {"long lines after an LF", "ab\nabcdefghijklmnopq", 19},
        {"a CR that waits for its LF", "ab\ncd\r", 3},
        {"a CR LF", "ab\r\ncd", 4},
        {"a lone CR inside a line", "ab\nx\ryyyyyyyyy", 11},
        {"a CR at the limit", "ab\nxxxxxxx\r", 11},
        {"a CR LF over the limit", "abcdefg\r\nz", 9},
        {"a piece of CRs alone", "ab\n" + std::string(8, '\r') + "cd", 11},
        {"pieces of CRs alone", "ab\n" + std::string(20, '\r') + "cd", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t end = whole_lines_end(c.data.data(), c.data.size(), limit);
        EXPECT_EQ(end, c.end);
        EXPECT_LT(c.data.size() - end, limit);
        // Whatever bytes follow, the line reader starts a line there, and finds the same
        // lines before it.
        for (const std::string& more : {std::string(), std::string("\n"), std::string("\r\n"),
                                        std::string("z"), std::string("\x1a")}) {
            std::vector<size_t> starts = line_starts(c.data + more, limit);
            std::vector<size_t> before;
            for (size_t start : starts) {
                if (start <= end) before.push_back(start);
            }
            EXPECT_EQ(before.back(), end) << "followed by " << testing::PrintToString(more);
            std::vector<size_t> alone = line_starts(c.data.substr(0, end), limit);
            EXPECT_EQ(before, alone) << "followed by " << testing::PrintToString(more);
        }
    }
}

}  // namespace
