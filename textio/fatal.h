#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Fatal conditions end the run in one place. Whatever part of the program meets one throws a
// FatalError with the condition's code and the detail that its message shows; the top of the
// run catches it, prints the message and finishes. The error lives on the lowest floor, so
// that every floor may raise it; its messages are the driver's.

// The codes of the failures of the files, the layout and the run, whose messages the driver
// prints.
enum FatalCode : int16_t {
    FATAL_USAGE = 1,
    FATAL_FROM_FILE = 2,
    FATAL_TO_FILE = 3,
    FATAL_FIELD_TYPE = 4,
    FATAL_FIELD_LENGTH = 5,
    FATAL_LINE_LENGTH = 6,
    FATAL_FIELD_COUNT = 7,
    FATAL_INSTRUCTION_FILE = 8,
    FATAL_MEMORY = 9,
    // 10 and 13 are the translation's own (translate/failures.h).
    FATAL_ESC = 11,
    FATAL_WRITE = 12,
};

// The limits of a layout that fatal 7 and 6 tell of: the most fields, and the greatest total
// of the field lengths (also the capacity of a line buffer).
inline constexpr int MAX_FIELDS = 100;
inline constexpr int MAX_LINE_LENGTH = 1025;
// The same limits for records that are no lines (fixed-length records and those with a
// length word): a record of up to 32,760 bytes, up to 10,000 fields.
inline constexpr int MAX_RECORD_FIELDS = 10000;
inline constexpr int MAX_RECORD_LENGTH = 32760;

// Room for the longest detail: a whole instruction line.
inline constexpr size_t FATAL_DETAIL_SIZE = 1025;

// Where in a file a fault lies, line and column counted from 1, for the line on standard
// error in the form that editors jump to: "rk: lay.ins:3:1: bad field type ' ' (one of C, N,
// Z, B, S)". The file is its whole name, which lives as long as the run; nullptr for no place.
struct FilePlace {
    const char* file = nullptr;
    uint64_t line = 0;
    uint64_t column = 0;
};

// Room for the message told at a place.
inline constexpr size_t PLACE_MESSAGE_SIZE = 512;

struct FatalError {
    // The texts start empty, cleared in place member by member: initialisers on the arrays
    // would have the compiler copy a 10 KiB image of zeros, kept in the read-only data once
    // for every file that raises an error.
    FatalError() : detail(), path(), after(), place_message(), told() {}

    int16_t code = 0;
    char detail[FATAL_DETAIL_SIZE];
    // A failure of a file that the system gave a reason for is also told on standard error:
    // what failed (the program's own constant, which lives as long as the run), the file's
    // whole name and what follows it (copies), and the errno value (0 for none).
    const char* what = nullptr;
    char path[4096];
    char after[PLACE_MESSAGE_SIZE];
    int error = 0;
    // A fault at a place in a file: the place and what is wrong there.
    FilePlace place;
    char place_message[PLACE_MESSAGE_SIZE];
    // A line for standard error as it stands, with its line end ("" for none): a report line
    // that a lower floor put together.
    char told[4096];
};

// The raisers below stay out of line and among the code that is seldom run: built into their
// callers, each would add the 10 KiB error to the caller's stack frame and its code to theirs.

// Raises fatal condition code with its detail (nullptr for none). Does not return.
[[noreturn, gnu::cold, gnu::noinline]] inline void fatal_error(int16_t code, const char* detail) {
    FatalError fatal;
    fatal.code = code;
    if (detail != nullptr) strncpy(fatal.detail, detail, FATAL_DETAIL_SIZE - 1);
    throw fatal;
}

// The same for a failure of a file, with the line for standard error: "rk: cannot open
// from-file 'x.txt': No such file or directory", "rk: to-file 'a.txt' is the from-file".
[[noreturn, gnu::cold, gnu::noinline]] inline void fatal_system_error(int16_t code,
                                                                      const char* detail,
                                                                      const char* what,
                                                                      const char* path, int error,
                                                                      const char* after = "") {
    FatalError fatal;
    fatal.code = code;
    if (detail != nullptr) strncpy(fatal.detail, detail, FATAL_DETAIL_SIZE - 1);
    fatal.what = what;
    if (path != nullptr) strncpy(fatal.path, path, sizeof fatal.path - 1);
    if (after != nullptr) strncpy(fatal.after, after, sizeof fatal.after - 1);
    fatal.error = error;
    throw fatal;
}

// The same for a fault at a place in a file, told on standard error with its place.
[[noreturn, gnu::cold, gnu::noinline]] inline void fatal_error_at(int16_t code, const char* detail,
                                                                  const FilePlace& place,
                                                                  const char* message) {
    FatalError fatal;
    fatal.code = code;
    if (detail != nullptr) strncpy(fatal.detail, detail, FATAL_DETAIL_SIZE - 1);
    fatal.place = place;
    memcpy(fatal.place_message, message, strnlen(message, PLACE_MESSAGE_SIZE - 1));
    throw fatal;
}

// The same with a line for standard error as it stands (told, cut to fit, "rk: " before it).
[[noreturn, gnu::cold, gnu::noinline]] inline void fatal_error_telling(int16_t code,
                                                                       const char* detail,
                                                                       const char* told,
                                                                       size_t length) {
    FatalError fatal;
    fatal.code = code;
    if (detail != nullptr) strncpy(fatal.detail, detail, FATAL_DETAIL_SIZE - 1);
    memcpy(fatal.told, "rk: ", 4);
    size_t room = sizeof fatal.told - 5;
    memcpy(fatal.told + 4, told, length < room ? length : room);
    throw fatal;
}
