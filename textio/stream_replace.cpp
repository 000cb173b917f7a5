#include "textio/stream_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>  // renameat
#include <cstdlib>
#include <cstring>

#include "textio/background_close.h"

namespace {

// The hidden names that stand in a folder while the run lives: a new file made where the file
// system gives no unnamed one, or an unnamed one given a name just before its rename. Every way
// out that the program can catch removes them: the closes, the exit hook, and the ending
// signals, whose handlers remove them and then end the program as the signal would have.
// The handlers read this table, so an entry is filled before it is armed.
struct HiddenName {
    int folder_fd = -1;
    char name[NAME_MAX + 1] = {};
    volatile sig_atomic_t armed = 0;
};
constexpr int HIDDEN_NAMES = 8;
HiddenName hidden_names[HIDDEN_NAMES];

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
struct sigaction saved_actions[ENDING_SIGNAL_COUNT];
bool handled[ENDING_SIGNAL_COUNT];
bool handlers_installed = false;

// Only async-signal-safe calls.
void remove_hidden_names() {
    for (HiddenName& hidden : hidden_names) {
        if (hidden.armed != 0) {
            unlinkat(hidden.folder_fd, hidden.name, 0);
            hidden.armed = 0;
        }
    }
}

void on_ending_signal(int signal_number) {
    int saved_errno = errno;
    remove_hidden_names();
    errno = saved_errno;
    // The handler was reset to the default action as it was entered, and the signal is not
    // held back: it ends the program here, with the status it would have given.
    raise(signal_number);
}

void install_handlers() {
    if (handlers_installed) return;
    static bool exit_hook = false;
    if (!exit_hook) {
        atexit(remove_hidden_names);
        exit_hook = true;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
        handled[i] = false;
        // A signal that is ignored (nohup) or handled by someone else is left as it is.
        if (sigaction(ENDING_SIGNALS[i], nullptr, &saved_actions[i]) != 0) continue;
        if (saved_actions[i].sa_handler != SIG_DFL || (saved_actions[i].sa_flags & SA_SIGINFO))
            continue;
        handled[i] = sigaction(ENDING_SIGNALS[i], &action, nullptr) == 0;
    }
    handlers_installed = true;
}

void restore_handlers() {
    if (!handlers_installed) return;
    for (const HiddenName& hidden : hidden_names) {
        if (hidden.armed != 0) return;
    }
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
        if (handled[i]) sigaction(ENDING_SIGNALS[i], &saved_actions[i], nullptr);
        handled[i] = false;
    }
    handlers_installed = false;
}

int free_hidden_slot() {
    for (int i = 0; i < HIDDEN_NAMES; ++i) {
        if (hidden_names[i].armed == 0 && hidden_names[i].folder_fd < 0) return i;
    }
    return -1;
}

// A hidden name beside name: ".NAME.rk-XXXXXXXX", the name cut so that it fits.
void make_hidden_name(char* out, const char* name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(getpid()) << 16) ^
                            (++counter * 2654435761u);
        for (unsigned char& r : random) {
            r = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ul + 1442695040888963407ul;
            r ^= static_cast<unsigned char>(mix >> 56);
        }
    }
    // Put together by hand: the printf family would bring a good part of the C library's
    // code into memory for this one name.
    size_t length = strlen(name);
    size_t room = NAME_MAX - 1 - (4 + sizeof random);
    if (length > room) length = room;
    out[0] = '.';
    memcpy(out + 1, name, length);
    char* at = out + 1 + length;
    memcpy(at, ".rk-", 4);
    at += 4;
    for (unsigned char r : random) *at++ = letters[r % 36];
    *at = '\0';
}

// Arms a hidden name beside the old file and lets make() create it under that name: make gives
// 0, or -1 with errno. A name that is taken is tried again with another.
template <typename Make>
int make_hidden(Replacement& replacement, Make make) {
    int slot = free_hidden_slot();
    if (slot < 0) {
        errno = EMFILE;
        return -1;
    }
    HiddenName& hidden = hidden_names[slot];
    install_handlers();
    for (int attempt = 0; attempt < 100; ++attempt) {
        make_hidden_name(hidden.name, replacement.name);
        hidden.folder_fd = replacement.folder_fd;
        hidden.armed = 1;
        if (make(hidden.name) == 0) {
            replacement.slot = slot;
            return 0;
        }
        int error = errno;
        hidden.armed = 0;
        hidden.folder_fd = -1;
        errno = error;
        if (error != EEXIST) break;
    }
    int error = errno;
    restore_handlers();
    errno = error;
    return -1;
}

const char* hidden_name_of(const Replacement& replacement) {
    return hidden_names[replacement.slot].name;
}

void remove_hidden(Replacement& replacement) {
    if (replacement.slot < 0) return;
    HiddenName& hidden = hidden_names[replacement.slot];
    if (hidden.armed != 0) unlinkat(hidden.folder_fd, hidden.name, 0);
    hidden.armed = 0;
    hidden.folder_fd = -1;
    replacement.slot = -1;
    restore_handlers();
}

// The name stands for the new file now: the table forgets it without removing it.
void keep_hidden(Replacement& replacement) {
    HiddenName& hidden = hidden_names[replacement.slot];
    hidden.armed = 0;
    hidden.folder_fd = -1;
    replacement.slot = -1;
    restore_handlers();
}

