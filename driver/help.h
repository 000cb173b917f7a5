#pragma once

// The help text of --help and -h (made from the option table: driver/command_line.h), on
// standard output.
void print_help();

// The version of --version, on standard output.
void print_version();
