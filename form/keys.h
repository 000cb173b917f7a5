#pragma once

#include <cstdint>

#include "form/terminal.h"

// Key codes: 1 to 255 a character, negative an extended key (minus its PC scan code).
inline constexpr int16_t KEY_BACKSPACE = 8;
inline constexpr int16_t KEY_TAB = 9;
inline constexpr int16_t KEY_ENTER = 13;
inline constexpr int16_t KEY_ESC = 27;
inline constexpr int16_t KEY_SHIFT_TAB = -15;
inline constexpr int16_t KEY_HOME = -71;
inline constexpr int16_t KEY_UP = -72;
inline constexpr int16_t KEY_PGUP = -73;
inline constexpr int16_t KEY_LEFT = -75;
inline constexpr int16_t KEY_RIGHT = -77;
inline constexpr int16_t KEY_END = -79;
inline constexpr int16_t KEY_DOWN = -80;
inline constexpr int16_t KEY_PGDN = -81;
inline constexpr int16_t KEY_INS = -82;
inline constexpr int16_t KEY_DEL = -83;
inline constexpr int16_t KEY_CTRL_PGDN = -118;
inline constexpr int16_t KEY_CTRL_PGUP = -132;
// Any sequence the decoder does not know: an extended key that no table names.
inline constexpr int16_t KEY_UNKNOWN = -255;
// No key will ever come (the input ended).
inline constexpr int16_t KEY_NONE_LEFT = -256;

// Reads keys from the terminal's bytes: escape sequences of xterm, tmux, rxvt and the Linux
// console become the PC key codes; a lone Esc is told from the start of a sequence by a short
// pause; a sequence is always swallowed whole.
class KeyReader {
  public:
    explicit KeyReader(Terminal& terminal) : terminal_(terminal) {}

    // The next key, KEY_UNKNOWN when a wait for it ended without one (a resize), or
    // KEY_NONE_LEFT.
    int16_t decode_key();

  private:
    int next_byte(int timeout_ms);
    int16_t control_sequence(int wait_ms);
    int16_t single_shift(int wait_ms);
    int16_t utf8_character(int first, int wait_ms);

    Terminal& terminal_;
    // A byte read too far, given back to the next key.
    int pushed_back_ = -1;
};

// How long to wait for the rest of an escape sequence, or of a UTF-8 character: ESCDELAY
// milliseconds as curses programs take it, else 250. Over ssh and tmux a sequence often comes
// in two reads tens of milliseconds apart and must still be one key; a lone Esc waits that
// long. A value above the most is taken as the most.
inline constexpr int ESCAPE_WAIT_MS = 250;
inline constexpr int MAX_ESCAPE_WAIT_MS = 60000;
int escape_wait_ms();
