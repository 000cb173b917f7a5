/*
 * Collects print output in a temporary file and runs lp with that file as its standard input when
 * the job is closed. The first write makes the file, and the close resets the shared state so that
 * the next write begins a new job. A failed write is remembered until then and keeps the job from
 * being submitted. The state has no lock.
 */
#include "textio/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "textio/console.h"

extern char** environ;

namespace {

int job_fd = -1;
bool job_failed = false;

// A file that no name leads to: it disappears with the process, whatever ends it.
int make_job_file() {
    const char* folder = getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
    // Not every file system supports O_TMPFILE; the fallback makes a named file and removes the
    // name at once.
    int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = std::string(folder) + "/rk-print-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

bool submit_job() {
    // The writes left the offset at the end, and lp shares that offset: without the rewind it
    // would read nothing.
    if (lseek(job_fd, 0, SEEK_SET) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, job_fd, STDIN_FILENO);
    // The program ignores SIGPIPE and SIGXFSZ for itself; lp starts with the default actions.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char lp[] = "lp";
    char* argv[] = {lp, nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, "lp", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        // posix_spawnp returns its error instead of setting errno, where callers look for it.
        errno = rc;
        return false;
    }
    int status = 0;
    // Without the retry, an interrupted wait would leave status at 0, which reads as success.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

bool printer_write(const char* data, size_t length) {
    if (job_failed) return false;
    if (job_fd < 0) job_fd = make_job_file();
    if (job_fd < 0 || !write_all(job_fd, data, length)) job_failed = true;
    return !job_failed;
}

bool printer_close(bool submit) {
    bool ok = !job_failed;
    if (job_fd >= 0) {
        if (ok && submit) ok = submit_job();
        close(job_fd);
    }
    job_fd = -1;
    job_failed = false;
    return ok;
}
