// Faults that a real system rarely gives on demand, for the end-to-end tests: preloaded into
// the program, this library stands in front of read and write. The environment says which:
//   RK_FAULT_FILE=path          the file whose reads go wrong
//   RK_FAULT_READ_AT=n          reads of that file end at byte n, and a read from there fails
//                               with EIO
//   RK_FAULT_EINTR=1            every read and write is first interrupted once (EINTR)
//   RK_FAULT_SHORT_WRITE=n      a write takes at most n bytes
//   RK_FAULT_STDOUT_EAGAIN=1    every other write to standard output finds it full (EAGAIN)

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using ReadCall = ssize_t (*)(int, void*, size_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);

struct Faults {
    ReadCall real_read = nullptr;
    WriteCall real_write = nullptr;
    bool has_file = false;
    dev_t file_device = 0;
    ino_t file_inode = 0;
    long long read_at = -1;
    bool interrupt = false;
    long long short_write = 0;
    bool stdout_full = false;

    Faults() {
        real_read = reinterpret_cast<ReadCall>(dlsym(RTLD_NEXT, "read"));
        real_write = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
        struct stat info;
        const char* file = getenv("RK_FAULT_FILE");
        if (file != nullptr && stat(file, &info) == 0) {
            has_file = true;
            file_device = info.st_dev;
            file_inode = info.st_ino;
        }
        if (const char* n = getenv("RK_FAULT_READ_AT")) read_at = atoll(n);
        interrupt = getenv("RK_FAULT_EINTR") != nullptr;
        if (const char* n = getenv("RK_FAULT_SHORT_WRITE")) short_write = atoll(n);
        stdout_full = getenv("RK_FAULT_STDOUT_EAGAIN") != nullptr;
    }

    bool is_fault_file(int fd) const {
        struct stat info;
        return has_file && fstat(fd, &info) == 0 && info.st_dev == file_device &&
               info.st_ino == file_inode;
    }
};

Faults& faults() {
    static Faults instance;
    return instance;
}

// Every other call is interrupted, so that each call is retried once.
bool interrupted() {
    static std::atomic<unsigned> calls{0};
    return faults().interrupt && (calls++ % 2 == 0);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    Faults& f = faults();
    if (interrupted()) {
        errno = EINTR;
        return -1;
    }
    if (f.read_at >= 0 && f.is_fault_file(fd)) {
        off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= f.read_at) {
            errno = EIO;
            return -1;
        }
        if (at + static_cast<off_t>(count) > f.read_at) count = static_cast<size_t>(f.read_at - at);
    }
    return f.real_read(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void* data, size_t count) {
    Faults& f = faults();
    if (interrupted()) {
        errno = EINTR;
        return -1;
    }
    if (fd == STDOUT_FILENO && f.stdout_full) {
        static std::atomic<unsigned> calls{0};
        if (calls++ % 2 == 0) {
            errno = EAGAIN;
            return -1;
        }
    }
    if (f.short_write > 0 && count > static_cast<size_t>(f.short_write)) {
        count = static_cast<size_t>(f.short_write);
    }
    return f.real_write(fd, data, count);
}
