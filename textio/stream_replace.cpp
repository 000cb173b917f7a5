#include "textio/stream_replace.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>  // renameat
#include <cstdlib>
#include <cstring>

#include "textio/background_close.h"

namespace {

// The hidden names that stand in a folder while the run lives: a new file made where the file
// system gives no unnamed one, or an unnamed one given a name just before its rename. Every way
// out that the program can catch removes them: the closes, the exit hook, and the ending
// signals, whose handlers remove them and then end the program as the signal would have.
// The handlers read this table, so an entry is filled before it is armed. What no handler
// sees (a SIGKILL, a power cut) a later run on the same to-file removes: each run holds a lock
// on its hidden file for as long as the file has its hidden name, so a hidden file of the
// to-file whose lock is free belongs to no live run.
struct HiddenName {
    int folder_fd = -1;
    char name[NAME_MAX + 1] = {};
    volatile sig_atomic_t armed = 0;
};
constexpr int HIDDEN_NAMES = 8;
HiddenName hidden_names[HIDDEN_NAMES];

// Every signal whose default action ends the program and that a program may catch; the
// real-time ones are added when the handlers are installed.
constexpr int ENDING_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
constexpr int MOST_HANDLED = ENDING_SIGNAL_COUNT + 64;
int handled_signals[MOST_HANDLED];
struct sigaction saved_actions[MOST_HANDLED];
bool handled[MOST_HANDLED];
int handled_count = 0;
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
    handled_count = 0;
    for (int signal_number : ENDING_SIGNALS) handled_signals[handled_count++] = signal_number;
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        if (handled_count < MOST_HANDLED) handled_signals[handled_count++] = signal_number;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int i = 0; i < handled_count; ++i) {
        handled[i] = false;
        // A signal that is ignored (nohup) or handled by someone else is left as it is.
        if (sigaction(handled_signals[i], nullptr, &saved_actions[i]) != 0) continue;
        if (saved_actions[i].sa_handler != SIG_DFL || (saved_actions[i].sa_flags & SA_SIGINFO))
            continue;
        handled[i] = sigaction(handled_signals[i], &action, nullptr) == 0;
    }
    handlers_installed = true;
}

