#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stop_token>

#include "textio/format.h"

// A TextStream is a small handle. The empty stream is what a failed open gives; the console
// has two predefined handles, its output (standard output, the to-file "CON:") and its input
// (standard input, an input "CON:"), each with its own block and its own error, and the printer
// one; every open file has a handle of its own.
using TextStream = int16_t;
inline constexpr TextStream EMPTY_STREAM = 0;
inline constexpr TextStream CONSOLE_OUTPUT_STREAM = 1;
inline constexpr TextStream PRINTER_STREAM = 2;
inline constexpr TextStream CONSOLE_INPUT_STREAM = 3;
inline constexpr TextStream FIRST_FILE_STREAM = 4;
inline constexpr int MAX_OPEN_FILES = 8;
inline constexpr int STREAM_COUNT = FIRST_FILE_STREAM + MAX_OPEN_FILES;
// The console as the to-file.
inline constexpr TextStream console_stream = CONSOLE_OUTPUT_STREAM;

// Threads: every call below belongs to the program's thread, with one exception:
// stream_read_bytes may be called on a helper thread, by one thread at a time (the caller
// holds a lock), while the program's thread writes the to-file and prints; it touches only
// the input stream's own block and error. Opening, closing and the to-file's replacement are
// the program's thread's alone, before the helpers start or after they have stopped.

// Files are read and written in blocks of this size.
inline constexpr size_t STREAM_BLOCK_SIZE = 64 * 1024;

// A file of the run as its messages show it: its name (the first 64 characters of what was
// given), the whole name it was opened by (path; the name itself when it is nullptr), and its
// stream, the empty stream until it is open.
inline constexpr size_t NAME_SIZE = 65;
struct NamedFile {
    char name[NAME_SIZE] = {};
    const char* path = nullptr;
    TextStream stream = EMPTY_STREAM;

    const char* whole_name() const { return path != nullptr ? path : name; }
};

// A standard descriptor (input, output, error) that was closed when the program started is
// given /dev/null, so that no file opened later takes its number and the console text never
// goes into a file of the run. The console on it stays a file that cannot be opened. false
// when /dev/null cannot be had.
bool standard_descriptors_start();

// Gets the memory of the stream blocks; false when it cannot be had.
bool streams_start();

// Opens a device or a file. Mode "r" opens an existing file for reading, "w" opens a file for
// writing, creating it when it is missing (an existing one is kept until stream_empty_file).
// "CON:", "PRN:" and "LST:" (any letter case) name the console and the printer; "CON:" fails
// (EBADF) when its standard descriptor was closed at the start, and so does every name that
// reaches that descriptor through the system's links to it (/dev/stdout, /dev/fd/1). Opening clears
// the stream's error.
TextStream stream_open(const char* name, const char* mode);

// Whether the name is the console's, "CON:" in any letter case.
bool is_console_name(const char* name);

// Reads one line of at most capacity - 1 consumed bytes: CRs are dropped but counted, an LF is
// stored and ends the line, a Ctrl-Z ends it without being stored. Returns nullptr when nothing
// was stored. The number of bytes stored goes to *stored, so a line holding NUL bytes is known
// by its length.
char* stream_read_line(char* buffer, int capacity, TextStream stream, int* stored = nullptr);

// Copies up to n bytes of the stream's input into buffer as they are, for a reader that cuts
// the lines itself (by the rules of textio/lines.h): what the stream's block still holds, or
// else what one read of the file, the pipe or the console gives, so that a pipe's lines are
// taken as they come. Gives how many: 0 only at the end of the input, or when the stop is
// asked for while a pipe or a terminal keeps it waiting.
size_t stream_read_bytes(char* buffer, size_t n, TextStream stream, std::stop_token stop = {});

// The lines of a regular file that a stream reads when it is given a range: the file's bytes
// from first to end (see textio/record_source.h), of the size bytes the file had.
struct StreamRange {
    uint64_t first = 0;
    uint64_t end = 0;
    uint64_t size = 0;
};

