#include "textio/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "textio/console.h"

extern char** environ;

namespace {

int printer_fd = -1;
pid_t printer_pid = -1;
bool printer_failed = false;

bool start_printer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // A broken pipe must show as a failed write, not end the program, so SIGPIPE is ignored
    // while a print job runs; lp itself starts with the default action.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char lp[] = "lp";
    char* argv[] = {lp, nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, "lp", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);
    printer_fd = fds[1];
    printer_pid = pid;
    return true;
}

}  // namespace

bool printer_write(const char* data, size_t length) {
    if (printer_failed) return false;
    if (printer_fd < 0 && !start_printer()) {
        printer_failed = true;
        return false;
    }
    if (!write_all(printer_fd, data, length)) printer_failed = true;
    return !printer_failed;
}

bool printer_close() {
    bool ok = !printer_failed;
    if (printer_fd >= 0) {
        close(printer_fd);
        int status = 0;
        while (waitpid(printer_pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    printer_fd = -1;
    printer_pid = -1;
    printer_failed = false;
    return ok;
}
