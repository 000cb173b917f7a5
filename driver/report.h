#pragma once

#include <string>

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
// "rk: lay.ins:3:1: bad field type ' ' (one of C, N, Z, B, S, D)".
void print_place(const FilePlace& place, const char* message);

// The message of fatal 12, which the finishing step prints too.
void print_write_error(const char* to_name);

// How many lines the export options passed over and why, and how many bytes the code page
// could not give as they were: lines that standard error shows once the run has completed,
// after the completion line, so that none of them is run into the console's last line.
struct ExportSettings;
struct RunReport;
std::string export_notes(const ExportSettings& exports, const RunReport& report);
