#include "textio/line_range.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool find_line_start(int fd, uint64_t size, uint64_t offset, uint64_t* start) {
    if (offset == 0 || offset >= size) {
        *start = offset == 0 ? 0 : size;
        return true;
    }
    // The byte before offset says whether a line starts at offset; if it does not, the line
    // that holds it ends at the next LF.
    char block[16 * 1024];
    uint64_t at = offset - 1;
    while (at < size) {
        uint64_t left = size - at;
        size_t want = left < sizeof block ? static_cast<size_t>(left) : sizeof block;
        ssize_t got = pread(fd, block, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;  // the file is shorter than it was: no line starts before its end
        const void* lf = memchr(block, '\n', static_cast<size_t>(got));
        if (lf != nullptr) {
            *start = at + static_cast<uint64_t>(static_cast<const char*>(lf) - block) + 1;
            return true;
        }
        at += static_cast<uint64_t>(got);
    }
    *start = size;
    return true;
}

bool find_split_bound(int fd, uint64_t size, uint64_t k, uint64_t n, uint64_t* bound) {
    if (n == 0 || k >= n) {
        *bound = size > 0 ? size : 1;
        return true;
    }
    // k * size / n without overflow, for any file a system can hold; never 0 after the
    // first bound, so that only the first range starts at 0, even in an empty file.
    auto nominal = static_cast<uint64_t>(static_cast<unsigned __int128>(size) * k / n);
    if (k == 0) {
        *bound = 0;
        return true;
    }
    if (size == 0) {
        *bound = 1;
        return true;
    }
    return find_line_start(fd, size, nominal > 0 ? nominal : 1, bound);
}
