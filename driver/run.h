#pragma once

// The whole run, from the banner to the completion line. Returns the process exit status:
// 0 after a completed translation or the usage text, the code of a fatal error otherwise.
int run_program(int count, char** arguments);

void print_banner();
[[noreturn]] void print_usage();

// Copies the names into the name buffers (cut after 64 characters) and opens the from-file,
// the to-file and the instruction-file by their whole names, or raises fatal 2, 3 or 8.
void open_named_files(char** arguments);
