#include "textio/progress.h"

#include <sys/ioctl.h>
#include <time.h>

#include <cstring>

#include "textio/console.h"
#include "textio/format.h"

namespace {

constexpr int64_t NANOSECONDS = 1000000000;
constexpr int64_t REDRAW_EVERY = NANOSECONDS / 10;

int64_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * NANOSECONDS + t.tv_nsec;
}

// A time as m:ss, or h:mm:ss from an hour on.
void format_duration(char* out, size_t size, uint64_t seconds) {
    uint64_t hours = seconds / 3600;
    uint64_t minutes = seconds / 60 % 60;
    uint64_t rest = seconds % 60;
    if (hours > 0) {
        // Tens and units are written apart to keep leading zeros: 3999 seconds are 1 hour, 6
        // minutes and 39 seconds, shown as 1:06:39.
        format_text(out, size, "%u:%u%u:%u%u", hours, minutes / 10, minutes % 10, rest / 10,
                    rest % 10);
    } else {
        format_text(out, size, "%u:%u%u", minutes, rest / 10, rest % 10);
    }
}

}  // namespace

size_t format_terminal_progress(char* out, size_t size, const ProgressState& state,
                                const char* to_name, int width) {
    char text[512];
    // Shown on a terminal: a name's control bytes are made visible.
    format_visible(text, sizeof text, true, "%u lines written in %s", state.lines, to_name);
    size_t n = strlen(text);
    auto append = [&](const char* piece) {
        size_t m = strlen(piece);
        // A piece that does not fit together with its NUL is left out whole.
        if (n + m < sizeof text) {
            memcpy(text + n, piece, m + 1);
            n += m;
        }
    };
    char piece[64];
    if (state.total > 0) {
        // More bytes than the total may have been read; the share then stays at 100%.
        uint64_t bytes = state.bytes < static_cast<uint64_t>(state.total)
                             ? state.bytes
                             : static_cast<uint64_t>(state.total);
        format_text(piece, sizeof piece, ", %u%%",
                    bytes * 100 / static_cast<uint64_t>(state.total));
        append(piece);
    }
    // The rate only once there is enough of the run to tell it by.
    if (state.seconds >= 0.1 || (state.done && state.seconds > 0)) {
        double rate = static_cast<double>(state.bytes) / state.seconds;
        // A tenth of a megabyte is 100000 bytes, and 0.5 rounds to the nearest: 125000000 bytes a
        // second give 1250 tenths, shown as 125.0.
        auto tenths = static_cast<uint64_t>(rate / 100000.0 + 0.5);
        format_text(piece, sizeof piece, ", %u.%u MB/s", tenths / 10, tenths % 10);
        append(piece);
        if (state.total > 0 && rate > 0 && !state.done) {
            uint64_t left = state.bytes < static_cast<uint64_t>(state.total)
                                ? static_cast<uint64_t>(state.total) - state.bytes
                                : 0;
            char duration[32];
            // Adding 0.999 rounds a part of a second up: 5.2 seconds left show as 0:06, while
            // exactly 6 stay 0:06.
            format_duration(duration, sizeof duration,
                            static_cast<uint64_t>(static_cast<double>(left) / rate + 0.999));
            format_text(piece, sizeof piece, ", %s left", duration);
            append(piece);
        }
    }
    // The tab takes the first eight columns, and the last is left free, so that the line
    // never wraps.
    size_t room = width > 9 ? static_cast<size_t>(width - 9) : 1;
    if (n > room) n = room;
    text[n] = '\0';
    format_text(out, size, "\r\t%s\x1b[K", text);
    return strlen(out);
}

int console_width() {
    winsize size{};
    int fd = console_descriptor();
    // A terminal may report a width of 0, which counts as not known.
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

ProgressClock::ProgressClock() : start_(now()), last_(start_) {}

bool ProgressClock::due() {
    int64_t t = now();
    // A refused call leaves last_ alone, so frequent calls do not put off the next redraw.
    if (t - last_ < REDRAW_EVERY) return false;
    last_ = t;
    return true;
}

double ProgressClock::seconds() const {
    return static_cast<double>(now() - start_) / static_cast<double>(NANOSECONDS);
}

bool ConsoleProgress::redrawn() const { return console_is_terminal(); }

void ConsoleProgress::hold(uint64_t lines) {
    // The text before the console turns each LF into CR LF.
    char text[CONSOLE_FORMAT_SIZE];
    bool visible = console_is_terminal();
    if (suffix_visible_ != (visible ? 1 : 0)) {
        // What follows the number is the same on every line: it is made once, and used while
        // the whole line is too short to be cut.
        format_visible(suffix_, sizeof suffix_, visible, " lines written in %s", to_name_);
        suffix_length_ = strlen(suffix_);
        suffix_visible_ = visible ? 1 : 0;
    }
    size_t n = 0;
    if (suffix_length_ < sizeof suffix_ - 1 &&
        suffix_length_ + 2 + NUMBER_DIGITS < sizeof text - 1) {
        text[n++] = '\n';
        text[n++] = '\t';
        char digits[NUMBER_DIGITS];
        size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + lines % 10);
            lines /= 10;
        } while (lines != 0);
        while (count > 0) text[n++] = digits[--count];
        memcpy(text + n, suffix_, suffix_length_);
        n += suffix_length_;
    } else {
        format_visible(text, sizeof text, visible, "\n\t%u lines written in %s", lines, to_name_);
        n = strlen(text);
    }
    if (held_ + n > sizeof held_text_) release();
    memcpy(held_text_ + held_, text, n);
    held_ += n;
}

void ConsoleProgress::release() {
    if (held_ > 0) console_put_bytes(held_text_, held_);
    held_ = 0;
}

void ConsoleProgress::draw(const ProgressState& state) {
    char text[CONSOLE_FORMAT_SIZE];
    size_t n = 0;
    if (!drawn_) text[n++] = '\n';  // below "Reading FROM..."
    n += format_terminal_progress(text + n, sizeof text - n, state, to_name_, console_width());
    console_put_bytes(text, n);
    drawn_ = true;
}
