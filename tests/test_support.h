#pragma once

// Helpers shared by the unit and end-to-end tests: a temporary folder, whole-file reads and
// writes, and a capture of everything the program writes to standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rk-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made != nullptr) path_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// While it lives, standard output goes to a temporary file; text() gives what was written.
class StdoutCapture {
  public:
    StdoutCapture() {
        fflush(stdout);
        char name[] = "/tmp/rk-stdout-XXXXXX";
        fd_ = mkstemp(name);
        unlink(name);
        saved_ = dup(STDOUT_FILENO);
        dup2(fd_, STDOUT_FILENO);
    }
    ~StdoutCapture() {
        restore();
        close(fd_);
    }
    std::string text() {
        restore();
        std::string bytes;
        char block[4096];
        lseek(fd_, 0, SEEK_SET);
        for (ssize_t n; (n = read(fd_, block, sizeof block)) > 0;) bytes.append(block, n);
        return bytes;
    }

  private:
    void restore() {
        if (saved_ >= 0) {
            fflush(stdout);
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }
    int fd_ = -1;
    int saved_ = -1;
};

}  // namespace test_support

#include "textio/fatal.h"

namespace test_support {

// What one step of the run printed and how it ended: the code and detail of the fatal error
// it raised, or status -1 when it returned normally.
struct StepResult {
    int status = -1;
    std::string detail;
    std::string console;
    // Where in a file the fault lies, as standard error tells it ("lay.ins:3:1: bad field
    // type ' ' (one of C, N, Z, B, S, D)"); empty for none.
    std::string place;
};

template <typename Step>
StepResult run_step(Step step) {
    StepResult result;
    StdoutCapture capture;
    try {
        step();
    } catch (const FatalError& fatal) {
        result.status = fatal.code;
        result.detail = fatal.detail;
        if (fatal.place.file != nullptr) {
            result.place = std::string(fatal.place.file) + ":" + std::to_string(fatal.place.line) +
                           ":" + std::to_string(fatal.place.column) + ": " + fatal.place_message;
        }
    }
    result.console = capture.text();
    return result;
}

}  // namespace test_support
