/*
 * Holds the state of a run and brings the run to its end, whether it succeeded or failed. A file
 * failure is first explained on standard error, then goes through fatal_error, which prints the
 * fixed message and records the code, to finish_run, which closes the streams and prints the
 * completion line. end_run then throws RunEnded with the status, so none of these functions
 * returns to its caller. The status must be recorded before finish_run, which reads it to decide
 * whether a failed close is news.
 */
#include "driver/fatal.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "textio/console.h"

char from_name[NAME_SIZE];
char to_name[NAME_SIZE];
char instruction_name[NAME_SIZE];
TextStream from_stream = EMPTY_STREAM;
TextStream to_stream = EMPTY_STREAM;
TextStream instruction_stream = EMPTY_STREAM;
char detail_buffer[DETAIL_SIZE];
// The paths start out pointing at the name buffers, so names written into those buffers show up
// here without another assignment.
const char* from_path = from_name;
const char* to_path = to_name;
const char* instruction_path = instruction_name;

namespace {

// The status that finish_run hands on: 0, or the code of the fatal error being reported.
int exit_status = 0;

void print_write_error() { console_print("%s: Error writing to %s\n\r", PROGRAM_NAME, to_name); }

// The line is put together in full and handed over in one call, for example: rk: cannot open
// from-file 'x.txt': No such file or directory.
void print_reason(const char* what, const char* path, int error, const char* after = "") {
    std::string line = "rk: ";
    line += what;
    line += " '";
    // A name shown on a terminal cannot drive it: its control bytes are made visible.
    bool visible = isatty(STDERR_FILENO) != 0;
    for (const char* p = path; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        // Flipping bit 40 hex gives the usual caret form: escape, 27, becomes ^[ and delete, 127,
        // becomes ^?. Tab and newline pass unchanged, and so does everything when standard error
        // is not a terminal.
        if (visible && (byte < 32 || byte == 127) && *p != '\t' && *p != '\n') {
            line += '^';
            line += static_cast<char>(byte ^ 0x40);
        } else {
            line += *p;
        }
    }
    line += "'";
    line += after;
    if (error != 0) {
        line += ": ";
        line += strerror(error);
    }
    line += "\n";
    write_all(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void fatal_error(int16_t code, const char* detail) {
    // The messages print detail as a string or read its first character, so it must point at
    // something.
    if (detail == nullptr) detail = "";
    console_print("\n\r");
    switch (code) {
        case 1:
            console_print("Usage: %s from-file to-file instruction-file\n\r", detail);
            break;
        case 2:
            console_print("Can't open from-file: %s\n\r - translation ended\n\r", detail);
            break;
        case 3:
            console_print("Can't open to-file: %s\n\r - translation ended\n\r", detail);
            break;
        case 4:
            console_print("Bad field TYPE in instruction-file: %c\n\r - must be N, B, S or C\n\r",
                          detail[0]);
            break;
        case 5:
            console_print("Bad field LENGTH in instruction-file: %s\n\r - must be a number\n\r",
                          detail);
            break;
        case 6:
            console_print("Line length from instruction-file is too big: %s\n\r", detail);
            console_print(" - exceeds maximum of %d characters.\n\r", 1025);
            break;
        case 7:
            console_print("Too many fields per line: %s\n\r", detail);
            console_print(" - exceeds maximum of %d\n\r", 100);
            break;
        case 8:
            console_print("Can't open instruction-file: %s\n\r - translation ended", detail);
            break;
        case 9:
            console_print("Ran out of memory\n\r - translation ended.\n\r");
            break;
        case 10:
            console_print("Found tabs in from-file\n\r - translation ended in line %s\n\r", detail);
            break;
        case 11:
            console_print("%s terminated voluntarily\n\r", PROGRAM_NAME);
            break;
        case 12:
            console_print("%s: Error writing to %s\n\r", PROGRAM_NAME, detail);
            break;
        // An unknown code prints no message of its own but still becomes the exit status.
        default:
            break;
    }
    // Set first, so that finish_run keeps this code even if closing the to-file fails as well.
    exit_status = code;
    finish_run(0);
}

void fatal_system_error(int16_t code, const char* detail, const char* what, const char* path,
                        int error, const char* after) {
    print_reason(what, path, error, after);
    fatal_error(code, detail);
}

void finish_run(uint64_t lines) {
    stream_close(from_stream);
    // Keeps the stream's value for stream_error, because the globals are emptied before the error
    // is reported.
    TextStream to_stream_closed = to_stream;
    int to_result = stream_close(to_stream);
    stream_close(instruction_stream);
    from_stream = to_stream = instruction_stream = EMPTY_STREAM;
    // A to-file whose last block is lost is a failed run, not a completed one. A run that
    // already failed has said so.
    if (to_result != 0 && exit_status == 0) {
        print_reason("cannot write to-file", to_path, stream_error(to_stream_closed));
        console_print("\n\r");
        print_write_error();
        exit_status = 12;
        lines = 0;
    }
    console_print("\n\rTranslation completed, %u lines written.\n\r", lines);
    end_run(exit_status);
}

// Throwing instead of exiting unwinds the stack, so destructors run and a test can catch the end
// of a run.
void end_run(int status) { throw RunEnded{status}; }

void reverse_text(char* text) {
    size_t n = strlen(text);
    // Written without n - 1, which would wrap for an empty text. With 5 characters it swaps at 0
    // and 1 and leaves the middle one alone.
    for (size_t i = 0; i + 1 < n - i; ++i) {
        char c = text[i];
        text[i] = text[n - 1 - i];
        text[n - 1 - i] = c;
    }
}

// For -120 the loop stores 021, the sign makes it 021-, and reversing gives -120. The buffer needs
// up to 21 bytes: 19 digits, the sign and the terminator.
void number_to_text(int64_t value, char* buffer) {
    // The magnitude is taken unsigned so that the most negative value has one too.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    size_t n = 0;
    // The body runs at least once, so that 0 gives "0" and not an empty text.
    do {
        buffer[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) buffer[n++] = '-';
    buffer[n] = '\0';
    reverse_text(buffer);
}

// Forgets the streams without closing them; finish_run does the closing. Without the reset of
// exit_status, a second run would end with the first one's code.
void reset_run_state() {
    from_name[0] = to_name[0] = instruction_name[0] = '\0';
    from_stream = to_stream = instruction_stream = EMPTY_STREAM;
    detail_buffer[0] = '\0';
    from_path = from_name;
    to_path = to_name;
    instruction_path = instruction_name;
    exit_status = 0;
}
