#include "textio/stream.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "textio/console.h"
#include "textio/lines.h"
#include "textio/printer.h"
#include "textio/record_source.h"
#include "textio/stream_replace.h"

namespace textio_detail {
OutputBlock output_blocks[STREAM_COUNT];
}

using textio_detail::output_blocks;

namespace {

struct InputBlock {
    int fd = -1;
    const char* data = nullptr;
    size_t position = 0;
    size_t length = 0;
    bool at_end = false;
    bool failed = false;    // the input ended in a read that failed
    bool may_wait = false;  // a pipe, a terminal or a device: a read may wait for ever
    // A stream given a range reads no more than the bytes left of it.
    bool limited = false;
    uint64_t left = 0;
};

struct FileSlot {
    bool in_use = false;
    bool writing = false;
    int fd = -1;  // what is read or written: for a replaced to-file, its new file
    // A file opened for writing: the name it was opened by, and the new file that replaces it
    // once the run completes (nothing while it is written in place).
    char path[PATH_MAX] = {};
    Replacement replacement;
};

// The blocks of the console's input and output, the printer and the file streams (one each),
// got once at start-up.
char* block_pool = nullptr;
FileSlot file_slots[MAX_OPEN_FILES];
InputBlock input_blocks[STREAM_COUNT];
// The system's reason for each stream's failure (a read or a write), 0 while none; cleared
// when the stream is opened.
int stream_errors[STREAM_COUNT];
// Whether the last close of each stream put a new file in the place of its old one, and
// whether it found the to-file's name leading to another file than the one it opened.
bool put_in_place[STREAM_COUNT];
bool name_moved[STREAM_COUNT];
// The standard descriptors that were closed when the program started.
bool standard_closed[3];
bool sync_to_disk = false;

void note_error(TextStream stream, int error) {
    if (stream_errors[stream] == 0) stream_errors[stream] = error != 0 ? error : EIO;
}

// Ends the input of a stream after a read that gave n; false. A failed read is remembered, so
// that the caller can tell it from the end of the input.
bool input_ends(TextStream stream, InputBlock& input, ssize_t n) {
    if (n < 0) {
        input.failed = true;
        note_error(stream, errno);
    }
    // A terminal can be read again after an end of input; a file or a pipe cannot.
    if (n < 0 || stream != CONSOLE_INPUT_STREAM || !isatty(input.fd)) input.at_end = true;
    return false;
}

// A non-blocking descriptor that has nothing yet: wait until it has, as a blocking read would.
void wait_for_input(int fd) {
    pollfd ready = {fd, POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

bool no_input_yet(ssize_t n) { return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); }

// One block for every stream but the empty one, in the order of their handles.
constexpr size_t BLOCK_COUNT = STREAM_COUNT - 1;
char* block_of(TextStream stream) {
    return block_pool + static_cast<size_t>(stream - 1) * STREAM_BLOCK_SIZE;
}

FileSlot& slot_of(TextStream stream) { return file_slots[stream - FIRST_FILE_STREAM]; }

bool is_file_stream(TextStream stream) {
    return stream >= FIRST_FILE_STREAM && stream < STREAM_COUNT &&
           file_slots[stream - FIRST_FILE_STREAM].in_use;
}

bool is_device(const char* name, const char* device) { return strcasecmp(name, device) == 0; }

// A pipe read from takes up to a megabyte: the writer and the reader then wait for each other
// far less often than with the usual 64 KiB. Where the system refuses, the pipe stays as it is.
void widen_pipe(int fd) {
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

// Whether the name reaches a standard descriptor that was closed at the start, through the
// links that the system keeps for each descriptor (/dev/stdout, /dev/fd/1, /proc/self/fd/1):
// what it opens is then the /dev/null put there, not a file of the user's. The name's links
// are followed one by one, and each folder on the way compared with the process's folder of
// descriptors.
bool reaches_closed_standard_descriptor(const char* name) {
    struct stat descriptors, thread_descriptors;
    bool known = stat("/proc/self/fd", &descriptors) == 0;
    bool thread_known = stat("/proc/thread-self/fd", &thread_descriptors) == 0;
    if (!known && !thread_known) return false;
    static char path[PATH_MAX];
    static char link[PATH_MAX];
    static char folder[PATH_MAX];
    if (strlen(name) >= sizeof path) return false;
    memcpy(path, name, strlen(name) + 1);
    for (int links = 0; links <= 40; ++links) {
        const char* slash = strrchr(path, '/');
        const char* last = slash != nullptr ? slash + 1 : path;
        size_t folder_length = slash == nullptr ? 0 : slash == path ? 1 : slash - path;
        memcpy(folder, slash != nullptr ? path : ".", slash != nullptr ? folder_length : 1);
        folder[slash != nullptr ? folder_length : 1] = '\0';
        struct stat in;
        if (stat(folder, &in) == 0 &&
            ((known && in.st_dev == descriptors.st_dev && in.st_ino == descriptors.st_ino) ||
             (thread_known && in.st_dev == thread_descriptors.st_dev &&
              in.st_ino == thread_descriptors.st_ino))) {
            char* end = nullptr;
            long fd = strtol(last, &end, 10);
            if (end != last && *end == '\0' && fd >= 0 && fd <= 2) {
                return standard_closed[fd];
            }
        }
        ssize_t length = readlink(path, link, sizeof link - 1);
        if (length <= 0) return false;
        link[length] = '\0';
        if (link[0] == '/' || slash == nullptr) {
            memcpy(path, link, static_cast<size_t>(length) + 1);
        } else {
            size_t kept = static_cast<size_t>(slash - path) + 1;
            if (kept + static_cast<size_t>(length) >= sizeof path) return false;
            memcpy(path + kept, link, static_cast<size_t>(length) + 1);
        }
    }
    return false;
}

TextStream open_file(const char* name, char mode) {
    int slot = 0;
    while (slot < MAX_OPEN_FILES && file_slots[slot].in_use) ++slot;
    if (slot == MAX_OPEN_FILES) return EMPTY_STREAM;

    if (mode == 'w' && strlen(name) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return EMPTY_STREAM;
    }
    int fd;
    if (mode == 'r') {
        fd = open(name, O_RDONLY | O_CLOEXEC);
    } else {
        fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) return EMPTY_STREAM;
    struct stat info;
    bool known = fstat(fd, &info) == 0;
    if (!known || S_ISDIR(info.st_mode)) {
        int error = known ? EISDIR : errno;
        close(fd);
        errno = error;
        return EMPTY_STREAM;
    }
    // A standard descriptor closed at the start is closed for its names too, as for "CON:".
    bool any_closed = standard_closed[0] || standard_closed[1] || standard_closed[2];
    if (any_closed && S_ISCHR(info.st_mode) && reaches_closed_standard_descriptor(name)) {
        close(fd);
        errno = EBADF;
        return EMPTY_STREAM;
    }

    auto stream = static_cast<TextStream>(FIRST_FILE_STREAM + slot);
    stream_errors[stream] = 0;
    put_in_place[stream] = false;
    name_moved[stream] = false;
    FileSlot& file = file_slots[slot];
    file.in_use = true;
    file.writing = mode == 'w';
    file.fd = fd;
    file.replacement = Replacement{};
    if (mode == 'w') {
        memcpy(file.path, name, strlen(name) + 1);
        output_blocks[stream] = {block_of(stream), 0, STREAM_BLOCK_SIZE};
    } else {
        input_blocks[stream] = {fd, block_of(stream), 0, 0, false, false, !S_ISREG(info.st_mode)};
        widen_pipe(fd);
    }
    return stream;
}

// Hands a full or final block to its file, the console or the printer, there and then: a
// block that fails is told by the very write call during which it fell due, so the run stops
// at the record that brought it due, whatever thread made the records.
bool flush_block(TextStream stream) {
    textio_detail::OutputBlock& block = output_blocks[stream];
    bool ok = stream == PRINTER_STREAM ? printer_write(block.data, block.pending)
              : stream == CONSOLE_OUTPUT_STREAM
                  ? write_all(STDOUT_FILENO, block.data, block.pending)
                  : write_all(slot_of(stream).fd, block.data, block.pending);
    if (!ok) note_error(stream, errno);
    block.pending = 0;
    return ok;
}

// Waits until the input has bytes to read, or the stop is asked for: false then. A pipe or a
// terminal may keep a reader waiting for ever, and a helper that reads must still stop.
bool wait_readable(const InputBlock& input, std::stop_token stop) {
    if (!input.may_wait || !stop.stop_possible()) return true;
    while (!stop.stop_requested()) {
        pollfd ready = {input.fd, POLLIN, 0};
        if (poll(&ready, 1, 100) != 0) return true;  // bytes, the end, or an error to read
    }
    return false;
}

// The bytes that one read of the input may take, at most n: fewer at the end of a range.
size_t read_size(const InputBlock& input, size_t n) {
    return input.limited && input.left < n ? static_cast<size_t>(input.left) : n;
}

// Reads into data what the input gives next, at most n bytes (n > 0), as read does. At the
// end of a range the input ends; a file that ends before its range's end is a failed read.
ssize_t read_input(InputBlock& input, char* data, size_t n) {
    size_t want = read_size(input, n);
    if (want == 0) return 0;
    ssize_t got = read(input.fd, data, want);
    if (got > 0 && input.limited) input.left -= static_cast<uint64_t>(got);
    if (got == 0 && input.limited) {
        errno = ENODATA;
        got = -1;
    }
    return got;
}

bool refill(TextStream stream, InputBlock& input) {
    if (input.at_end || input.fd < 0) return false;
    char* data = block_of(stream);
    for (;;) {
        ssize_t n = read_input(input, data, STREAM_BLOCK_SIZE);
        if (n < 0 && errno == EINTR) continue;
        if (no_input_yet(n)) {
            wait_for_input(input.fd);
            continue;
        }
        if (n <= 0) return input_ends(stream, input, n);
        input.data = data;
        input.position = 0;
        input.length = static_cast<size_t>(n);
        return true;
    }
}

}  // namespace

bool standard_descriptors_start() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            standard_closed[fd] = true;
            if (open("/dev/null", O_RDWR) != fd) return false;
        }
    }
    return true;
}

