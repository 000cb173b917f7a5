#pragma once

// The terminal of the tests: never part of the program.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "form/terminal.h"

// The screen goes to *output (nullptr: no screen), keys come from the chunks (a pause between
// two chunks is a read that times out), and the terminal has the given size.
class FakeTerminal final : public Terminal {
  public:
    using Terminal::write;

    explicit FakeTerminal(std::string* output, std::vector<std::string> key_chunks = {},
                          int rows = 25, int columns = 80, bool utf8 = true)
        : output_(output),
          chunks_(std::move(key_chunks)),
          rows_(rows),
          columns_(columns),
          utf8_(utf8) {}

    bool has_screen() override { return output_ != nullptr; }
    void write(const char* data, size_t length) override {
        if (output_ != nullptr) output_->append(data, length);
    }
    void size(int* rows, int* columns) override {
        *rows = rows_;
        *columns = columns_;
    }
    bool utf8() override { return utf8_; }
    bool is_linux_console() override { return false; }
    bool keys_interactive() override { return interactive_; }
    void begin_form() override { ++form_begins_; }
    void end_form() override { ++form_ends_; }
    bool take_resize() override { return std::exchange(resized_, false); }

    int read_byte(int timeout_ms) override {
        if (timeout_ms < 0 && before_key_wait) before_key_wait();
        if (timeout_ms < 0 && resized_) return KEY_INPUT_TIMEOUT;
        if (timeout_ms >= 0) last_wait_ms_ = timeout_ms;
        while (chunk_ < chunks_.size() && position_ == chunks_[chunk_].size()) {
            ++chunk_;
            position_ = 0;
            // A pause: the rest of the script comes later.
            if (timeout_ms >= 0) return KEY_INPUT_TIMEOUT;
        }
        if (chunk_ == chunks_.size()) return timeout_ms >= 0 ? KEY_INPUT_TIMEOUT : KEY_INPUT_END;
        return static_cast<unsigned char>(chunks_[chunk_][position_++]);
    }

    // The terminal takes a new size, as after SIGWINCH (or a return from a stop).
    void resize(int rows, int columns) {
        rows_ = rows;
        columns_ = columns;
        resized_ = true;
    }
    // From now on the terminal does (or does not) take UTF-8.
    void set_utf8(bool utf8) { utf8_ = utf8; }
    // Keys come from a person at the terminal rather than from a script.
    void set_interactive(bool interactive) { interactive_ = interactive; }
    // How long the last read with a time limit was willing to wait.
    int last_wait_ms() const { return last_wait_ms_; }
    // How often the form's raw mode began and how often it ended.
    int form_begins() const { return form_begins_; }
    int form_ends() const { return form_ends_; }

    // Called before each wait for a key, so that a test can look at the screen.
    std::function<void()> before_key_wait;

  private:
    std::string* output_;
    std::vector<std::string> chunks_;
    size_t chunk_ = 0;
    size_t position_ = 0;
    int rows_;
    int columns_;
    bool utf8_;
    bool interactive_ = false;
    bool resized_ = false;
    int last_wait_ms_ = 0;
    int form_begins_ = 0;
    int form_ends_ = 0;
};
