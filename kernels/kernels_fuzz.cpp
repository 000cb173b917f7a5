// Fuzz target: the byte kernels of every level this processor runs, held against their rules
// written here a byte at a time: the first line stop (LF, CR, Ctrl-Z, and a tab when asked),
// plain bytes (the blank to the tilde, and LF and CR when asked), the length without trailing
// white space and the first byte that is no white space.
//
// The input's first byte chooses where the text starts in the rest (so that the kernels meet
// every alignment); the rest is the text. The line stop and the plain bytes read a copy of the
// text's exact size, so that a read past its end is seen; the trims a copy followed by the 16
// readable bytes they may read, which are not the text and must change nothing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernels/kernels.h"

namespace {

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t line_stop(const char* p, size_t n, bool with_tab) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r' || p[i] == 26 || (with_tab && p[i] == '\t')) return i;
    }
    return n;
}

bool plain(const char* p, size_t n, bool line_ends) {
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if ((c < ' ' || c > '~') && !(line_ends && (c == '\n' || c == '\r'))) return false;
    }
    return true;
}

[[noreturn]] void fail(const Kernels& kernel, const char* what, size_t n) {
    fprintf(stderr, "%s kernels: %s, for %zu bytes\n", kernel.name, what, n);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    size_t skip = data[0] % 64;
    if (size - 1 < skip) return -1;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    size_t n = size - 1;

    // The text at an offset of skip bytes in a buffer of its exact end.
    std::unique_ptr<char[]> exact(new char[n]);
    memcpy(exact.get(), bytes, n);
    const char* text = exact.get() + skip;
    size_t length = n - skip;
    // The same, followed by 16 readable bytes of white space and then of none.
    std::unique_ptr<char[]> spaced(new char[n + 16]);
    std::unique_ptr<char[]> dense(new char[n + 16]);
    memcpy(spaced.get(), bytes, n);
    memcpy(dense.get(), bytes, n);
    memset(spaced.get() + n, ' ', 16);
    memset(dense.get() + n, 'x', 16);

    size_t stop = line_stop(text, length, false);
    size_t stop_or_tab = line_stop(text, length, true);
    bool all_plain = plain(text, length, false);
    bool plain_lines = plain(text, length, true);
    size_t trimmed = length;
    while (trimmed > 0 && white(text[trimmed - 1])) --trimmed;
    size_t first = 0;
    while (first < length && white(text[first])) ++first;

    for (int level = 0; level < KERNEL_LEVELS; ++level) {
        if (!processor_runs(static_cast<KernelLevel>(level))) continue;
        const Kernels& kernel = kernels_of(static_cast<KernelLevel>(level));
        for (bool with_tab : {false, true}) {
            const char* found = kernel.find_line_stop(text, length, with_tab);
            size_t at = found == nullptr ? length : static_cast<size_t>(found - text);
            if (at != (with_tab ? stop_or_tab : stop) || (found == nullptr) != (at == length)) {
                fail(kernel, with_tab ? "another line stop or tab" : "another line stop", length);
            }
        }
        if (kernel.bytes_are_plain(text, length, false) != all_plain) {
            fail(kernel, "other plain bytes", length);
        }
        if (kernel.bytes_are_plain(text, length, true) != plain_lines) {
            fail(kernel, "other plain bytes of lines", length);
        }
        for (const char* copy : {spaced.get() + skip, dense.get() + skip}) {
            if (kernel.trimmed_length(copy, length) != trimmed) {
                fail(kernel, "another trimmed length", length);
            }
            if (kernel.first_non_white(copy, length) != first) {
                fail(kernel, "another first byte that is no white space", length);
            }
        }
    }
    return 0;
}
