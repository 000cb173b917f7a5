#pragma once

// Answers --help (or -h) and --version, which every command-line tool takes: the first of them
// on the command line (before a --) is answered, its text on standard output, and the run ends
// at once, before the banner, whatever else the command line holds. Gives true when it
// answered.
bool answer_long_option(int count, char** arguments);

// Prints the help text that --help prints (and -h) on standard output.
void print_help();
