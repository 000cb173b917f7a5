#include "form/terminal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "textio/console.h"

namespace {

// The state of a running form, which the signal handlers and the exit hook read: it is the
// process's, as the signals are, so it cannot live in the PosixTerminal object.
bool form_active = false;
int form_screen_fd = -1;
bool raw_wanted = false;
bool raw_mode = false;
struct termios saved_termios;
struct termios raw_termios;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
// Whether the error tone may have changed the bell (on the Linux console).
bool restore_bell = false;

// What puts the terminal back: normal attributes, autowrap on, the cursor shown and in the
// terminal's default shape; on the Linux console also the bell's own pitch and length, which
// the error tone changed.
const char kRestoreScreen[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[0 q";
const char kRestoreBell[] = "\x1b[10]\x1b[11]";
// The first column of the window's last row (a position past the end is taken as the end).
const char kBottomRow[] = "\x1b[999;1H";
// What the form needs of the screen: no autowrap, so that the bottom right cell never
// scrolls it.
const char kFormScreen[] = "\x1b[?7l";

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void write_screen(const char* bytes, size_t length) {
    if (form_screen_fd < 0) return;
    while (length > 0) {
        ssize_t n = write(form_screen_fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void set_modes(const struct termios& modes) {
    while (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0 && errno == EINTR) {
    }
}

// Only async-signal-safe calls: write and tcsetattr.
void restore_terminal() {
    write_screen(kRestoreScreen, sizeof kRestoreScreen - 1);
    if (restore_bell) write_screen(kRestoreBell, sizeof kRestoreBell - 1);
    if (raw_mode) {
        set_modes(saved_termios);
        raw_mode = false;
    }
}

// Raw mode and the form's screen settings again, after a stop; the next wait for a key
// draws the screen anew.
void resume_form() {
    if (raw_wanted) {
        set_modes(raw_termios);
        raw_mode = true;
    }
    write_screen(kFormScreen, sizeof kFormScreen - 1);
    resized = 1;
}

void on_ending_signal(int signal_number) {
    restore_terminal();
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void on_resize(int) { resized = 1; }

void on_continue(int) {
    int saved_errno = errno;
    continued = continued + 1;
    if (form_active) resume_form();
    errno = saved_errno;
}

// A stop from outside (kill -TSTP, a shell's own stop): the terminal is given back first, then
// the process stops with the default action. A process group that the system will not stop
// (an orphaned one) goes on at once, and the form takes the terminal again.
void on_stop(int) {
    int saved_errno = errno;
    if (form_active) {
        // The shell's note of the stop goes below the form rather than over it.
        write_screen(kBottomRow, sizeof kBottomRow - 1);
        restore_terminal();
    }
    sig_atomic_t continues_before = continued;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    struct sigaction ours;
    sigaction(SIGTSTP, &action, &ours);
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop_set, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    if (form_active && continued == continues_before) resume_form();
    errno = saved_errno;
}

void restore_at_exit() {
    if (form_active) restore_terminal();
}

int screen_fd() {
    if (form_active) return form_screen_fd;
    return isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
}

}  // namespace

bool PosixTerminal::has_screen() { return screen_fd() >= 0; }

void PosixTerminal::write(const char* data, size_t length) {
    int fd = screen_fd();
    if (fd >= 0) write_all(fd, data, length);
}

void PosixTerminal::size(int* rows, int* columns) {
    *rows = 25;
    *columns = 80;
    struct winsize size;
    int fd = screen_fd();
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        *rows = size.ws_row;
        *columns = size.ws_col;
    }
}

bool PosixTerminal::utf8() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return strcasestr(value, "utf-8") != nullptr || strcasestr(value, "utf8") != nullptr;
    }
    return false;
}

bool PosixTerminal::is_linux_console() {
    const char* term = getenv("TERM");
    return term != nullptr && strcmp(term, "linux") == 0;
}

bool PosixTerminal::keys_interactive() { return isatty(STDIN_FILENO) != 0; }

int PosixTerminal::read_byte(int timeout_ms) {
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

void PosixTerminal::begin_form() {
    if (form_active) return;
    form_screen_fd = -1;
    opened_tty_ = false;
    if (isatty(STDOUT_FILENO)) {
        form_screen_fd = STDOUT_FILENO;
    } else {
        int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            form_screen_fd = fd;
            opened_tty_ = true;
        }
    }
    restore_bell = is_linux_console();
    static bool exit_hook = false;
    if (!exit_hook) {
        atexit(restore_at_exit);
        exit_hook = true;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    static_assert(sizeof kEndingSignals / sizeof kEndingSignals[0] == ENDING_SIGNALS);
    for (size_t i = 0; i < ENDING_SIGNALS; ++i) {
        sigaction(kEndingSignals[i], &action, &saved_ending_[i]);
    }
    // A resize must end the wait for a key, so it does not restart it.
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, &saved_winch_);
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_stop;
    // A program started with stops ignored (no job control) keeps them ignored.
    sigaction(SIGTSTP, nullptr, &saved_stop_);
    if (saved_stop_.sa_handler != SIG_IGN) sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &saved_continue_);

    raw_wanted = false;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
        raw_termios = saved_termios;
        // No echo and no line editing. ISIG stays so that Ctrl-C still ends the program, but
        // the suspend and quit characters are switched off: Ctrl-Z and Ctrl-\ are keys, which
        // the editor refuses with its tone, rather than a stop or a core dump that would leave
        // the terminal raw.
        raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        raw_termios.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
        raw_termios.c_cc[VMIN] = 1;
        raw_termios.c_cc[VTIME] = 0;
        raw_termios.c_cc[VSUSP] = _POSIX_VDISABLE;
        raw_termios.c_cc[VQUIT] = _POSIX_VDISABLE;
        if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_termios) == 0) {
            raw_wanted = true;
            raw_mode = true;
        }
    }
    form_active = true;
    write_screen(kFormScreen, sizeof kFormScreen - 1);
}

void PosixTerminal::end_form() {
    if (!form_active) return;
    restore_terminal();
    for (size_t i = 0; i < ENDING_SIGNALS; ++i) {
        sigaction(kEndingSignals[i], &saved_ending_[i], nullptr);
    }
    sigaction(SIGWINCH, &saved_winch_, nullptr);
    sigaction(SIGTSTP, &saved_stop_, nullptr);
    sigaction(SIGCONT, &saved_continue_, nullptr);
    form_active = false;
    if (opened_tty_) close(form_screen_fd);
    opened_tty_ = false;
    form_screen_fd = -1;
}

bool PosixTerminal::take_resize() {
    if (resized == 0) return false;
    resized = 0;
    return true;
}
