#pragma once

#include <cstddef>
#include <string>

// The next byte of key input: a byte (0 to 255), or one of these.
inline constexpr int KEY_INPUT_TIMEOUT = -1;
inline constexpr int KEY_INPUT_END = -2;

// The terminal under the screen layer: where the screen is drawn, where keys come from, raw
// mode while the form runs, and the notices that the terminal changed under the form. The
// program's terminal is PosixTerminal (form/terminal_posix.h).
class Terminal {
  public:
    virtual ~Terminal() = default;

    // Whether the screen goes anywhere.
    virtual bool has_screen() = 0;
    virtual void write(const char* data, size_t length) = 0;
    void write(const std::string& text) { write(text.data(), text.size()); }

    // The size of the terminal that shows the screen; 25 by 80 when it cannot be told.
    virtual void size(int* rows, int* columns) = 0;

    // Whether the terminal takes UTF-8.
    virtual bool utf8() = 0;

    // Whether the terminal is the Linux console, whose bell can be tuned.
    virtual bool is_linux_console() = 0;

    // The next byte of key input. timeout_ms < 0 waits as long as it takes. Gives a byte,
    // KEY_INPUT_TIMEOUT, or KEY_INPUT_END when no key can ever come. A wait without a time
    // limit also ends with KEY_INPUT_TIMEOUT when the terminal changed size or the program
    // came back from a stop.
    virtual int read_byte(int timeout_ms) = 0;

    // Whether key input comes from a person at the terminal (rather than from a file or a
    // pipe).
    virtual bool keys_interactive() = 0;

    // Raw mode and the screen settings of the form. The end restores the terminal as it was.
    virtual void begin_form() = 0;
    virtual void end_form() = 0;

    // True once after the terminal changed size or the program came back from a stop: what
    // the terminal shows is no longer known.
    virtual bool take_resize() = 0;
};