void close_folder_and_target(Replacement& replacement) {
    // Once the new file has the name, the old one may have none left: a big one is freed in
    // the background.
    if (replacement.target_fd >= 0) close_in_background(replacement.target_fd);
    if (replacement.folder_fd >= 0) close(replacement.folder_fd);
    replacement = Replacement{};
}

bool folder_refuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether an unnamed file can be given a name later: through its descriptor in /proc.
bool unnamed_files_can_be_linked() { return access("/proc/self/fd", X_OK) == 0; }

int link_unnamed(int fd, int folder_fd, const char* name) {
    char digits[16];
    size_t n = 0;
    for (unsigned value = static_cast<unsigned>(fd); n == 0 || value > 0; value /= 10) {
        digits[n++] = static_cast<char>('0' + value % 10);
    }
    char path[64] = "/proc/self/fd/";
    size_t at = strlen(path);
    while (n > 0) path[at++] = digits[--n];
    path[at] = '\0';
    return linkat(AT_FDCWD, path, folder_fd, name, AT_SYMLINK_FOLLOW);
}

}  // namespace

ReplacementStart replacement_start(Replacement& replacement, const char* path, int fd,
                                   int* new_fd) {
    replacement = Replacement{};
    struct stat old_file;
    if (fstat(fd, &old_file) != 0) return ReplacementStart::failed;
    if (!S_ISREG(old_file.st_mode) || old_file.st_nlink > 1) return ReplacementStart::in_place;
    // The file that the name leads to, through every symbolic link: it is the one replaced.
    char resolved[PATH_MAX];
    struct stat named;
    if (realpath(path, resolved) == nullptr || stat(resolved, &named) != 0 ||
        named.st_dev != old_file.st_dev || named.st_ino != old_file.st_ino) {
        return ReplacementStart::in_place;
    }
    char* slash = strrchr(resolved, '/');
    if (slash == nullptr || slash[1] == '\0' || strlen(slash + 1) > NAME_MAX) {
        return ReplacementStart::in_place;
    }
    memcpy(replacement.name, slash + 1, strlen(slash + 1) + 1);
    if (slash == resolved) {
        slash[1] = '\0';
    } else {
        *slash = '\0';
    }
    replacement.folder_fd = open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (replacement.folder_fd < 0) {
        replacement.folder_fd = open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (replacement.folder_fd < 0) {
        replacement = Replacement{};
        return ReplacementStart::in_place;
    }

    int made = openat(replacement.folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (made >= 0 && !unnamed_files_can_be_linked()) {
        close(made);
        made = -1;
        errno = EOPNOTSUPP;
    }
    if (made >= 0) {
        replacement.unnamed = true;
    } else if (folder_refuses(errno)) {
        close_folder_and_target(replacement);
        return ReplacementStart::in_place;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) {
        // No unnamed files here: a hidden name instead.
        int folder_fd = replacement.folder_fd;
        int result = make_hidden(replacement, [&](const char* name) {
            made = openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return made >= 0 ? 0 : -1;
        });
        if (result != 0) {
            int error = errno;
            close_folder_and_target(replacement);
            if (folder_refuses(error)) return ReplacementStart::in_place;
            errno = error;
            return ReplacementStart::failed;
        }
    } else {
        int error = errno;
        close_folder_and_target(replacement);
        errno = error;
        return ReplacementStart::failed;
    }
    replacement.target_fd = fd;
    *new_fd = made;
    return ReplacementStart::made;
}

int replacement_finish(Replacement& replacement, int fd, bool sync, bool* put_in_place) {
    *put_in_place = false;
    auto fail = [&](bool fd_open) {
        int error = errno;
        if (fd_open) close(fd);
        remove_hidden(replacement);
        close_folder_and_target(replacement);
        errno = error;
        return -1;
    };
    struct stat old_file, new_file;
    if (fstat(replacement.target_fd, &old_file) != 0 || fstat(fd, &new_file) != 0) {
        return fail(true);
    }
    // The owner and group where the process may set them (the group alone, when it is one of
    // the user's), then the permission bits, which a change of owner may have cut.
    if (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) {
        if (fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
            if (fchown(fd, static_cast<uid_t>(-1), old_file.st_gid) != 0) {
                // The new file stays the user's own, as any file the user makes.
            }
        }
    }
    if (fchmod(fd, old_file.st_mode & 07777) != 0) return fail(true);
    if (sync && fsync(fd) != 0) return fail(true);
    if (replacement.unnamed) {
        int folder_fd = replacement.folder_fd;
        if (make_hidden(replacement,
                        [&](const char* name) { return link_unnamed(fd, folder_fd, name); }) != 0) {
            return fail(true);
        }
    }
    if (close(fd) != 0) return fail(false);
    if (sync && fsync(replacement.folder_fd) != 0) return fail(false);
    if (renameat(replacement.folder_fd, hidden_name_of(replacement), replacement.folder_fd,
                 replacement.name) != 0) {
        return fail(false);
    }
    keep_hidden(replacement);
    *put_in_place = true;
    int result = 0;
    // The rename itself reaches the disk with the folder.
    if (sync && fsync(replacement.folder_fd) != 0) result = -1;
    int error = errno;
    close_folder_and_target(replacement);
    errno = error;
    return result;
}

void replacement_drop(Replacement& replacement, int fd) {
    int error = errno;
    close(fd);
    remove_hidden(replacement);
    close_folder_and_target(replacement);
    errno = error;
}