bool streams_start() {
    if (block_pool != nullptr) return true;
    block_pool = static_cast<char*>(malloc(STREAM_BLOCK_SIZE * BLOCK_COUNT));
    if (block_pool == nullptr) return false;
    struct stat info;
    bool regular = fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode);
    input_blocks[CONSOLE_INPUT_STREAM] = {
        STDIN_FILENO, block_of(CONSOLE_INPUT_STREAM), 0, 0, false, false, !regular};
    return true;
}

bool is_console_name(const char* name) { return is_device(name, "CON:"); }

TextStream stream_open(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr || block_pool == nullptr) return EMPTY_STREAM;
    if (mode[0] != 'r' && mode[0] != 'w') return EMPTY_STREAM;
    if (is_device(name, "CON:")) {
        bool reading = mode[0] == 'r';
        if (standard_closed[reading ? STDIN_FILENO : STDOUT_FILENO]) {
            errno = EBADF;
            return EMPTY_STREAM;
        }
        if (reading) {
            widen_pipe(STDIN_FILENO);
            stream_errors[CONSOLE_INPUT_STREAM] = 0;
            return CONSOLE_INPUT_STREAM;
        }
        stream_errors[CONSOLE_OUTPUT_STREAM] = 0;
        // Written to a file or a pipe, the console takes blocks like a file; on a terminal
        // each write goes out at once, a record a line.
        textio_detail::OutputBlock& block = output_blocks[CONSOLE_OUTPUT_STREAM];
        if (isatty(STDOUT_FILENO) == 0 && block.data == nullptr) {
            block = {block_of(CONSOLE_OUTPUT_STREAM), 0, STREAM_BLOCK_SIZE};
        }
        return CONSOLE_OUTPUT_STREAM;
    }
    if (is_device(name, "PRN:") || is_device(name, "LST:")) {
        stream_errors[PRINTER_STREAM] = 0;
        return PRINTER_STREAM;
    }
    return open_file(name, mode[0]);
}

