#pragma once

// Answers --help and --version, the two long options that every command-line tool takes:
// when an argument is one of them, its text goes to standard output and the run ends at once,
// before the banner. Gives true when it answered.
bool answer_long_option(int count, char** arguments);

// Prints the help text that --help prints (and -h) on standard output.
void print_help();
