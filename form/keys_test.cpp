/*
 * Feeds scripted terminal bytes to a KeyReader through a FakeTerminal and compares the resulting
 * key codes with expected ones. Most checks go through a helper that drains the whole input, so a
 * leftover or lost byte shows up as a wrong list. Where a test needs the wait that was used or a
 * particular terminal mode, it builds the terminal and reader itself. The ESCDELAY tests change
 * the process environment and rely on a scoped guard to put it back, and the last tests check keys
 * at the end of input and line feeds.
 */
#include "form/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "form/fake_terminal.h"
#include "form/screen.h"

namespace {

// Decodes every key of the chunks (a pause between two chunks) until the input ends.
std::vector<int> keys_of(std::vector<std::string> chunks) {
    FakeTerminal terminal(nullptr, std::move(chunks));
    KeyReader reader(terminal);
    std::vector<int> keys;
    // The end marker is tested before the push, so it never appears in the result; a decoder that
    // failed to report the end would loop here forever.
    for (int16_t key; (key = reader.decode_key()) != KEY_NONE_LEFT;) keys.push_back(key);
    return keys;
}

TEST(DecodeKey, Sequences) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the Ctrl-@ case holds a zero byte that
        // would end a C string.
        std::string bytes;
        int key;
    };
    // The overflow rows pick numbers that would hit a real key if they wrapped: 4294967297 is 2^32
    // + 1, which wraps to 1 (Home), and 4294967301 wraps to modifier 5 (Ctrl).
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
        {"a parameter past any int", "\x1b[99999999999~", KEY_UNKNOWN},
        {"a parameter that wraps to Home", "\x1b[4294967297~", KEY_UNKNOWN},
        {"the largest int is no key", "\x1b[2147483647~", KEY_UNKNOWN},
        {"one more than the largest int", "\x1b[2147483648~", KEY_UNKNOWN},
        {"a modifier past any int", "\x1b[5;4294967301~", KEY_UNKNOWN},
        {"a cursor key past any int", "\x1b[1;99999999999A", KEY_UNKNOWN},
        {"leading zeros are still Home", "\x1b[0000000000001~", -71},
        {"e acute, UTF-8", "\xc3\xa9", 130},
        {"capital E acute, UTF-8", "\xc3\x89", 144},
        {"pound sign, UTF-8", "\xc2\xa3", 156},
        {"euro sign, not in code page 437", "\xe2\x82\xac", KEY_UNKNOWN},
        {"an emoji, four bytes", "\xf0\x9f\x98\x80", KEY_UNKNOWN},
        {"a smiley of code page 437 is no control key", "\xe2\x98\xba", KEY_UNKNOWN},
        {"a first byte cut short", "\xe2\x82", KEY_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each sequence is swallowed whole: the key after it decodes as itself.
        EXPECT_EQ(keys_of({c.bytes + "z"}), (std::vector<int>{c.key, 'z'}));
    }
}

TEST(DecodeKey, LoneEscIsToldByThePause) {
    // The pause falls right after Esc, so the later bytes are ordinary characters and not Up.
    EXPECT_EQ(keys_of({"\x1b", "[A"}), (std::vector<int>{27, '[', 'A'}));
    // The end of input after Esc counts like a pause.
    EXPECT_EQ(keys_of({"\x1b"}), (std::vector<int>{27}));
    // The second Esc is pushed back and then starts its own sequence, so Up survives.
    EXPECT_EQ(keys_of({"\x1b\x1b[A"}), (std::vector<int>{27, -72}));
    // A sequence cut short by a pause is swallowed, never taken for Esc.
    EXPECT_EQ(keys_of({"\x1b[5;", "x"}), (std::vector<int>{KEY_UNKNOWN, 'x'}));
}

