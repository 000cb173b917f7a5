#include "textio/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int console_fd = STDOUT_FILENO;
// Whether console_fd is a terminal: -1 until it is first asked.
int console_terminal = -1;
bool console_quiet = false;

// The console text held back, as it will be shown; what does not fit goes out at once.
bool holding = false;
char held[4096];
size_t held_length = 0;

}  // namespace

bool write_all(int fd, const void* data, size_t length) {
    auto* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking descriptor that is full: wait until it takes more.
            pollfd ready = {fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
            continue;
        }
        if (n < 0) return false;
        // No progress and no error would make this loop run on; errno is set here because write
        // gave no reason.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void console_to_standard_error() {
    console_fd = STDERR_FILENO;
    console_terminal = -1;
}

void console_silence(bool silent) {
    static int saved = -1;
    // The sign of console_fd tells whether it is silent already, so a second call with true does
    // not overwrite saved with -1.
    if (silent && console_fd >= 0) {
        saved = console_fd;
        console_fd = -1;
    } else if (!silent && console_fd < 0) {
        console_fd = saved;
    }
    console_terminal = -1;
}

int console_descriptor() { return console_fd; }

bool console_is_terminal() {
    if (console_terminal < 0) console_terminal = isatty(console_fd) ? 1 : 0;
    return console_terminal == 1;
}

// Looked at only when text comes in: text held before this is still written by console_release.
void console_set_quiet(bool quiet) { console_quiet = quiet; }

bool write_shown(int fd, const char* text, size_t length) {
    char buffer[4096];
    size_t used = 0;
    // The buffer goes out whenever fewer than two bytes of it are free before a byte of the
    // text; between its LFs the text is copied a run at a time, up to that point.
    for (size_t i = 0; i < length;) {
        if (used + 2 > sizeof buffer) {
            if (!write_all(fd, buffer, used)) return false;
            used = 0;
        }
        size_t room = sizeof buffer - 1 - used;
        size_t n = length - i < room ? length - i : room;
        const void* lf = memchr(text + i, '\n', n);
        size_t run =
            lf == nullptr ? n : static_cast<size_t>(static_cast<const char*>(lf) - text) - i;
        memcpy(buffer + used, text + i, run);
        used += run;
        i += run;
        if (lf != nullptr) {
            buffer[used++] = '\r';
            buffer[used++] = '\n';
            ++i;
        }
    }
    return write_all(fd, buffer, used);
}

void console_put_bytes(const char* text, size_t length) {
    if (console_quiet) return;
    if (holding) {
        size_t shown = length;
        // An LF takes two bytes when held: "ab\n" needs 4.
        for (size_t i = 0; i < length; ++i) shown += text[i] == '\n';
        if (held_length + shown <= sizeof held) {
            for (size_t i = 0; i < length; ++i) {
                if (text[i] == '\n') held[held_length++] = '\r';
                held[held_length++] = text[i];
            }
            return;
        }
        // What is held goes out first, to keep the order; holding ends with it, so later text is
        // written directly.
        console_release();
    }
    write_shown(console_fd, text, length);
}

void console_hold() { holding = true; }

void console_release() {
    holding = false;
    // The held text has its CRs already; write_shown would add a second one before each LF.
    if (held_length > 0) write_all(console_fd, held, held_length);
    held_length = 0;
}

void console_put_text(const char* text) { console_put_bytes(text, strlen(text)); }