char* stream_read_line(char* buffer, int capacity, TextStream stream, int* stored_out) {
    int stored = 0;
    if (stored_out != nullptr) *stored_out = 0;
    if (capacity <= 1) return nullptr;
    if (!stream_is_readable(stream)) return nullptr;

    InputBlock& input = input_blocks[stream];
    auto budget = static_cast<size_t>(capacity - 1);  // bytes that may still be consumed

    // The usual line lies whole in the block and ends in LF or CR LF, with no other CR and
    // no Ctrl-Z before: it is stored in one step. Anything else takes the loop below.
    if (input.position < input.length) {
        const char* start = input.data + input.position;
        size_t window = input.length - input.position;
        if (window > budget) window = budget;
        size_t consumed = 0;
        long found = find_usual_line(start, window, &consumed);
        if (found >= 0) {
            auto span = static_cast<size_t>(found);
            size_t whole = (span + 15) & ~size_t{15};
            if (whole < static_cast<size_t>(capacity) && whole <= input.length - input.position) {
                for (size_t i = 0; i < span; i += 16) memcpy(buffer + i, start + i, 16);
            } else {
                memcpy(buffer, start, span);
            }
            buffer[span] = '\n';
            buffer[span + 1] = '\0';
            input.position += consumed;
            if (stored_out != nullptr) *stored_out = static_cast<int>(span + 1);
            return buffer;
        }
    }

    for (;;) {
        if (input.position == input.length && !refill(stream, input)) break;
        size_t used = 0;
        LineStep step =
            take_line_bytes(input.data + input.position, input.length - input.position, buffer,
                            &stored, &budget, &used, static_cast<size_t>(capacity - 1));
        input.position += used;
        if (step == LineStep::more) continue;
        break;
    }
    buffer[stored] = '\0';
    if (stored_out != nullptr) *stored_out = stored;
    return stored > 0 ? buffer : nullptr;
}

