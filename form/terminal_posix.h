#pragma once

#include <csignal>

#include "form/terminal.h"

// The program's terminal. The screen goes to standard output when it is a terminal (in order
// with the console text), else to the controlling terminal while the form runs, else nowhere;
// keys come from standard input; UTF-8 is told by LC_ALL, LC_CTYPE or LANG.
//
// While the form runs, raw mode and the form's screen settings are undone on every way out:
// the end of the form, exit, an ending signal, and a stop (they come back after it). The
// signal handlers keep what they need in the process, so only one terminal is in form mode at
// a time.
class PosixTerminal final : public Terminal {
  public:
    using Terminal::write;

    bool has_screen() override;
    void write(const char* data, size_t length) override;
    void size(int* rows, int* columns) override;
    bool utf8() override;
    bool is_linux_console() override;
    int read_byte(int timeout_ms) override;
    bool keys_interactive() override;
    void begin_form() override;
    void end_form() override;
    bool take_resize() override;

  private:
    // What the form changed, to be given back at its end.
    static constexpr size_t ENDING_SIGNALS = 4;
    struct sigaction saved_ending_[ENDING_SIGNALS] = {};
    struct sigaction saved_winch_ = {};
    struct sigaction saved_stop_ = {};
    struct sigaction saved_continue_ = {};
    bool opened_tty_ = false;
};
