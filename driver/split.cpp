/*
 * Turns a file into a list of byte ranges by asking RecordSource for one cut after another.
 * run_split answers a refused command line with the usage text and otherwise hands over to
 * split_file, which checks the file, gathers the ranges as text and writes them in one go at the
 * end.
 */
#include "driver/split.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/report.h"
#include "textio/console.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "textio/record_source.h"
#include "textio/stream.h"

namespace {

// Why a file whose size is not known cannot be cut, after its name.
constexpr const char* SIZE_UNKNOWN =
    " says its size is 0 but holds bytes (a file of /proc?), which --split and --range need";

int split_file(const char* name, uint64_t count) {
    // A console name is not opened: its -1 passes the next check and is refused below as no
    // regular file.
    int fd = is_console_name(name) ? -1 : open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !is_console_name(name)) {
        print_reason("cannot open from-file", name, errno);
        return FATAL_FROM_FILE;
    }
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        print_reason("from-file", name, 0, " is not a regular file, which --split needs");
        if (fd >= 0) close(fd);
        return FATAL_FROM_FILE;
    }
    if (!stream_size_is_known(fd, info)) {
        print_reason("from-file", name, 0, SIZE_UNKNOWN);
        close(fd);
        return FATAL_FROM_FILE;
    }
    auto size = static_cast<uint64_t>(info.st_size);
    // The ranges are held back until every bound is found, so a read error halfway leaves standard
    // output empty.
    std::string ranges;
    uint64_t start = 0;
    for (uint64_t k = 1; k <= count; ++k) {
        uint64_t end = 0;
        if (!RecordSource::find_split_bound(fd, size, k, count, &end)) {
            print_reason("cannot read from-file", name, errno);
            close(fd);
            return FATAL_FROM_FILE;
        }
        // Two 64-bit numbers of up to 20 digits, the colon, the newline and the final NUL need 43
        // bytes at most.
        char line[64];
        format_text(line, sizeof line, "%u:%u\n", start, end);
        ranges += line;
        // Each range starts where the last one ended, so no byte falls between two ranges or into
        // both.
        start = end;
    }
    close(fd);
    if (!write_all(STDOUT_FILENO, ranges.data(), ranges.size())) {
        print_reason("cannot write", "standard output", errno);
        return FATAL_WRITE;
    }
    return 0;
}

}  // namespace

int run_split(const CommandLine& line) {
    if (line.refusal != Refusal::none) {
        const char* text = "rk: usage: rk --split=N FROM (N from 1 to 1000000)\n";
        write_all(STDERR_FILENO, text, strlen(text));
        return FATAL_USAGE;
    }
    return split_file(line.names[0], line.split_ranges);
}
