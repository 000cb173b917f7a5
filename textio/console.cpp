#include "textio/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool write_all(int fd, const void* data, size_t length) {
    auto* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void console_put_char(char c) {
    if (c == '\n') {
        write_all(STDOUT_FILENO, "\r\n", 2);
    } else {
        write_all(STDOUT_FILENO, &c, 1);
    }
}

void console_put_bytes(const char* text, size_t length) {
    char buffer[4096];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        if (used + 2 > sizeof buffer) {
            write_all(STDOUT_FILENO, buffer, used);
            used = 0;
        }
        if (text[i] == '\n') buffer[used++] = '\r';
        buffer[used++] = text[i];
    }
    write_all(STDOUT_FILENO, buffer, used);
}

void console_put_text(const char* text) { console_put_bytes(text, strlen(text)); }