bool stream_size_is_known(int fd, const struct stat& info) {
    if (info.st_size != 0) return true;
    char byte;
    ssize_t got;
    do {
        got = pread(fd, &byte, 1, 0);
    } while (got < 0 && errno == EINTR);
    return got == 0;
}

int stream_read_range(TextStream stream, uint64_t start, uint64_t end, StreamRange* range) {
    if (!is_file_stream(stream) || slot_of(stream).writing) {
        errno = ESPIPE;
        return -1;
    }
    InputBlock& input = input_blocks[stream];
    struct stat info;
    if (fstat(input.fd, &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = ESPIPE;
        return -1;
    }
    if (!stream_size_is_known(input.fd, info)) {
        errno = ENODATA;
        return -1;
    }
    StreamRange chosen;
    chosen.size = static_cast<uint64_t>(info.st_size);
    if (!RecordSource::find_record_start(input.fd, chosen.size, start, &chosen.first) ||
        !RecordSource::find_record_start(input.fd, chosen.size, end, &chosen.end)) {
        return -1;
    }
    if (lseek(input.fd, static_cast<off_t>(chosen.first), SEEK_SET) < 0) return -1;
    input.position = input.length = 0;
    input.limited = true;
    input.left = chosen.end - chosen.first;
    *range = chosen;
    return 0;
}

bool stream_read_failed(TextStream stream) {
    return static_cast<uint16_t>(stream) < STREAM_COUNT && input_blocks[stream].failed;
}

int stream_error(TextStream stream) {
    return static_cast<uint16_t>(stream) < STREAM_COUNT ? stream_errors[stream] : 0;
}

bool stream_is_readable(TextStream stream) {
    return stream == CONSOLE_INPUT_STREAM || (is_file_stream(stream) && !slot_of(stream).writing);
}

bool stream_writes_at_once(TextStream stream) {
    return stream == CONSOLE_OUTPUT_STREAM && output_blocks[stream].data == nullptr;
}

size_t stream_read_bytes(char* buffer, size_t n, TextStream stream, std::stop_token stop) {
    if (!stream_is_readable(stream) || n == 0) return 0;
    InputBlock& input = input_blocks[stream];
    // What the stream's block still holds comes first; the rest is read straight into the
    // caller's buffer, so that the bytes are copied once, on the caller's thread.
    size_t copied = input.length - input.position;
    if (copied > 0) {
        if (copied > n) copied = n;
        memcpy(buffer, input.data + input.position, copied);
        input.position += copied;
        return copied;
    }
    while (!input.at_end && input.fd >= 0 && wait_readable(input, stop)) {
        ssize_t got = read_input(input, buffer, n);
        if (got < 0 && errno == EINTR) continue;
        if (no_input_yet(got)) {
            // A helper waits in wait_readable, where a stop still reaches it.
            if (!input.may_wait || !stop.stop_possible()) wait_for_input(input.fd);
            continue;
        }
        if (got <= 0) {
            input_ends(stream, input, got);
            break;
        }
        return static_cast<size_t>(got);
    }
    return 0;
}

namespace {

// The to-file's bytes on the console go to standard output, LF shown as CR LF (but for bytes
// already in their final form); a failed write fails the call.
int write_console_data(const char* text, size_t length, textio_detail::WriteKind kind) {
    if (stream_errors[CONSOLE_OUTPUT_STREAM] != 0) return -1;
    bool ok = kind == textio_detail::WriteKind::raw ? write_all(STDOUT_FILENO, text, length)
                                                    : write_shown(STDOUT_FILENO, text, length);
    if (ok) return 0;
    note_error(CONSOLE_OUTPUT_STREAM, errno);
    return -1;
}

}  // namespace

int textio_detail::write_bytes_slow(const char* text, size_t length, TextStream stream,
                                    WriteKind kind) {
    if (stream == CONSOLE_OUTPUT_STREAM && output_blocks[stream].data == nullptr) {
        return write_console_data(text, length, kind);
    }
    bool translate = kind == WriteKind::text;
    if (stream == PRINTER_STREAM && output_blocks[stream].data == nullptr) {
        if (block_pool == nullptr) return -1;
        output_blocks[stream] = {block_of(stream), 0, STREAM_BLOCK_SIZE};
    }
    if (static_cast<uint16_t>(stream) >= STREAM_COUNT) return -1;
    textio_detail::OutputBlock& block = output_blocks[stream];
    if (block.room == 0) return -1;  // not open for writing, or failed before

    for (size_t i = 0; i < length; ++i) {
        if (translate && text[i] == '\n') {
            block.data[block.pending++] = '\r';
            if (block.pending == block.room && !flush_block(stream)) {
                block.room = 0;
                return -1;
            }
        }
        // Copy the run up to the next LF (or the end) in one go.
        size_t run = 1;
        if (translate) {
            const void* lf = memchr(text + i + 1, '\n', length - i - 1);
            run = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - (text + i))
                                : length - i;
        } else {
            run = length - i;
        }
        size_t room = block.room - block.pending;
        if (run > room) run = room;
        memcpy(block.data + block.pending, text + i, run);
        block.pending += run;
        i += run - 1;
        if (block.pending == block.room && !flush_block(stream)) {
            block.room = 0;
            return -1;
        }
    }
    return 0;
}

