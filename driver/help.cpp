/*
 * Writes the help text and the version line to standard output by its descriptor, the version
 * formatted in a fixed buffer first.
 */
#include "driver/help.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "driver/report.h"
#include "textio/console.h"
#include "textio/format.h"

void print_help() {
    std::string text = help_text();
    write_all(STDOUT_FILENO, text.data(), text.size());
}

void print_version() {
    char text[64];
    format_text(text, sizeof text, "rk (%s) %s\n", PROGRAM_NAME, PROGRAM_VERSION);
    write_all(STDOUT_FILENO, text, strlen(text));
}
