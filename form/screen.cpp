#include "form/screen.h"

#include <unistd.h>

#include "textio/console.h"
void clear_screen() {
    if (isatty(STDOUT_FILENO)) write_all(STDOUT_FILENO, "\x1b[2J", 4);
}
void set_cursor(int16_t, int16_t) {
    if (isatty(STDOUT_FILENO)) write_all(STDOUT_FILENO, "\x1b[H", 3);
}