void restore_handlers() {
    if (!handlers_installed) return;
    for (const HiddenName& hidden : hidden_names) {
        if (hidden.armed != 0) return;
    }
    for (int i = 0; i < handled_count; ++i) {
        if (handled[i]) sigaction(handled_signals[i], &saved_actions[i], nullptr);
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

constexpr char HIDDEN_LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t HIDDEN_RANDOM = 8;

// The start of every hidden name beside name: ".NAME.rk-", the name cut so that the whole
// hidden name fits. Gives its length.
size_t hidden_prefix(char* out, const char* name) {
    size_t length = strlen(name);
    size_t room = NAME_MAX - 1 - (4 + HIDDEN_RANDOM);
    if (length > room) length = room;
    out[0] = '.';
    memcpy(out + 1, name, length);
    memcpy(out + 1 + length, ".rk-", 4);
    return 1 + length + 4;
}

// The hidden names that runs on one to-file try first, one after the other: few and known, so
// that a later run finds what dead runs left by looking at these names alone, without reading
// the whole folder. Only where all of them are taken by live runs is a random name made.
constexpr int KNOWN_HIDDEN_NAMES = 8;

// A hidden name beside name: ".NAME.rk-XXXXXXXX", the k-th of the known ones (k below
// KNOWN_HIDDEN_NAMES), else a random one.
void make_hidden_name(char* out, const char* name, int k) {
    unsigned char random[HIDDEN_RANDOM];
    if (k < KNOWN_HIDDEN_NAMES) {
        // FNV-1a of the whole name and k, spread over the letters.
        uint64_t hash = 14695981039346656037ull;
        for (const char* c = name; *c != '\0'; ++c) {
            hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
        }
        hash = (hash ^ static_cast<uint64_t>(k + 1)) * 1099511628211ull;
        for (unsigned char& r : random) {
            hash ^= hash >> 29;
            hash *= 0xbf58476d1ce4e5b9ull;
            r = static_cast<unsigned char>(hash >> 56);
        }
    } else if (getrandom(random, sizeof random, GRND_NONBLOCK) !=
               static_cast<ssize_t>(sizeof random)) {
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
    char* at = out + hidden_prefix(out, name);
    for (unsigned char r : random) *at++ = HIDDEN_LETTERS[r % 36];
    *at = '\0';
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name in the folder is still the file that fd holds open (not followed when it
// is a symbolic link).
bool name_holds(int folder_fd, const char* name, int fd) {
    struct stat named, open_file;
    return fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(fd, &open_file) == 0 && same_file(named, open_file);
}

// Removes the hidden files beside name that runs which no longer live left behind under the
// known hidden names: a regular file whose lock can be taken. The lock is held while the name
// is removed, so that a run that makes a file of that name just then cannot take it for its
// own (see replacement_start). Nothing here is needed for the run itself: what fails is passed
// over.
void remove_left_hidden_files(int folder_fd, const char* name) {
    char found[NAME_MAX + 1];
    for (int k = 0; k < KNOWN_HIDDEN_NAMES; ++k) {
        make_hidden_name(found, name, k);
        int fd =
            openat(folder_fd, found, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            name_holds(folder_fd, found, fd)) {
            unlinkat(folder_fd, found, 0);
        }
        close(fd);
    }
}

// Lets make(name, arm) create a hidden name beside the old file, calling arm() as soon as the
// name is made: make gives 0, or -1 with errno (a name made and then given up is not removed:
// see its lock). A name that is taken is tried again with another.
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
        make_hidden_name(hidden.name, replacement.name, attempt);
        hidden.folder_fd = replacement.folder_fd;
        // Armed by make the moment the name is the run's own, so that a name another run
        // holds (EEXIST) is never removed by this run's handlers, and no name the run made is
        // left unarmed: the signals wait meanwhile (the program's thread is the only one).
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        int made = make(hidden.name, [&hidden] { hidden.armed = 1; });
        int error = errno;
        if (made != 0) hidden.armed = 0;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (made == 0) {
            replacement.slot = slot;
            return 0;
        }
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
    if (replacement.lock_fd >= 0) close(replacement.lock_fd);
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

// Opens a folder by a name, relative to from (AT_FDCWD or a folder), to read it, or only to
// work through it where it may not be read. -1 with errno.
int open_folder(int from, const char* name) {
    int fd = openat(from, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = openat(from, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Splits a name into its folder and its last part: the folder into folder (".", or "/" for
// a name just under the root), the last part given. nullptr when the name has no last part
// or the folder's name does not fit.
const char* split_name(const char* path, char* folder, size_t size) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        memcpy(folder, ".", 2);
        return path;
    }
    if (slash[1] == '\0') return nullptr;
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= size) return nullptr;
    memcpy(folder, path, length);
    folder[length] = '\0';
    return slash + 1;
}

// Finds the folder that holds the file fd under a name, by the path that opened it, working
// through descriptors only: the folder of the path is opened, and each symbolic link that the
// last part names is followed from the folder that holds it. Sets replacement.folder_fd and
// replacement.name. made when the name found is the file; name_moved when the path leads to
// another file now (or to none); failed when a folder cannot be opened (errno says why).
ReplacementStart find_folder(Replacement& replacement, const char* path,
                             const struct stat& old_file) {
    static char folder_name[PATH_MAX];
    static char link[PATH_MAX];
    const char* last = split_name(path, folder_name, sizeof folder_name);
    if (last == nullptr || strlen(last) > NAME_MAX) return ReplacementStart::name_moved;
    int folder = open_folder(AT_FDCWD, folder_name);
    if (folder < 0) return ReplacementStart::failed;
    char name[NAME_MAX + 1];
    memcpy(name, last, strlen(last) + 1);
    for (int links = 0; links <= 40; ++links) {
        struct stat named;
        if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
            int error = errno;
            close(folder);
            if (error == ENOENT || error == ENOTDIR) return ReplacementStart::name_moved;
            errno = error;
            return ReplacementStart::failed;
        }
        if (!S_ISLNK(named.st_mode)) {
            if (!same_file(named, old_file)) {
                close(folder);
                return ReplacementStart::name_moved;
            }
            replacement.folder_fd = folder;
            memcpy(replacement.name, name, strlen(name) + 1);
            return ReplacementStart::made;
        }
        ssize_t length = readlinkat(folder, name, link, sizeof link - 1);
        if (length <= 0) {
            int error = length < 0 ? errno : ENOENT;
            close(folder);
            errno = error;
            return ReplacementStart::failed;
        }
        link[length] = '\0';
        last = split_name(link, folder_name, sizeof folder_name);
        if (last == nullptr || strlen(last) > NAME_MAX) {
            close(folder);
            return ReplacementStart::name_moved;
        }
        memcpy(name, last, strlen(last) + 1);
        if (strchr(link, '/') != nullptr) {
            int next = open_folder(link[0] == '/' ? AT_FDCWD : folder, folder_name);
            int error = errno;
            close(folder);
            if (next < 0) {
                errno = error;
                return ReplacementStart::failed;
            }
            folder = next;
        }
    }
    close(folder);
    return ReplacementStart::name_moved;
}

// Where the new file could not take the old one's place by a rename, so that the old file is
// written in place, as it is known before anything is written: a folder with the sticky bit
// that neither the file nor the folder of whose is the user's (only they may replace a name
// there), and a file that is a mount point of its own (a file bound onto another one's name).
bool must_write_in_place(int folder_fd, int fd, const struct stat& old_file) {
    struct stat folder;
    if (fstat(folder_fd, &folder) != 0) return false;
    uid_t user = geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && old_file.st_uid != user &&
        folder.st_uid != user) {
        return true;
    }
    if (folder.st_dev != old_file.st_dev) return true;
#ifdef STATX_MNT_ID
    struct statx file_mount, folder_mount;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &file_mount) == 0 &&
        statx(folder_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder_mount) == 0 &&
        (file_mount.stx_mask & STATX_MNT_ID) != 0 && (folder_mount.stx_mask & STATX_MNT_ID) != 0 &&
        file_mount.stx_mnt_id != folder_mount.stx_mnt_id) {
        return true;
    }
#else
    (void)fd;
#endif
    return false;
}

constexpr char ACCESS_ACL[] = "system.posix_acl_access";
constexpr char DEFAULT_ACL[] = "system.posix_acl_default";

// The stored form of an access ACL: a version word, then entries of a tag, the permissions
// and an id. The entry of the file's owning group has the tag 4.
constexpr size_t ACL_HEADER_SIZE = 4;
constexpr size_t ACL_ENTRY_SIZE = 8;
constexpr uint16_t ACL_OWNING_GROUP = 0x04;

// Takes every permission from the owning group's entry of a stored ACL.
void shut_owning_group(char* acl, size_t size) {
    for (size_t at = ACL_HEADER_SIZE; at + ACL_ENTRY_SIZE <= size; at += ACL_ENTRY_SIZE) {
        uint16_t tag;
        memcpy(&tag, acl + at, sizeof tag);
        if (tag == ACL_OWNING_GROUP) {
            uint16_t none = 0;
            memcpy(acl + at + 2, &none, sizeof none);
        }
    }
}

// Gives the new file the old one's extended attributes: its access ACL exactly (and none when
// the old file has none, whatever the folder's default ACL gave the new one), with the owning
// group shut out when the new file's group is not the old one's; every other attribute where
// the process may set it. *has_acl says whether the old file has an ACL. 0, or -1 (errno)
// when the ACL cannot be given or taken away.
int copy_attributes(int from, int to, bool other_group, bool* has_acl) {
    static char names[64 * 1024];
    static char value[64 * 1024];
    *has_acl = false;
    ssize_t listed = flistxattr(from, names, sizeof names);
    if (listed < 0) listed = 0;  // no attributes here, or too many to copy: the ACL still is
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
        const char* name = names + at;
        if (strcmp(name, ACCESS_ACL) == 0 || strcmp(name, DEFAULT_ACL) == 0) continue;
        ssize_t size = fgetxattr(from, name, value, sizeof value);
        if (size >= 0 && fsetxattr(to, name, value, static_cast<size_t>(size), 0) != 0) {
            // An attribute that the process may not set (trusted, security) stays unset.
        }
    }
    ssize_t size = fgetxattr(from, ACCESS_ACL, value, sizeof value);
    if (size >= 0) {
        *has_acl = true;
        if (other_group) shut_owning_group(value, static_cast<size_t>(size));
        return fsetxattr(to, ACCESS_ACL, value, static_cast<size_t>(size), 0);
    }
    if (errno != ENODATA && errno != ENOTSUP) return -1;
    if (fremovexattr(to, ACCESS_ACL) != 0 && errno != ENODATA && errno != ENOTSUP) return -1;
    return 0;
}

// Whether a failed fchmod says that the file system keeps no permission bits of its own
// (a FAT file system, some FUSE ones): the new file then has what every file there has.
bool no_modes_here(int error) { return error == ENOSYS || error == EPERM || error == ENOTSUP; }

}  // namespace