namespace {

// Writes out what the stream's output block still holds and gives the block up. false when
// that write failed, or an earlier one had.
bool finish_output(TextStream stream) {
    textio_detail::OutputBlock& block = output_blocks[stream];
    if (block.data == nullptr) return stream_errors[stream] == 0;
    bool ok = block.room != 0 && (block.pending == 0 || flush_block(stream));
    block = {};
    return ok;
}

// Makes a file written in place reach the disk; files that hold no data (a FIFO, a terminal,
// /dev/null) need nothing. false when the sync failed.
bool sync_in_place(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) return true;
    return fsync(fd) == 0;
}

// Closes a stream; complete says whether its writing is complete (the new file then takes the
// old one's place and a print job goes to the spooler) or the run failed.
int close_stream(TextStream stream, bool complete) {
    if (static_cast<uint16_t>(stream) >= STREAM_COUNT) return 0;
    put_in_place[stream] = false;
    name_moved[stream] = false;
    if (stream == CONSOLE_INPUT_STREAM) return 0;
    bool file = is_file_stream(stream);
    if (stream != CONSOLE_OUTPUT_STREAM && stream != PRINTER_STREAM && !file) return 0;
    if (file && !slot_of(stream).writing) {
        input_blocks[stream] = {};
        FileSlot& slot = slot_of(stream);
        bool ok = close(slot.fd) == 0;
        if (!ok) note_error(stream, errno);
        slot = FileSlot{};
        return ok ? 0 : -1;
    }
    Replacement* replacement =
        file && slot_of(stream).replacement.target_fd >= 0 ? &slot_of(stream).replacement : nullptr;
    bool ok = true;
    if (replacement != nullptr && !complete) {
        // Nothing of the new file is kept: its last block need not be written.
        output_blocks[stream] = {};
    } else {
        ok = finish_output(stream);
    }
    if (stream == PRINTER_STREAM) {
        // A job that lost bytes, or whose run failed, is not printed.
        if (!printer_close(ok && complete) && ok) {
            note_error(stream, errno);
            ok = false;
        }
        return ok ? 0 : -1;
    }
    if (stream == CONSOLE_OUTPUT_STREAM) return ok ? 0 : -1;
    FileSlot& slot = slot_of(stream);
    if (replacement != nullptr) {
        if (ok && complete) {
            bool placed = false;
            bool moved = false;
            if (replacement_finish(*replacement, slot.fd, sync_to_disk, &placed, &moved) != 0) {
                note_error(stream, errno);
                ok = false;
            }
            put_in_place[stream] = placed;
            name_moved[stream] = moved;
        } else {
            replacement_drop(*replacement, slot.fd);
        }
    } else if (ok && complete && sync_to_disk && !sync_in_place(slot.fd)) {
        // Written in place, the file reaches the disk before the run says it is complete.
        note_error(stream, errno);
        close(slot.fd);
        ok = false;
    } else if (close(slot.fd) != 0) {
        // The descriptor is given back even when the last block failed: the stream stays
        // failed in its result, and nothing can be written through it any more.
        if (ok) note_error(stream, errno);
        ok = false;
    }
    slot = FileSlot{};
    return ok ? 0 : -1;
}

}  // namespace

