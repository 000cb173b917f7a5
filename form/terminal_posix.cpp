#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "form/terminal.h"
#include "textio/console.h"

namespace {

struct Fake {
    std::string* output = nullptr;
    std::vector<std::string> chunks;
    size_t chunk = 0;
    size_t position = 0;
    int rows = 25;
    int columns = 80;
    bool utf8 = true;
};
Fake fake;
bool fake_active = false;

// The state of a running form, read by the signal handlers.
bool form_active = false;
int form_screen_fd = -1;
bool form_opened_tty = false;
bool raw_mode = false;
struct termios saved_termios;
volatile sig_atomic_t resized = 0;

// What puts the terminal back: normal attributes, autowrap on, the cursor shown and in the
// terminal's default shape.
const char kRestoreScreen[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[0 q";

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction saved_actions[sizeof kEndingSignals / sizeof kEndingSignals[0]];
struct sigaction saved_winch;

// Only async-signal-safe calls: write and tcsetattr.
void restore_terminal() {
    if (form_screen_fd >= 0) {
        ssize_t ignored = write(form_screen_fd, kRestoreScreen, sizeof kRestoreScreen - 1);
        (void)ignored;
    }
    if (raw_mode) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
        raw_mode = false;
    }
}

void on_ending_signal(int signal_number) {
    restore_terminal();
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void on_resize(int) { resized = 1; }

void restore_at_exit() {
    if (form_active) restore_terminal();
}

int screen_fd() {
    if (form_active) return form_screen_fd;
    return isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
}

}  // namespace

bool terminal_has_screen() { return fake_active ? fake.output != nullptr : screen_fd() >= 0; }

void terminal_write(const char* data, size_t length) {
    if (fake_active) {
        if (fake.output != nullptr) fake.output->append(data, length);
        return;
    }
    int fd = screen_fd();
    if (fd >= 0) write_all(fd, data, length);
}

void terminal_write(const std::string& text) { terminal_write(text.data(), text.size()); }

void terminal_size(int* rows, int* columns) {
    *rows = 25;
    *columns = 80;
    if (fake_active) {
        *rows = fake.rows;
        *columns = fake.columns;
        return;
    }
    struct winsize size;
    int fd = screen_fd();
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        *rows = size.ws_row;
        *columns = size.ws_col;
    }
}

bool terminal_utf8() {
    if (fake_active) return fake.utf8;
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return strcasestr(value, "utf-8") != nullptr || strcasestr(value, "utf8") != nullptr;
    }
    return false;
}

bool terminal_is_linux_console() {
    if (fake_active) return false;
    const char* term = getenv("TERM");
    return term != nullptr && strcmp(term, "linux") == 0;
}

bool terminal_keys_interactive() { return fake_active ? false : isatty(STDIN_FILENO) != 0; }

void (*fake_before_key_wait)() = nullptr;

int terminal_read_byte(int timeout_ms) {
    if (fake_active) {
        if (timeout_ms < 0 && fake_before_key_wait != nullptr) fake_before_key_wait();
        while (fake.chunk < fake.chunks.size() && fake.position == fake.chunks[fake.chunk].size()) {
            if (timeout_ms >= 0) {
                // A pause: the rest of the script comes later.
                ++fake.chunk;
                fake.position = 0;
                return KEY_INPUT_TIMEOUT;
            }
            ++fake.chunk;
            fake.position = 0;
        }
        if (fake.chunk == fake.chunks.size()) {
            return timeout_ms >= 0 ? KEY_INPUT_TIMEOUT : KEY_INPUT_END;
        }
        return static_cast<unsigned char>(fake.chunks[fake.chunk][fake.position++]);
    }
    for (;;) {
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&input, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) {
            if (resized != 0 && timeout_ms < 0) return KEY_INPUT_TIMEOUT;
            continue;
        }
        if (ready == 0) return KEY_INPUT_TIMEOUT;
        unsigned char byte;
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return KEY_INPUT_END;
        return byte;
    }
}

void terminal_begin_form() {
    if (fake_active || form_active) return;
    form_screen_fd = -1;
    form_opened_tty = false;
    if (isatty(STDOUT_FILENO)) {
        form_screen_fd = STDOUT_FILENO;
    } else {
        int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            form_screen_fd = fd;
            form_opened_tty = true;
        }
    }
    static bool exit_hook = false;
    if (!exit_hook) {
        atexit(restore_at_exit);
        exit_hook = true;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        sigaction(kEndingSignals[i], &action, &saved_actions[i]);
    }
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, &saved_winch);

    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
        struct termios raw = saved_termios;
        // No echo and no line editing; ISIG stays so that Ctrl-C still ends the program.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) raw_mode = true;
    }
    form_active = true;
    // No autowrap, so that the bottom right cell never scrolls the screen.
    terminal_write("\x1b[?7l", 5);
}

void terminal_end_form() {
    if (fake_active || !form_active) return;
    restore_terminal();
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        sigaction(kEndingSignals[i], &saved_actions[i], nullptr);
    }
    sigaction(SIGWINCH, &saved_winch, nullptr);
    if (form_opened_tty) close(form_screen_fd);
    form_screen_fd = -1;
    form_active = false;
}

bool terminal_take_resize() {
    if (resized == 0) return false;
    resized = 0;
    return true;
}

void terminal_use_fake(std::string* output, std::vector<std::string> key_chunks, int rows,
                       int columns, bool utf8) {
    fake = Fake{output, std::move(key_chunks), 0, 0, rows, columns, utf8};
    fake_active = true;
}

void terminal_end_fake() {
    fake = Fake{};
    fake_active = false;
}
