/*
 * Works out how many processors are free from the process's affinity and the system's load text.
 * If the affinity cannot be read, the processors online count instead; an unreadable load text is
 * passed on as empty.
 */
#include "textio/processors.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int idle_processors_of(int allowed, const char* loadavg) {
    if (allowed < 1) allowed = 1;
    // The fourth field is running/total.
    const char* p = loadavg;
    for (int field = 0; field < 3 && p != nullptr; ++field) {
        p = strchr(p, ' ');
        if (p != nullptr) ++p;
    }
    if (p == nullptr || *p < '0' || *p > '9') return allowed;
    char* end = nullptr;
    long running = strtol(p, &end, 10);
    if (end == p || *end != '/') return allowed;
    // The count includes this process: with 15 allowed, "2/345" means one other task and gives 14.
    long others = running > 1 ? running - 1 : 0;
    long idle = allowed - others;
    return idle < 1 ? 1 : static_cast<int>(idle);
}

int idle_processors() {
    cpu_set_t set;
    long allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                               : sysconf(_SC_NPROCESSORS_ONLN);
    char text[128] = {};
    int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // The last byte stays zero, so the text is ended however much is read.
        ssize_t n = read(fd, text, sizeof text - 1);
        if (n < 0) text[0] = '\0';
        close(fd);
    }
    return idle_processors_of(static_cast<int>(allowed), text);
}
