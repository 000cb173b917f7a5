#pragma once

// Helpers shared by the fuzz targets: files in a scratch folder of the process, and standard
// output (the console) caught in memory, one input at a time.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz_support {

// A folder of this process's own, on a memory file system when there is one; removed at exit.
inline const std::string& scratch_dir() {
    static const std::string path = [] {
        std::string pattern =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/rk-fuzz-XXXXXX" : "/tmp/rk-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) abort();
        static std::string removed;
        removed = pattern;
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return pattern;
    }();
    return path;
}

inline std::string scratch_file(const char* name) { return scratch_dir() + "/" + name; }

inline void write_file(const std::string& path, const void* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) abort();
        p += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
}

// The files of a fuzz input that is translated: after its option bytes, rest holds a layout
// ended by a line "%%" (layout when it has none) and then the from-file's bytes, which are
// written repeats times over. They go to layout.txt and from.txt in the scratch folder; gives
// the from-file's bytes.
inline std::string write_layout_and_from_file(std::string_view rest, std::string_view layout,
                                              int repeats) {
    size_t cut = rest.find("\n%%\n");
    if (cut != std::string_view::npos) {
        layout = rest.substr(0, cut + 1);
        rest.remove_prefix(cut + 4);
    }
    std::string from;
    for (int i = 0; i < repeats; ++i) from.append(rest);
    write_file(scratch_file("layout.txt"), layout.data(), layout.size());
    write_file(scratch_file("from.txt"), from.data(), from.size());
    return from;
}

inline std::string read_fd(int fd) {
    std::string bytes;
    char block[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) bytes.append(block, n);
    return bytes;
}

inline std::string read_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    std::string bytes = read_fd(fd);
    close(fd);
    return bytes;
}

// Standard output goes to a memory file for the whole process (the fuzzer reports on standard
// error); start() empties it before an input, text() gives what the input printed.
class Console {
  public:
    void start() {
        if (fd_ < 0) {
            fflush(stdout);
            fd_ = memfd_create("rk-console", 0);
            if (fd_ < 0 || dup2(fd_, STDOUT_FILENO) < 0) abort();
        }
        if (ftruncate(fd_, 0) != 0) abort();
        lseek(STDOUT_FILENO, 0, SEEK_SET);
    }
    std::string text() const { return read_fd(fd_); }

  private:
    int fd_ = -1;
};

}  // namespace fuzz_support