// Makes the input of a file stream opened with "r", before its first read, the lines of the
// file that start at a byte offset in [start, end): its reads begin at the first of them and
// end after the last, a few bytes read before start and past end to find where they are. A
// file that ends before the range is a failed read. 0, or -1 when the stream is no regular
// file (errno ESPIPE), a file that does not say its size (errno ENODATA: see
// stream_size_is_known) or a read fails (errno tells why).
int stream_read_range(TextStream stream, uint64_t start, uint64_t end, StreamRange* range);

// Whether the regular file open at fd says its size: one that says 0 but holds bytes (those of
// /proc) cannot be cut into ranges by it.
bool stream_size_is_known(int fd, const struct stat& info);

// Whether each write of the stream goes out at once: the console on a terminal, where the
// records show a line at a time. Every other stream collects its bytes in blocks.
bool stream_writes_at_once(TextStream stream);

// Whether the stream's input ended in a read that failed, not at the end of its data.
bool stream_read_failed(TextStream stream);

// The system's reason (an errno value) for the stream's failed read or write; 0 when none.
int stream_error(TextStream stream);

// Whether the stream can be read: a file opened with "r" or the console.
bool stream_is_readable(TextStream stream);

// Closes a stream whose writing is complete: its last block is written out; a to-file that
// was given a new file (stream_empty_file) has it put in its place, under its name, only now;
// a print job is handed to the spooler. 0, or -1 when a write, a step of the replacement or
// the close failed, or an earlier write of the stream had failed; stream_error then says why
// and the old to-file is as it was (but see stream_put_in_place).
int stream_close(TextStream stream);

// Closes a stream of a run that failed: a new file written for a to-file is dropped and the
// old to-file keeps every byte; no print job is submitted; a file or device written in place
// gets its last block, as what was written stays there anyway. 0, or -1 as for stream_close.
int stream_abandon(TextStream stream);

// Whether the last close of the stream put its new file in place, even when a later step (the
// sync of the folder) failed.
bool stream_put_in_place(TextStream stream);

// Whether the last close of a to-file failed because its name no longer led to the file that
// the run had opened (moved or replaced by another while the run wrote the new file).
bool stream_name_moved(TextStream stream);

// Whether stream_close makes the file and its folder reach the disk (fsync) before the new
// file is put in place, and the folder again after; a file written in place reaches the disk
// before its close. Off until set.
void stream_set_sync(bool sync);

// Whether the output stream writes into the file that the input stream reads: the same open
// file, by device and inode, whatever names led to it. Only files that hold data count
// (regular files and block devices); character devices, pipes and sockets never do. The
// console is standard output as an output and standard input as an input.
bool stream_same_file(TextStream output, TextStream input);
// Whether two streams open for writing write into one regular file.
bool stream_same_output(TextStream first, TextStream second);

// The size of the file that an input stream reads, when it is an ordinary file; -1 for a
// pipe, a terminal or a device, whose size is not known.
int64_t stream_input_size(TextStream stream);

// The lines of the ordinary file that an input stream reads, from the byte at offset to its end
// (a last line without a line end counts), read apart from the stream's own reads, which it
// does not move; -1 for a pipe, a terminal or a device, or when a read fails.
int64_t stream_count_lines_from(TextStream stream, uint64_t offset);

// Whether the stream writes into the file that standard output writes to (same device and
// inode), where the console text would mix with the data. A device that holds no data (a
// character device other than a terminal, /dev/null say) never counts.
bool stream_is_standard_output(TextStream stream);
// The same for the file that a name leads to, before it is opened.
bool names_standard_output(const char* name);

// Reads up to size bytes from offset of the regular file that a stream has open (as an
// input, or as an output), without moving the stream; the file's size goes to *file_size.
// Gives how many bytes (fewer only at the file's end); STREAM_NOT_REGULAR when the stream is
// no regular file (a pipe, a device, the console); -1 when the file cannot be read, errno
// saying why (ESTALE: the to-file's name, by which it is read, leads to another file now).
inline constexpr long STREAM_NOT_REGULAR = -2;
long stream_peek(TextStream stream, uint64_t offset, char* buffer, size_t size,
                 uint64_t* file_size);