int stream_close(TextStream stream) { return close_stream(stream, true); }

int stream_abandon(TextStream stream) { return close_stream(stream, false); }

bool stream_put_in_place(TextStream stream) {
    return static_cast<uint16_t>(stream) < STREAM_COUNT && put_in_place[stream];
}

bool stream_name_moved(TextStream stream) {
    return static_cast<uint16_t>(stream) < STREAM_COUNT && name_moved[stream];
}

void stream_set_sync(bool sync) { sync_to_disk = sync; }

namespace {

// The descriptor behind a stream, as an output or as an input; -1 for none. A to-file that a
// new file is written for is the old file, open under its name.
int descriptor_of(TextStream stream, bool output) {
    if (stream == CONSOLE_OUTPUT_STREAM) return output ? STDOUT_FILENO : -1;
    if (stream == CONSOLE_INPUT_STREAM) return output ? -1 : STDIN_FILENO;
    if (!is_file_stream(stream) || slot_of(stream).writing != output) return -1;
    const FileSlot& slot = slot_of(stream);
    return slot.replacement.target_fd >= 0 ? slot.replacement.target_fd : slot.fd;
}

bool holds_data(const struct stat& info) { return S_ISREG(info.st_mode) || S_ISBLK(info.st_mode); }

}  // namespace

bool stream_same_file(TextStream output, TextStream input) {
    int out_fd = descriptor_of(output, true);
    int in_fd = descriptor_of(input, false);
    if (out_fd < 0 || in_fd < 0) return false;
    struct stat target, source;
    if (fstat(out_fd, &target) != 0 || fstat(in_fd, &source) != 0) return false;
    return holds_data(target) && target.st_dev == source.st_dev && target.st_ino == source.st_ino;
}

