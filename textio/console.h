#pragma once

#include <cstddef>

#include "textio/format.h"

// Console output goes to standard output. Only LF is translated: it is shown as CR LF. Each
// operation hands its whole text to the system before it returns, so console text stays in
// order with everything else written to standard output (the screen of the form included).
void console_put_char(char c);
void console_put_text(const char* text);
void console_put_bytes(const char* text, size_t length);

// Room for the longest console message of the program (a fatal message with a 200-character
// detail is 261 characters).
inline constexpr size_t CONSOLE_FORMAT_SIZE = 1024;

template <typename... Args>
void console_print(const char* format, const Args&... args) {
    char buffer[CONSOLE_FORMAT_SIZE];
    console_put_text(format_text(buffer, sizeof buffer, format, args...));
}

// Writes all of the bytes to a file descriptor, resuming after interruptions and partial
// writes. Returns false when the system refuses the rest.
bool write_all(int fd, const void* data, size_t length);
