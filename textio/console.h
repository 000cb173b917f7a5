#pragma once

#include <cstddef>

#include "textio/format.h"

// Console output goes to standard output, or to standard error while the to-file itself is
// the console (so that the log never mixes with the data). Only LF is translated: it is shown
// as CR LF. Each operation hands its whole text to the system before it returns, so console
// text stays in order with everything else written there (the screen of the form included).
// The console is only the program's log: a write that fails is dropped.
void console_put_text(const char* text);
void console_put_bytes(const char* text, size_t length);

// Sends the console text to standard error from now on (the to-file is the console).
void console_to_standard_error();

// Holds the console text back from now on, until console_release writes it out where the
// console text goes by then: so that nothing reaches standard output before the run knows
// whether the data goes there.
void console_hold();
void console_release();

// Drops the console text while silent is true, and sends it where it went before once it is
// false again: the check and the preview print their reports alone.
void console_silence(bool silent);
// The file descriptor that console text goes to (-1 while it is dropped).
int console_descriptor();
// While the console is quiet, the text given to it is dropped: with -q the driver keeps the
// run's progress lines from the log, and lets its own messages through.
void console_set_quiet(bool quiet);
// Whether console text goes to a terminal: names and instruction text shown there have their
// control bytes made visible (ESC as ^[), so that no file name can drive the terminal.
bool console_is_terminal();

// Room for the longest console message of the program (a fatal message with a 200-character
// detail is 261 characters).
inline constexpr size_t CONSOLE_FORMAT_SIZE = 1024;

template <typename... Args>
void console_print(const char* format, const Args&... args) {
    char buffer[CONSOLE_FORMAT_SIZE];
    console_put_text(format_visible(buffer, sizeof buffer, console_is_terminal(), format, args...));
}

// Writes the bytes to a file descriptor as the console shows them, each LF as CR LF. Returns
// false when the system refuses the rest.
bool write_shown(int fd, const char* text, size_t length);

// Writes all of the bytes to a file descriptor, resuming after interruptions and partial
// writes, and waiting while a non-blocking descriptor is full. Returns false when the system
// refuses the rest; errno then tells why.
bool write_all(int fd, const void* data, size_t length);