TEST(DecodeKey, Utf8CharactersAreOneKeyEach) {
    EXPECT_EQ(keys_of({"\xc3\xa9\xe2\x82\xac\xc3\xa9"}), (std::vector<int>{130, KEY_UNKNOWN, 130}));
    // A byte that does not go on a character is a key of its own.
    EXPECT_EQ(keys_of({"\xc3"
                       "a"}),
              (std::vector<int>{0xc3, 'a'}));
    // 0xa9 is below 0xC2, so it cannot start a character and is returned without a look at the
    // next byte.
    EXPECT_EQ(keys_of({"\xa9"
                       "a"}),
              (std::vector<int>{0xa9, 'a'}));
    // Without UTF-8 every byte is a character of its own.
    FakeTerminal terminal(nullptr, {"\xc3\xa9"}, 25, 80, false);
    KeyReader reader(terminal);
    EXPECT_EQ(reader.decode_key(), 0xc3);
    EXPECT_EQ(reader.decode_key(), 0xa9);
}

// Sets ESCDELAY for one case and gives the previous value back afterwards.
class EscDelay {
  public:
    explicit EscDelay(const char* value) {
        const char* old = getenv("ESCDELAY");
        // Copied before the environment changes, since setenv may invalidate the pointer from
        // getenv.
        if (old != nullptr) saved_ = old, had_ = true;
        // Null removes the variable, while an empty string sets it to nothing; the cases below
        // need both.
        if (value != nullptr) {
            setenv("ESCDELAY", value, 1);
        } else {
            unsetenv("ESCDELAY");
        }
    }
    ~EscDelay() {
        if (had_) {
            setenv("ESCDELAY", saved_.c_str(), 1);
        } else {
            unsetenv("ESCDELAY");
        }
    }

  private:
    std::string saved_;
    // Tells a variable that was unset from one that was set but empty.
    bool had_ = false;
};

TEST(DecodeKey, EscWaitsEscdelayMilliseconds) {
    struct Case {
        const char* name;
        const char* value;
        int wait_ms;
    };
    const Case cases[] = {
        {"unset", nullptr, 250},
        {"set", "1000", 1000},
        {"zero", "0", 0},
        {"empty", "", 250},
        {"not a number", "x", 250},
        {"negative", "-5", 250},
        {"trailing text", "9z", 250},
        {"huge", "99999999999999", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the old value is back before the next case.
        EscDelay delay(c.value);
        // Esc, a pause, then the rest: the decoder waited so long for it.
        FakeTerminal terminal(nullptr, {"\x1b", "[B"});
        KeyReader reader(terminal);
        EXPECT_EQ(reader.decode_key(), KEY_ESC);
        // The wait for the first byte is -1, so this value comes from the read after Esc.
        EXPECT_EQ(terminal.last_wait_ms(), c.wait_ms);
    }
    EscDelay delay("400");
    // Joined, the chunks would be Ctrl-PgUp; the pause makes the reader give up at the semicolon.
    FakeTerminal terminal(nullptr, {"\x1b[5;", "5~"});
    KeyReader reader(terminal);
    EXPECT_EQ(reader.decode_key(), KEY_UNKNOWN);
    EXPECT_EQ(terminal.last_wait_ms(), 400) << "every byte of a sequence waits as long";
}

TEST(ReadKey, EndOfInputIsEsc) {
    FakeTerminal terminal(nullptr, {"a"});
    Screen screen(terminal);
    EXPECT_EQ(screen.read_key(), 'a');
    // The reader's end code becomes Esc in read_key, and asking again gives the same; 27 is
    // outside 32 to 126, so wait_key echoes nothing.
    EXPECT_EQ(screen.read_key(), 27);
    EXPECT_EQ(screen.wait_key(), 27);
}

// A line feed (10) becomes 13 only when the terminal's keys are not interactive.
TEST(ReadKey, LineFeedFromAScriptIsEnter) {
    EXPECT_EQ(keys_of({"a\n"}), (std::vector<int>{'a', 13}));
}

}  // namespace
