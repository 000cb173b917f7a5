// Fuzz target: the scans that find the usual lines of a chunk.
//
// The input's first two bytes choose the window (1 to 1,024 bytes) and the batch (1 to 64
// lines), the third where the scan starts; the rest is the chunk. Every scan this processor
// can run (16, 32 and 64 bytes at a time) must find what find_usual_line finds one line after
// the other: the same lines, the same stored lengths, the same place to go on from; and when it
// says that the lines found are plain, they are, as they are whenever the rest of the chunk is.
// The scan of lines of a width, the first line's, must find the lines of that width among
// them, up to the first that is of another width or not plain. Each scan reads a copy of
// exactly the chunk's size, so that a read past its end is seen.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "textio/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return -1;
    size_t limit = 1 + ((static_cast<size_t>(data[0]) << 8 | data[1]) & 1023);
    size_t most = 1 + (data[0] >> 2 & 63);
    std::vector<char> chunk(data + 3, data + size);
    size_t start = chunk.empty() ? 0 : data[2] % (chunk.size() + 1);

    std::vector<UsualLine> expected;
    size_t position = start;
    while (expected.size() < most && position < chunk.size()) {
        size_t left = chunk.size() - position;
        size_t consumed = 0;
        bool tab = false;
        long span =
            find_usual_line(chunk.data() + position, left < limit ? left : limit, &consumed, &tab);
        if (span < 0 || tab) break;
        expected.push_back({position, static_cast<size_t>(span) + 1});
        position += consumed;
    }

    // The lines of the first one's width, while they are plain, and where the next starts.
    size_t width = expected.empty() ? 0 : expected[0].stored - 1;
    size_t of_width = 0;
    size_t width_next = start;
    while (of_width < expected.size() && expected[of_width].stored == width + 1 &&
           bytes_are_plain(chunk.data() + expected[of_width].start, width)) {
        ++of_width;
        width_next = of_width < expected.size() ? expected[of_width].start : position;
    }

    for (int level = 0; level < KERNEL_LEVELS; ++level) {
        if (!processor_runs(static_cast<KernelLevel>(level))) continue;
        const Kernels* scan = &kernels_of(static_cast<KernelLevel>(level));
        if (width + 1 < limit) {
            std::vector<char> copy(chunk);
            std::vector<UsualLine> found(most);
            size_t next = 0;
            size_t count = scan->find_lines_of_width(copy.data(), copy.size(), start, width,
                                                     found.data(), most, &next);
            bool same = count == of_width && (count == 0 || next == width_next);
            for (size_t i = 0; same && i < count; ++i) {
                same = found[i].start == expected[i].start && found[i].stored == width + 1;
            }
            if (!same) {
                fprintf(stderr, "the %s scan of lines of %zu differs: %zu lines to %zu, not %zu\n",
                        scan->name, width, count, next, of_width);
                abort();
            }
        }
        std::vector<char> copy(chunk);
        std::vector<UsualLine> found(most);
        size_t next = 0;
        bool plain = false;
        size_t count = scan->find_usual_lines(copy.data(), copy.size(), start, limit, found.data(),
                                              most, &next, &plain);
        bool same = count == expected.size() && next == position;
        for (size_t i = 0; same && i < count; ++i) {
            same = found[i].start == expected[i].start && found[i].stored == expected[i].stored;
        }
        if (!same) {
            fprintf(stderr, "the %s scan differs: %zu lines to %zu, not %zu to %zu\n", scan->name,
                    count, next, expected.size(), position);
            abort();
        }
        bool all_plain = bytes_are_plain(chunk.data() + start, chunk.size() - start);
        if ((plain && !bytes_are_plain(chunk.data() + start, next - start)) ||
            (all_plain && !plain)) {
            fprintf(stderr, "the %s scan says the lines are %splain\n", scan->name,
                    plain ? "" : "not ");
            abort();
        }
    }
    return 0;
}
