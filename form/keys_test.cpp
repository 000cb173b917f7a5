#include "form/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form/screen.h"
#include "form/terminal.h"

namespace {

// Decodes every key of the chunks (a pause between two chunks) until the input ends.
std::vector<int> keys_of(std::vector<std::string> chunks) {
    terminal_use_fake(nullptr, std::move(chunks));
    std::vector<int> keys;
    for (int16_t key; (key = decode_key()) != KEY_NONE_LEFT;) keys.push_back(key);
    terminal_end_fake();
    return keys;
}

TEST(DecodeKey, Sequences) {
    struct Case {
        const char* name;
        std::string bytes;
        int key;
    };
    const Case cases[] = {
        {"letter", "a", 97},
        {"Enter", "\r", 13},
        {"Tab", "\t", 9},
        {"Backspace of a Unix terminal", "\x7f", 8},
        {"Ctrl-H", "\x08", 8},
        {"Ctrl-A", "\x01", 1},
        {"Ctrl-@", std::string(1, '\0'), -3},
        {"a byte above 127", "\xe9", 233},
        {"Up", "\x1b[A", -72},
        {"Down", "\x1b[B", -80},
        {"Right", "\x1b[C", -77},
        {"Left", "\x1b[D", -75},
        {"Up, application mode", "\x1bOA", -72},
        {"Home, normal mode", "\x1b[H", -71},
        {"Home, application mode", "\x1bOH", -71},
        {"Home, tmux and the console", "\x1b[1~", -71},
        {"Home, rxvt", "\x1b[7~", -71},
        {"End, normal mode", "\x1b[F", -79},
        {"End, application mode", "\x1bOF", -79},
        {"End, tmux and the console", "\x1b[4~", -79},
        {"End, rxvt", "\x1b[8~", -79},
        {"Ins", "\x1b[2~", -82},
        {"Del", "\x1b[3~", -83},
        {"PgUp", "\x1b[5~", -73},
        {"PgDn", "\x1b[6~", -81},
        {"Shift-Tab", "\x1b[Z", -15},
        {"Ctrl-PgUp", "\x1b[5;5~", -132},
        {"Ctrl-PgDn", "\x1b[6;5~", -118},
        {"Ctrl-PgUp, rxvt", "\x1b[5^", -132},
        {"Ctrl-PgDn, rxvt", "\x1b[6^", -118},
        {"Ctrl-Home", "\x1b[1;5H", -119},
        {"Ctrl-Left", "\x1b[1;5D", -115},
        {"Shift-Up is Up", "\x1b[1;2A", -72},
        {"F1, application mode", "\x1bOP", -59},
        {"F1, Linux console", "\x1b[[A", -59},
        {"F5", "\x1b[15~", -63},
        {"F10", "\x1b[21~", -68},
        {"F12", "\x1b[24~", -134},
        {"Ctrl-F1", "\x1b[1;5P", -94},
        {"keypad Enter", "\x1bOM", 13},
        {"keypad 7", "\x1bOw", '7'},
        {"unknown tilde key", "\x1b[99~", KEY_UNKNOWN},
        {"unknown final", "\x1b[5u", KEY_UNKNOWN},
        {"private parameters", "\x1b[?1;2c", KEY_UNKNOWN},
        {"Alt with a key", "\x1bx", KEY_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each sequence is swallowed whole: the key after it decodes as itself.
        EXPECT_EQ(keys_of({c.bytes + "z"}), (std::vector<int>{c.key, 'z'}));
    }
}

TEST(DecodeKey, LoneEscIsToldByThePause) {
    EXPECT_EQ(keys_of({"\x1b", "[A"}), (std::vector<int>{27, '[', 'A'}));
    EXPECT_EQ(keys_of({"\x1b"}), (std::vector<int>{27}));
    EXPECT_EQ(keys_of({"\x1b\x1b[A"}), (std::vector<int>{27, -72}));
    // A sequence cut short by a pause is swallowed, never taken for Esc.
    EXPECT_EQ(keys_of({"\x1b[5;", "x"}), (std::vector<int>{KEY_UNKNOWN, 'x'}));
}

TEST(ReadKey, EndOfInputIsEsc) {
    terminal_use_fake(nullptr, {"a"});
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 27);
    EXPECT_EQ(wait_key(), 27);
    terminal_end_fake();
}

TEST(ReadKey, LineFeedFromAScriptIsEnter) {
    EXPECT_EQ(keys_of({"a\n"}), (std::vector<int>{'a', 13}));
}

}  // namespace
