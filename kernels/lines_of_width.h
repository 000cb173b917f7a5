#pragma once

// find_lines_of_width for blocks of 16, 32 or 64 bytes, for the files of the levels that
// define the blocks.

#include <cstddef>
#include <cstdint>

#include "kernels/bytes.h"
#include "kernels/kernels.h"

// Block gives its width and printable(p): bit i set when byte i of the block at p is a
// printable ASCII character. Each line's line end is looked at first, where the width puts
// it, then its text a block at a time, the last block ending where the text ends.
template <typename Block>
__attribute__((always_inline)) inline size_t find_lines_of_width_by(const char* data, size_t size,
                                                                    size_t start, size_t width,
                                                                    UsualLine* lines, size_t most,
                                                                    size_t* next) {
    constexpr size_t block = Block::width;
    constexpr uint64_t all = block == 64 ? ~uint64_t{0} : (uint64_t{1} << block) - 1;
    size_t count = 0;
    size_t line_start = start;
    while (count < most && size - line_start > width) {
        size_t end = line_start + width;
        size_t after;
        if (data[end] == '\n') {
            after = end + 1;
        } else if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') {
            after = end + 2;
        } else {
            break;
        }
        bool plain = true;
        if (width >= block) {
            uint64_t printable = Block::printable(data + end - block);
            for (size_t at = line_start; at + block < end; at += block) {
                printable &= Block::printable(data + at);
            }
            plain = printable == all;
        } else if (width > 0 && end >= block) {
            // The text is the last width bytes of the block that ends with it.
            plain =
                Block::printable(data + end - block) >> (block - width) == all >> (block - width);
        } else {
            for (size_t i = line_start; i < end; ++i) plain &= is_printable(data[i]);
        }
        if (!plain) break;
        lines[count++] = {line_start, width + 1};
        line_start = after;
    }
    *next = line_start;
    return count;
}
