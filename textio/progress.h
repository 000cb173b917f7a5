#pragma once

#include <cstddef>
#include <cstdint>

// The progress of a translation on a terminal: one line, redrawn in place at most ten times a
// second, that counts what a person can judge: the lines written, the share of the from-file
// read when its size is known, the rate and the time left. Redirected, the console keeps its
// usual progress lines instead.

// What the line shows.
struct ProgressState {
    uint64_t lines = 0;
    uint64_t bytes = 0;  // of the from-file read so far
    int64_t total = -1;  // the from-file's size, or -1 when it is not known (a pipe)
    double seconds = 0;  // since the translation started
    bool done = false;   // the last line, at the end: the rate of the whole run, no time left
};

// The line's text: a CR, a tab, the lines written in to_name, then ", 45%, 123.4 MB/s, 0:03
// left" as far as they are known (the last line has no time left), and ESC [K to clear what an
// earlier, longer line left. The visible text after the tab is cut to fit width columns. Puts it
// into out (size bytes, ended with a NUL) and gives its length.
size_t format_terminal_progress(char* out, size_t size, const ProgressState& state,
                                const char* to_name, int width);

// The width of the terminal that console text goes to; 80 when it cannot be known.
int console_width();

// The clock of the redraws: due() says whether a tenth of a second has passed since the last
// redraw it allowed, and takes that time as the new last one; seconds() is the time since
// the clock was made.
class ProgressClock {
  public:
    ProgressClock();
    bool due();
    double seconds() const;

  private:
    int64_t start_;
    int64_t last_;
};

// Where a translation's progress goes. The record loop counts and tells, the sink prints: the
// line "N lines written in TO" before every hundredth record, held until the records before
// it are out (release lets out all that are held, in one write); or, where the progress is
// one line redrawn in place, the state of the run.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // Whether the progress is one line redrawn in place (the console is a terminal).
    virtual bool redrawn() const = 0;
    virtual void hold(uint64_t lines) = 0;
    virtual void release() = 0;
    virtual void draw(const ProgressState& state) = 0;
};

// The progress on the console, the to-file named to_name (which lives as long as the sink).
class ConsoleProgress : public ProgressSink {
  public:
    explicit ConsoleProgress(const char* to_name) : to_name_(to_name) {}
    bool redrawn() const override;
    void hold(uint64_t lines) override;
    void release() override;
    void draw(const ProgressState& state) override;

  private:
    const char* to_name_;
    bool drawn_ = false;
    // The text after the number of the lines held, as the console shows it (visible controls
    // or not: suffix_visible_, -1 before it is made), when it is short enough to be whole.
    static constexpr size_t NUMBER_DIGITS = 20;
    char suffix_[256];
    size_t suffix_length_ = 0;
    int suffix_visible_ = -1;
    char held_text_[16 * 1024];
    size_t held_ = 0;
};
