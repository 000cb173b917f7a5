#include "textio/background_close.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

int close_in_background(int fd) {
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 0 ||
        info.st_size < BACKGROUND_CLOSE_SIZE) {
        return close(fd);
    }
    // A child makes a grandchild and ends at once, so that it is waited for here and the
    // grandchild is nobody's to wait for. Between fork and _exit only calls that are safe in
    // the child of a threaded process.
    pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            // Nothing of the run is held but the file: a reader of its standard output, say,
            // sees the end at once.
            close_range(0, static_cast<unsigned>(fd) - 1, 0);
            close_range(static_cast<unsigned>(fd) + 1, ~0u, 0);
            sched_param lowest = {};
            sched_setscheduler(0, SCHED_IDLE, &lowest);
            close(fd);
        }
        _exit(0);
    }
    // This reference goes at once; the grandchild's is the last one.
    int result = close(fd);
    if (child > 0) {
        int error = errno;
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = error;
    }
    return result;
}
