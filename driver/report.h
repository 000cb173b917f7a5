#pragma once

#include "driver/version.h"
#include "textio/fatal.h"

inline constexpr const char* PROGRAM_NAME = "Rekordant";
inline constexpr const char* COMMAND_NAME = "RK";

// Prints the fixed message of a fatal condition on the console, after its reason on standard
// error when the system gave one.
void report_fatal(const FatalError& fatal);

// The line on standard error that tells why a file failed, in the usual form:
// "rk: cannot open from-file 'x.txt': No such file or directory".
void print_reason(const char* what, const char* path, int error, const char* after = "");

// The line on standard error that tells where in a file a fault lies:
// "rk: lay.ins:3:1: bad field type ' ' (one of C, N, Z, B, S)".
void print_place(const FilePlace& place, const char* message);

// The message of fatal 12, which the finishing step prints too.
void print_write_error(const char* to_name);
