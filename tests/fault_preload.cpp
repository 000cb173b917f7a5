// Faults that a real system rarely gives on demand, for the end-to-end tests: preloaded into
// the program, this library stands in front of read and write. The environment says which:
//   RK_FAULT_FILE=path          the file whose reads go wrong
//   RK_FAULT_READ_AT=n          reads of that file end at byte n, and a read from there fails
//                               with EIO
//   RK_FAULT_EINTR=1            every read and write is first interrupted once (EINTR)
//   RK_FAULT_SHORT_WRITE=n      a write takes at most n bytes
//   RK_FAULT_STDOUT_EAGAIN=1    every other write to standard output finds it full (EAGAIN)
//   RK_FAULT_RENAME_AT=n        the n-th rename fails (EIO); likewise RK_FAULT_LINKAT_AT,
//   RK_FAULT_FSYNC_AT=n         RK_FAULT_FSYNC_AT, RK_FAULT_FCHMOD_AT (EPERM, or the errno
//   ...                         RK_FAULT_FCHMOD_ERRNO gives) and
//                               RK_FAULT_CLOSE_AT (the descriptor is closed all the same, as
//                               the system does); RK_FAULT_THREAD_AT=n: the n-th thread
//                               cannot be started (EAGAIN)
//   RK_FAULT_ICONV_FROM=n       every iconv_open from the n-th on fails, with ENOMEM or the
//                               errno that RK_FAULT_ICONV_ERRNO gives
//   RK_FAULT_NO_TMPFILE=1       the file system has no unnamed files (O_TMPFILE: EOPNOTSUPP)
//   RK_FAULT_TMPFILE_ERRNO=n    an unnamed file cannot be made, for the reason n (an errno)

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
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

namespace {

// A call that fails at its n-th time (counted from 1) when the environment asks for it.
class FailAt {
  public:
    explicit FailAt(const char* variable) {
        const char* n = getenv(variable);
        at_ = n != nullptr ? atoll(n) : 0;
    }
    bool now() { return at_ > 0 && ++calls_ == at_; }

  private:
    long long at_ = 0;
    std::atomic<long long> calls_{0};
};

template <typename Call>
Call next(const char* name) {
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

// The reason an unnamed file cannot be made, or 0 when it can.
int no_tmpfile(int flags) {
    static const int reason = getenv("RK_FAULT_TMPFILE_ERRNO") != nullptr
                                  ? atoi(getenv("RK_FAULT_TMPFILE_ERRNO"))
                              : getenv("RK_FAULT_NO_TMPFILE") != nullptr ? EOPNOTSUPP
                                                                         : 0;
    return (flags & O_TMPFILE) == O_TMPFILE ? reason : 0;
}

mode_t mode_of(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t)
                                                                      : 0;
}

}  // namespace

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    static FailAt fault("RK_FAULT_RENAME_AT");
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    if (fault.now()) {
        errno = EIO;
        return -1;
    }
    return real(from_folder, from, to_folder, to);
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    static FailAt fault("RK_FAULT_LINKAT_AT");
    static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (fault.now()) {
        errno = EIO;
        return -1;
    }
    return real(from_folder, from, to_folder, to, flags);
}

extern "C" int fsync(int fd) {
    static FailAt fault("RK_FAULT_FSYNC_AT");
    static auto real = next<int (*)(int)>("fsync");
    if (fault.now()) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int fchmod(int fd, mode_t mode) {
    static FailAt fault("RK_FAULT_FCHMOD_AT");
    static auto real = next<int (*)(int, mode_t)>("fchmod");
    static const int reason =
        getenv("RK_FAULT_FCHMOD_ERRNO") != nullptr ? atoi(getenv("RK_FAULT_FCHMOD_ERRNO")) : EPERM;
    if (fault.now()) {
        errno = reason;
        return -1;
    }
    return real(fd, mode);
}

extern "C" int close(int fd) {
    static FailAt fault("RK_FAULT_CLOSE_AT");
    static auto real = next<int (*)(int)>("close");
    int result = real(fd);
    if (fault.now() && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

namespace {

// openat and openat64 alike: an unnamed file may be refused, anything else is opened.
int open_at(int (*real)(int, const char*, int, ...), int folder, const char* path, int flags,
            mode_t mode) {
    if (int reason = no_tmpfile(flags)) {
        errno = reason;
        return -1;
    }
    return real(folder, path, flags, mode);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return open_at(real, folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return open_at(real, folder, path, flags, mode);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    static FailAt fault("RK_FAULT_THREAD_AT");
    static auto real =
        next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    if (fault.now()) return EAGAIN;
    return real(thread, attributes, start, argument);
}

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    static const long long from_call =
        getenv("RK_FAULT_ICONV_FROM") != nullptr ? atoll(getenv("RK_FAULT_ICONV_FROM")) : 0;
    static const int reason =
        getenv("RK_FAULT_ICONV_ERRNO") != nullptr ? atoi(getenv("RK_FAULT_ICONV_ERRNO")) : ENOMEM;
    static std::atomic<long long> calls{0};
    static auto real = next<iconv_t (*)(const char*, const char*)>("iconv_open");
    if (from_call > 0 && ++calls >= from_call) {
        errno = reason;
        return reinterpret_cast<iconv_t>(-1);
    }
    return real(to, from);
}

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
