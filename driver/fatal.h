#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/stream.h"

inline constexpr const char* PROGRAM_NAME = "Rekordant";
inline constexpr const char* COMMAND_NAME = "RK";
inline constexpr const char* PROGRAM_VERSION = "1.5";

// The run state: the names shown in messages (the first 64 characters), the three streams,
// and the buffer for the detail of a fatal message and for the form's message line.
inline constexpr size_t DETAIL_SIZE = 81;
extern char from_name[NAME_SIZE];
extern char to_name[NAME_SIZE];
extern char instruction_name[NAME_SIZE];
extern TextStream from_stream;
extern TextStream to_stream;
extern TextStream instruction_stream;
extern char detail_buffer[DETAIL_SIZE];
// The whole names of the three files as they were given: the command line's words, or the
// name buffers when the form filled them. Reasons on standard error show them.
extern const char* from_path;
extern const char* to_path;
extern const char* instruction_path;

// How a run ended, carried to the top of main: the process exit status.
struct RunEnded {
    int status;
};

// Reports fatal condition 1 to 12 with its fixed message and finishes the run with a count
// of 0. The exit status is the code.
[[noreturn]] void fatal_error(int16_t code, const char* detail);

// The same for a failure of a file, first told on standard error in one line of the usual
// form: what failed, the file's whole name, what follows it, and the system's reason when
// error (an errno value) is not 0: "rk: cannot open from-file 'x.txt': No such file or
// directory", "rk: to-file 'a.txt' is the from-file".
[[noreturn]] void fatal_system_error(int16_t code, const char* detail, const char* what,
                                     const char* path, int error, const char* after = "");

// Closes the three streams, prints the completion line and ends the run. When the to-file's
// last block cannot be written, that is reported as a write error and the count shown is 0.
[[noreturn]] void finish_run(uint64_t lines);

// Ends the run with the given status and nothing more printed (the usage text).
[[noreturn]] void end_run(int status);

// The decimal text of a signed integer, built backwards and then reversed in place.
void number_to_text(int64_t value, char* buffer);
void reverse_text(char* text);

// Sets the run state back to its start, so that one process can run more than once (tests).
void reset_run_state();
