#pragma once

#include <cstdint>

// Byte ranges of whole lines of a regular file, for runs that translate a piece of a big file
// each. A line starts at offset 0 and after every LF; a range [start, end) holds the lines
// that start at an offset in it, so the line that holds byte start - 1 belongs to the range
// before, and a line that starts before end is read to its LF even past end. Ranges cut at
// the same offsets, taken in order, hold every line of the file once.

// The first offset at or after offset where a line starts: offset itself when it is 0 or
// follows an LF, the byte after the next LF otherwise, and size when no line starts before
// the end. The file, of size bytes, is read through fd by pread (its position is left alone).
// false when a read fails; errno tells why.
bool find_line_start(int fd, uint64_t size, uint64_t offset, uint64_t* start);

// Bound k (0 to n) of the n ranges that cut the file into pieces of whole lines of about
// size / n bytes each: 0 for k = 0, size for k = n, and the first line start at or after
// k * size / n in between (after byte 0, so that only the first range starts at 0). Ranges
// from bound k - 1 to bound k may be empty where a line is longer than a piece. An empty file
// is cut into 0:1 and empty ranges at 1, so that one range holds its start and its end.
// false when a read fails.
bool find_split_bound(int fd, uint64_t size, uint64_t k, uint64_t n, uint64_t* bound);