bool stream_same_output(TextStream first, TextStream second) {
    int first_fd = descriptor_of(first, true);
    int second_fd = descriptor_of(second, true);
    if (first_fd < 0 || second_fd < 0) return false;
    struct stat a, b;
    if (fstat(first_fd, &a) != 0 || fstat(second_fd, &b) != 0) return false;
    return holds_data(a) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// Whether the file is the one standard output writes to; a character device counts only when
// it is a terminal.
bool is_standard_output(const struct stat& target) {
    struct stat standard;
    if (standard_closed[STDOUT_FILENO] || fstat(STDOUT_FILENO, &standard) != 0) return false;
    if (target.st_dev != standard.st_dev || target.st_ino != standard.st_ino) return false;
    return !S_ISCHR(target.st_mode) || isatty(STDOUT_FILENO) != 0;
}

}  // namespace

bool stream_is_standard_output(TextStream stream) {
    int fd = descriptor_of(stream, true);
    struct stat target;
    if (fd < 0 || stream == CONSOLE_OUTPUT_STREAM || fstat(fd, &target) != 0) return false;
    return is_standard_output(target);
}

bool names_standard_output(const char* name) {
    struct stat target;
    return !is_console_name(name) && stat(name, &target) == 0 && is_standard_output(target);
}

int64_t stream_input_size(TextStream stream) {
    int fd = descriptor_of(stream, false);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

int64_t stream_count_lines_from(TextStream stream, uint64_t offset) {
    if (stream_input_size(stream) < 0) return -1;
    int fd = descriptor_of(stream, false);
    int64_t lines = 0;
    char last = '\n';
    char block[64 * 1024];
    for (;;) {
        ssize_t got = pread(fd, block, sizeof block, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        auto n = static_cast<size_t>(got);
        for (size_t i = 0; i < n; ++i) lines += block[i] == '\n';
        last = block[n - 1];
        offset += n;
    }
    return last == '\n' ? lines : lines + 1;
}

int stream_empty_file(TextStream stream) {
    if (!is_file_stream(stream) || !slot_of(stream).writing) return 0;
    FileSlot& slot = slot_of(stream);
    if (slot.replacement.target_fd >= 0) return 0;  // started already
    struct stat info;
    if (fstat(slot.fd, &info) != 0) return STREAM_NOT_EMPTIED;
    if (!S_ISREG(info.st_mode)) return 0;
    int made = -1;
    switch (replacement_start(slot.replacement, slot.path, slot.fd, &made)) {
        case ReplacementStart::made:
            slot.fd = made;
            return 0;
        case ReplacementStart::failed:
            return STREAM_NO_NEW_FILE;
        case ReplacementStart::name_moved:
            return STREAM_NAME_MOVED;
        case ReplacementStart::in_place:
            break;
    }
    if (info.st_size == 0) return 0;
    return ftruncate(slot.fd, 0) == 0 ? 0 : STREAM_NOT_EMPTIED;
}

long stream_peek(TextStream stream, uint64_t offset, char* buffer, size_t size,
                 uint64_t* file_size) {
    if (!is_file_stream(stream)) return STREAM_NOT_REGULAR;
    const FileSlot& slot = slot_of(stream);
    int fd = descriptor_of(stream, slot.writing);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) return STREAM_NOT_REGULAR;
    *file_size = static_cast<uint64_t>(info.st_size);
    // A to-file is open for writing only: it is opened again to be read, by its descriptor
    // where the system has them in /proc (the same file, whatever its name leads to now),
    // else by its name when that still leads to the same file.
    int reading = fd;
    if (slot.writing) {
        char path[64];
        format_text(path, sizeof path, "/proc/self/fd/%d", fd);
        reading = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (reading < 0 && errno == ENOENT) {
            reading = open(slot.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        }
        if (reading < 0) return -1;
        struct stat opened;
        if (fstat(reading, &opened) != 0 || opened.st_dev != info.st_dev ||
            opened.st_ino != info.st_ino) {
            close(reading);
            errno = ESTALE;
            return -1;
        }
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = pread(reading, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            if (reading != fd) close(reading);
            errno = error;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (reading != fd) close(reading);
    return static_cast<long>(got);
}
