#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The terminal under the screen layer: where the screen is drawn, where keys come from, raw
// mode while the form runs, and the signals that must not leave the terminal changed.

// Where the screen goes: standard output when it is a terminal (in order with the console
// text), else the controlling terminal while the form runs, else nowhere.
bool terminal_has_screen();
void terminal_write(const char* data, size_t length);
void terminal_write(const std::string& text);

// The size of the terminal that shows the screen; 25 by 80 when it cannot be told.
void terminal_size(int* rows, int* columns);

// Whether the terminal takes UTF-8 (from LC_ALL, LC_CTYPE or LANG).
bool terminal_utf8();

// Whether the terminal is the Linux console, whose bell can be tuned.
bool terminal_is_linux_console();

// The next byte of key input. timeout_ms < 0 waits as long as it takes. Gives a byte
// (0 to 255), KEY_INPUT_TIMEOUT, or KEY_INPUT_END when no key can ever come.
inline constexpr int KEY_INPUT_TIMEOUT = -1;
inline constexpr int KEY_INPUT_END = -2;
int terminal_read_byte(int timeout_ms);

// Whether key input is a terminal (rather than bytes from a file or a pipe).
bool terminal_keys_interactive();

// Raw mode and the screen settings of the form. The end restores the terminal as it was,
// and so does any way out: exit, a fatal error or an ending signal.
void terminal_begin_form();
void terminal_end_form();

// True once after the terminal changed size.
bool terminal_take_resize();

// Tests: the screen goes to *output, keys come from the chunks (a pause between two chunks
// is a read that times out), and the terminal has the given size; output nullptr is no screen.
void terminal_use_fake(std::string* output, std::vector<std::string> key_chunks, int rows = 25,
                       int columns = 80, bool utf8 = true);
void terminal_end_fake();
// Tests: the fake terminal takes a new size, as after SIGWINCH.
void terminal_fake_resize(int rows, int columns);
// Tests: keys come from a person at the terminal rather than from a script.
void terminal_fake_interactive(bool interactive);
// Tests: how long the last read with a time limit was willing to wait.
int terminal_fake_last_wait_ms();
// Tests: called before the fake waits for a key, so that a test can look at the screen.
extern void (*fake_before_key_wait)();
