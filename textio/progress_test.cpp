/*
 * Compares whole lines, control codes included, with fixed texts for states filled in by hand, so
 * the line is tested without a terminal or a running translation. Only the clock test uses real
 * time.
 */
#include "textio/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ProgressCase {
    const char* name;
    ProgressState state;
    int width;
    const char* shown;
};

TEST(TerminalProgress, ShowsWhatIsKnown) {
    // "done" has read more than its total without the done flag, so it shows 100% and still a time
    // left. "the end" has the flag, which lets the rate appear after only 0.05 seconds. At width
    // 40 the text keeps 31 characters, ending after the comma and space.
    const ProgressCase cases[] = {
        {"at the start", {0, 0, 1000, 0.0}, 80, "\r\t0 lines written in out.csv, 0%\x1b[K"},
        {"a file",
         {1200, 250000000, 1000000000, 2.0},
         80,
         "\r\t1200 lines written in out.csv, 25%, 125.0 MB/s, 0:06 left\x1b[K"},
        {"a pipe",
         {1200, 250000000, -1, 2.0},
         80,
         "\r\t1200 lines written in out.csv, 125.0 MB/s\x1b[K"},
        {"an hour left",
         {7, 1000000, 4000000000, 1.0},
         80,
         "\r\t7 lines written in out.csv, 0%, 1.0 MB/s, 1:06:39 left\x1b[K"},
        {"done",
         {9, 2000, 1000, 1.0},
         80,
         "\r\t9 lines written in out.csv, 100%, 0.0 MB/s, 0:00 left\x1b[K"},
        {"the end",
         {1200, 1000000000, 1000000000, 0.05, true},
         80,
         "\r\t1200 lines written in out.csv, 100%, 20000.0 MB/s\x1b[K"},
        {"a narrow terminal",
         {1200, 250000000, 1000000000, 2.0},
         40,
         "\r\t1200 lines written in out.csv, \x1b[K"},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        char out[256];
        size_t n = format_terminal_progress(out, sizeof out, c.state, "out.csv", c.width);
        // Building the string from n bytes checks the returned length too.
        EXPECT_EQ(std::string(out, n), c.shown);
    }
}

TEST(TerminalProgress, ShowsControlBytesOfTheNameVisibly) {
    char out[256];
    size_t n = format_terminal_progress(out, sizeof out, {1, 0, -1, 0.0}, "a\x1b]b", 80);
    // The ESC in the name comes out as ^[, so the terminal does not take it as a command.
    EXPECT_EQ(std::string(out, n), "\r\t1 lines written in a^[]b\x1b[K");
}

TEST(ProgressClock, AllowsTheFirstRedrawOnlyAfterATenth) {
    ProgressClock clock;
    EXPECT_FALSE(clock.due());
    EXPECT_GE(clock.seconds(), 0.0);
}

}  // namespace
