#include "textio/background_close.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/test_support.h"

namespace {

using test_support::TempDir;

// A file of the given size (sparse), open, under the name given.
int big_file(const std::string& path, off_t size) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    return fd;
}

TEST(CloseInBackground, ClosesEveryKindOfDescriptor) {
    TempDir dir;
    // A small file without a name, a big one with its name, a big one without: each is
    // closed, and no child is left to wait for.
    int small = big_file(dir.file("small"), 1000);
    unlink(dir.file("small").c_str());
    int named = big_file(dir.file("named"), 2 * BACKGROUND_CLOSE_SIZE);
    int unnamed = big_file(dir.file("unnamed"), 2 * BACKGROUND_CLOSE_SIZE);
    ASSERT_EQ(unlink(dir.file("unnamed").c_str()), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    for (int fd : {small, named, unnamed, pipe_ends[0], pipe_ends[1]}) {
        EXPECT_EQ(close_in_background(fd), 0);
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed here";
    }
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "no child of this process is left";
    EXPECT_EQ(close_in_background(-1), -1);
    struct stat info;
    EXPECT_EQ(stat(dir.file("named").c_str(), &info), 0) << "a file with its name stays";
}

}  // namespace