// Starts the to-file of a stream opened with "w" afresh, once the run knows it will translate
// into it (opening for writing leaves an existing file as it is). A regular file with one
// name gets a new, empty file in its folder (one that no name leads to where the file system
// allows, else a hidden one), into which every write goes; the old file keeps every byte
// until stream_close puts the new one in its place. A symbolic link keeps standing, and the
// file it leads to is the one replaced. Written in place instead, and emptied when it is a
// regular file: a file with more than one name, one in a folder where no new file may be
// made, one in a folder with the sticky bit where neither the file nor the folder is the
// user's, a file that is a mount point of its own, devices, pipes; the console and the
// printer are left alone. 0; STREAM_NO_NEW_FILE when the new file could not be made for any
// other reason, STREAM_NAME_MOVED when the name no longer leads to the file that was opened,
// and STREAM_NOT_EMPTIED when the file written in place could not be emptied (errno says
// why).
inline constexpr int STREAM_NO_NEW_FILE = -1;
inline constexpr int STREAM_NOT_EMPTIED = -2;
inline constexpr int STREAM_NAME_MOVED = -3;
int stream_empty_file(TextStream stream);

namespace textio_detail {

// The output block of a stream. room is the block size while the stream can take bytes and 0
// otherwise (not open for writing, or failed), so the fast paths below need one comparison.
struct OutputBlock {
    char* data = nullptr;
    size_t pending = 0;
    size_t room = 0;
};
extern OutputBlock output_blocks[STREAM_COUNT];

// How a write treats LF: a text has each LF turned into CR LF; a character goes out as it is
// to a file (the console shows an LF as CR LF); raw bytes are in their final form everywhere.
enum class WriteKind { text, character, raw };
int write_bytes_slow(const char* text, size_t length, TextStream stream, WriteKind kind);

inline bool fits(TextStream stream, size_t length) {
    if (static_cast<uint16_t>(stream) >= STREAM_COUNT) return false;
    const OutputBlock& block = output_blocks[stream];
    return block.pending + length < block.room;
}

}  // namespace textio_detail

// Room for n bytes in the stream's output block, to be filled by the caller and handed over
// with stream_commit; nullptr when they do not fit before the block falls due (the caller
// then writes through the calls below). The fast path of the record writers.
inline char* stream_reserve(TextStream stream, size_t n) {
    using namespace textio_detail;
    if (!fits(stream, n)) return nullptr;
    OutputBlock& block = output_blocks[stream];
    return block.data + block.pending;
}
inline void stream_commit(TextStream stream, size_t n) {
    textio_detail::output_blocks[stream].pending += n;
}

// Writes bytes that are already in their output form (line ends as CR LF), on every kind of
// stream. 0, or -1 on failure.
inline int stream_write_raw(const char* text, size_t length, TextStream stream) {
    if (char* out = stream_reserve(stream, length)) {
        memcpy(out, text, length);
        stream_commit(stream, length);
        return 0;
    }
    return textio_detail::write_bytes_slow(text, length, stream, textio_detail::WriteKind::raw);
}

// Writes bytes with each LF turned into CR LF. 0 when all were written, -1 on failure.
inline int stream_write_bytes(const char* text, size_t length, TextStream stream) {
    // Room for twice the bytes is room whatever they hold.
    if (char* out = stream_reserve(stream, 2 * length)) {
        if (length == 1 && text[0] == '\n') {
            out[0] = '\r';
            out[1] = '\n';
            stream_commit(stream, 2);
            return 0;
        }
        if (memchr(text, '\n', length) == nullptr) {
            memcpy(out, text, length);
            stream_commit(stream, length);
            return 0;
        }
    }
    return textio_detail::write_bytes_slow(text, length, stream, textio_detail::WriteKind::text);
}

inline int stream_write_text(const char* text, TextStream stream) {
    return stream_write_bytes(text, strlen(text), stream);
}

// Writes one byte unchanged. -1 on failure, otherwise 0.
inline int stream_write_char(char c, TextStream stream) {
    using namespace textio_detail;
    if (fits(stream, 1)) {
        OutputBlock& block = output_blocks[stream];
        block.data[block.pending++] = c;
        return 0;
    }
    return write_bytes_slow(&c, 1, stream, WriteKind::character);
}