ReplacementStart replacement_start(Replacement& replacement, const char* path, int fd,
                                   int* new_fd) {
    replacement = Replacement{};
    struct stat old_file;
    if (fstat(fd, &old_file) != 0) return ReplacementStart::failed;
    if (!S_ISREG(old_file.st_mode) || old_file.st_nlink > 1) return ReplacementStart::in_place;
    ReplacementStart found = find_folder(replacement, path, old_file);
    if (found != ReplacementStart::made) {
        replacement = Replacement{};
        return found;
    }
    if (must_write_in_place(replacement.folder_fd, fd, old_file)) {
        close_folder_and_target(replacement);
        return ReplacementStart::in_place;
    }
    remove_left_hidden_files(replacement.folder_fd, replacement.name);

    int made = openat(replacement.folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (made >= 0 && !unnamed_files_can_be_linked()) {
        close(made);
        made = -1;
        errno = EOPNOTSUPP;
    }
    if (made >= 0) {
        replacement.unnamed = true;
        // Taken before the file has a name, so that it is never seen unlocked.
        flock(made, LOCK_EX | LOCK_NB);
    } else if (folder_refuses(errno)) {
        close_folder_and_target(replacement);
        return ReplacementStart::in_place;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) {
        // No unnamed files here: a hidden name instead, locked at once. A lock that cannot be
        // had, or a name gone when it is had, is a later run's clearing of files it took for
        // left behind: the name is given up and another tried.
        int folder_fd = replacement.folder_fd;
        int result = make_hidden(replacement, [&](const char* name, auto arm) {
            made = openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (made < 0) return -1;
            arm();
            bool locked = flock(made, LOCK_EX | LOCK_NB) == 0;
            if ((locked || errno != EWOULDBLOCK) && name_holds(folder_fd, name, made)) return 0;
            close(made);
            made = -1;
            errno = EEXIST;
            return -1;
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

int replacement_finish(Replacement& replacement, int fd, bool sync, bool* put_in_place,
                       bool* name_moved) {
    *put_in_place = false;
    *name_moved = false;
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
    // the user's).
    if (new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) {
        if (fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
            if (fchown(fd, static_cast<uid_t>(-1), old_file.st_gid) != 0) {
                // The new file stays the user's own, as any file the user makes.
            }
        }
        if (fstat(fd, &new_file) != 0) return fail(true);
    }
    // Then the attributes, the ACL among them, and the permission bits, which a change of
    // owner may have cut. The old owner's set-user-ID bit is not given to another owner; the
    // old group's bits (and set-group-ID) are not given to another group: with an ACL, whose
    // group bits are its mask, the owning group's entry is shut instead.
    bool other_group = new_file.st_gid != old_file.st_gid;
    bool has_acl = false;
    if (copy_attributes(replacement.target_fd, fd, other_group, &has_acl) != 0) return fail(true);
    mode_t mode = old_file.st_mode & 07777;
    if (new_file.st_uid != old_file.st_uid) mode &= ~S_ISUID;
    if (other_group) mode &= has_acl ? ~S_ISGID : ~(S_ISGID | S_IRWXG);
    if (fchmod(fd, mode) != 0) {
        // A file system without permission bits of its own is no reason to fail, as long as
        // the new file lets no one in whom the old one kept out.
        if (!no_modes_here(errno) || fstat(fd, &new_file) != 0) return fail(true);
        if ((new_file.st_mode & (S_IRWXG | S_IRWXO) & ~mode) != 0) {
            errno = EPERM;
            return fail(true);
        }
    }
    if (sync && fsync(fd) != 0) return fail(true);
    if (replacement.unnamed) {
        int folder_fd = replacement.folder_fd;
        if (make_hidden(replacement, [&](const char* name, auto arm) {
                if (link_unnamed(fd, folder_fd, name) != 0) return -1;
                arm();
                return 0;
            }) != 0) {
            return fail(true);
        }
    }
    // The lock on the hidden file is kept to the rename, past the close that tells whether
    // every byte reached the file.
    replacement.lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (close(fd) != 0) return fail(false);
    if (sync && fsync(replacement.folder_fd) != 0) return fail(false);
    // The name must still be the old file: a name moved or replaced since the run started is
    // not the file the run was asked to replace.
    if (!name_holds(replacement.folder_fd, replacement.name, replacement.target_fd)) {
        *name_moved = true;
        errno = ESTALE;
        return fail(false);
    }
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
