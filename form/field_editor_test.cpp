/*
 * Drives edit_fields from scripted key bytes through a real Screen on a FakeTerminal, then checks
 * the returned value, the text buffers, the cursor and the beeps. The helper edit builds a form of
 * three fields for the simple cases; tests that need scrolling, two calls or the raw output set up
 * their own. Scripts normally close with a carriage return, since Enter hands back the current
 * field's index without moving the cursor. The last tests call the small helper functions
 * directly.
 */
#include "form/field_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "form/fake_terminal.h"
#include "form/keys.h"

namespace {

// The bytes a terminal sends for these keys, so the tests also go through the Screen's decoding of
// escape sequences.
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kLeft = "\x1b[D", kRight = "\x1b[C",
                  kUp = "\x1b[A", kDown = "\x1b[B", kPgUp = "\x1b[5~", kPgDn = "\x1b[6~",
                  kIns = "\x1b[2~", kDel = "\x1b[3~", kShiftTab = "\x1b[Z", kCtrlPgUp = "\x1b[5;5~",
                  kCtrlPgDn = "\x1b[6;5~", kF1 = "\x1bOP", kBackspace = "\x7f";

// Three fields of five cells at rows 2, 4 and 6, column 10.
struct Editing {
    int result;
    std::vector<std::string> texts;
    int row, column;
    int beeps;
};

// The loop below takes three texts, so a caller must pass at least that many. The width of 80 is
// more than the texts of five need, so nothing scrolls here.
Editing edit(const std::string& keys, std::vector<std::string> texts = {"abcde", "fghij", "klmno"},
             const char* field_template = "rrrrr") {
    std::string output;
    FakeTerminal terminal(&output, {keys});
    Screen screen(terminal);
    std::vector<std::vector<char>> storage;
    for (const auto& t : texts)
        storage.emplace_back(t.begin(), t.end()), storage.back().push_back(0);
    // The items are built only after the texts have their terminators, because push_back can move
    // a buffer and leave an earlier pointer dangling.
    std::vector<ScreenItem> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(
            {static_cast<int16_t>(2 + 2 * i), 10, 0x07, storage[i].data(), field_template, 80});
    }
    int result = edit_fields(screen, items.data(), 3);
    // Beeps are counted as BEL bytes in everything the screen wrote.
    Editing e{result,
              {},
              screen.cursor_row(),
              screen.cursor_column(),
              static_cast<int>(std::count(output.begin(), output.end(), '\a'))};
    for (auto& s : storage) e.texts.emplace_back(s.data());
    return e;
}

TEST(EditFields, EditingKeys) {
    struct Case {
        const char* name;
        std::string keys;
        std::string first_text;
        int column;  // the cursor's, before the final Enter
        int beeps;
    };
    // Columns are 10 plus the position. After End the position is 4, so 1, 2 and 3 land on the
    // same cell, only the 3 remains, and the column is 14. In "insert then overwrite", X makes
    // "Xabcd", then Y replaces the a. The last two cases expect one beep for a whole UTF-8
    // character, not one for each of its bytes.
    const Case cases[] = {
        {"overwrite moves on", "XY", "XYcde", 12, 0},
        {"typing on the last cell overwrites it", kEnd + "123", "abcd3", 14, 0},
        {"Backspace at 0 deletes the first", kBackspace, "bcde ", 10, 0},
        {"Backspace deletes before the cursor", kRight + kRight + kBackspace, "acde ", 11, 0},
        {"Del keeps the position", kRight + kDel, "acde ", 11, 0},
        {"Del on the last cell", kEnd + kDel, "abcd ", 14, 0},
        {"Home and Left stop at 0", kRight + kHome + kLeft + "Z", "Zbcde", 11, 0},
        {"Right stops at the last cell", kRight + kRight + kRight + kRight + kRight + "Z", "abcdZ",
         14, 0},
        {"insert pushes the last out", kIns + "XY", "XYabc", 12, 0},
        {"insert then overwrite", kIns + "X" + kIns + "Y", "XYbcd", 12, 0},
        {"F1 beeps and goes to the first cell", kRight + kRight + kF1, "abcde", 10, 1},
        {"Ctrl-A beeps", kRight + "\x01", "abcde", 10, 1},
        {"a byte above 126 beeps", kRight + "\xe9", "abcde", 10, 1},
        {"Ctrl-Z is a key that beeps", kRight + "\x1a", "abcde", 10, 1},
        {"Ctrl-\\ is a key that beeps", kRight + "\x1c", "abcde", 10, 1},
        {"a UTF-8 character beeps once", kRight + "\xc3\xa9", "abcde", 10, 1},
        {"a pasted euro sign and e acute, two tones", "\xe2\x82\xac\xc3\xa9", "abcde", 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing e = edit(c.keys + "\r");
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.texts[0], c.first_text);
        // Typing past the last cell must not spill into the next field.
        EXPECT_EQ(e.texts[1], "fghij");
        EXPECT_EQ(e.row, 2);
        EXPECT_EQ(e.column, c.column);
        EXPECT_EQ(e.beeps, c.beeps);
    }
}

TEST(EditFields, MovesBetweenFields) {
    struct Case {
        const char* name;
        std::string keys;
        int field;
    };
    // Three Tabs go 0, 1, 2 and back to 0, while a single Up or Shift-Tab from 0 wraps to 2. F1
    // follows a Tab here, to show that a refused key stays in field 1 and does not return to field
    // 0.
    const Case cases[] = {
        {"Tab", "\t", 1},
        {"Tab on the last goes to the first", "\t\t\t", 0},
        {"Down and PgDn", kDown + kPgDn, 2},
        {"Shift-Tab on the first goes to the last", kShiftTab, 2},
        {"Up", kUp, 2},
        {"PgUp", kPgUp, 2},
        {"Ctrl-PgDn", kCtrlPgDn, 2},
        {"Ctrl-PgUp", "\t" + kCtrlPgUp, 0},
        {"other keys stay", "\t" + kF1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing e = edit(c.keys + "\r");
        EXPECT_EQ(e.result, c.field) << "Enter gives the current field";
        EXPECT_EQ(e.row, 2 + 2 * c.field);
        EXPECT_EQ(e.column, 10) << "a field is entered at its first cell";
    }
    // The position 2 reached in the first field must not carry over: Q replaces the f at position
    // 0 of the second.
    Editing e = edit(kRight + kRight + "\t" + "Q\r");
    EXPECT_EQ(e.texts, (std::vector<std::string>{"abcde", "Qghij", "klmno"}));
}

TEST(EditFields, InsertModeCarriesOverFields) {
    // Ins is pressed in the first field and X typed in the second, where it pushes out the j.
    Editing e = edit(kIns + "\tX\r");
    EXPECT_EQ(e.texts[1], "Xfghi");
}

TEST(EditFields, EscAndTheTextsKept) {
    Editing e = edit("zz\x1b");
    EXPECT_EQ(e.result, 27);
    // Esc does not restore the old text; a caller that wants it back has to keep a copy.
    EXPECT_EQ(e.texts[0], "zzcde");
    // With no bytes left, a wait without a time limit gets KEY_INPUT_END from the fake terminal.
    e = edit("");
    EXPECT_EQ(e.result, 27) << "the end of the keys ends like Esc";
}

TEST(EditFields, SecondCallStartsOverInOverwriteMode) {
    std::string output;
    char text[] = "abcde";
    char other[] = "fghij";
    ScreenItem items[] = {{2, 10, 0x07, text, "rrrrr", 80}, {4, 10, 0x07, other, "rrrrr", 80}};
    // Both calls read from this one script: the first stops at the first carriage return, and Y is
    // left for the second.
    FakeTerminal terminal(&output, {kIns + "\tX\r" + "Y\r"});
    Screen screen(terminal);
    EXPECT_EQ(edit_fields(screen, items, 2), 1);
    EXPECT_EQ(edit_fields(screen, items, 2), 0);
    EXPECT_STREQ(other, "Xfghi");
    // Had insert mode survived the first call, the text would be "Yabcd".
    EXPECT_STREQ(text, "Ybcde") << "overwrite mode again";
}

TEST(EditFields, CursorShowsOverwriteFromTheStart) {
    std::string output;
    char text[] = "abcde";
    ScreenItem items[] = {{2, 10, 0x07, text, "rrrrr", 80}};
    FakeTerminal terminal(&output, {kIns + kIns + "\r"});
    Screen screen(terminal);
    edit_fields(screen, items, 1);
    size_t overwrite = output.find("\x1b[4 q");
    ASSERT_NE(overwrite, std::string::npos);
    // Each search starts where the one before it matched, so the shapes must come in this order:
    // overwrite, insert, overwrite.
    size_t insert = output.find("\x1b[2 q", overwrite);
    ASSERT_NE(insert, std::string::npos) << "the first Ins changes the shape";
    EXPECT_NE(output.find("\x1b[4 q", insert), std::string::npos) << "and the second";
}

TEST(EditFields, TemplatesDecide) {
    struct Case {
        const char* field_template;
        std::string keys;
        std::string text;
        int beeps;
    };
    // A refused character beeps and leaves the cell alone: the space after "-+9" is no match for
    // d, so "de" remains. With the template "rr", End may still go to the fifth cell without a
    // beep, since moves ignore the template, but z at position 2 is refused. The letter x is no
    // known template letter and refuses everything.
    const Case cases[] = {
        {"uuuuu", "a1 ", "A1 de", 0},  {"lllll", "AB", "abcde", 0},
        {"ddddd", "-+9 ", "-+9de", 1}, {"aaaaa", "x1", "xbcde", 1},
        {"ccccc", "1.", "1bcde", 1},   {"ppppp", "~", "~bcde", 0},
        {"rr", kEnd + "", "abcde", 0}, {"rr", kRight + kRight + "z", "abcde", 1},
        {"xxxxx", "a", "abcde", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field_template) + " " + c.keys);
        Editing e = edit(c.keys + "\r", {"abcde", "fghij", "klmno"}, c.field_template);
        EXPECT_EQ(e.texts[0], c.text);
        EXPECT_EQ(e.beeps, c.beeps);
    }
}

// A field of twelve characters shown in four cells at row 3, column 20.
TEST(EditFields, ALongTextScrollsUnderTheCursor) {
    struct Case {
        const char* name;
        std::string keys;
        std::string text;
        std::string shown;  // the four cells, before the final Enter
        int column;         // the cursor's
    };
    // The column is 20 + position - first. End goes to position 8, so first becomes 5, "fgh " is
    // shown and the column is 23. Two Lefts reach 6, still in view, giving 21; two more reach 4,
    // so first drops to 4 and the column is 20. Of the fifteen digits, twelve fill the text and
    // the last three overwrite position 11, leaving a final 5.
    const Case cases[] = {
        {"at the start", "", "abcdefgh    ", "abcd", 20},
        {"Right to the last cell shown", kRight + kRight + kRight, "abcdefgh    ", "abcd", 23},
        {"Right past it scrolls by one", kRight + kRight + kRight + kRight, "abcdefgh    ", "bcde",
         23},
        {"End goes after the whole text", kEnd, "abcdefgh    ", "fgh ", 23},
        {"typing at the end goes on", kEnd + "XY", "abcdefghXY  ", "hXY ", 23},
        {"Left back into the shown part does not scroll", kEnd + kLeft + kLeft, "abcdefgh    ",
         "fgh ", 21},
        {"Left past it scrolls back", kEnd + kLeft + kLeft + kLeft + kLeft, "abcdefgh    ", "efgh",
         20},
        {"Home goes to the start of the whole text", kEnd + kHome, "abcdefgh    ", "abcd", 20},
        {"typing to the last cell of the text", "123456789012345", "123456789015", "9015", 23},
        {"Backspace at the end", kEnd + kBackspace + kBackspace, "abcdef      ", "f   ", 21},
        {"insert scrolls too", kIns + "XYZW", "XYZWabcdefgh", "YZWa", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        char text[] = "abcdefgh    ";
        ScreenItem items[] = {{3, 20, 0x07, text, "rrrrrrrrrrrr", 4}};
        FakeTerminal terminal(&output, {c.keys + "\r"});
        Screen screen(terminal);
        std::string shown;
        // Runs before each wait for a key and starts afresh, so what remains at the end is the
        // screen just before the final Enter was read.
        terminal.before_key_wait = [&] {
            shown.clear();
            for (int x = 20; x < 24; ++x) {
                shown +=
                    static_cast<char>(screen.display_cells()[3 * SCREEN_COLUMNS + x].character);
            }
        };
        EXPECT_EQ(edit_fields(screen, items, 1), 0);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(screen.cursor_row(), 3);
        EXPECT_EQ(screen.cursor_column(), c.column);
        // Column 24 is the first one after the four cells 20 to 23; the text is longer, so drawing
        // without the limit would put a letter here.
        EXPECT_EQ(screen.display_cells()[3 * SCREEN_COLUMNS + 24].character, ' ')
            << "nothing drawn past the field's cells";
    }
}

TEST(EditFields, ALongFieldShowsItsStartWhenLeft) {
    std::string output;
    char text[] = "abcdefgh    ";
    char other[] = "xyz";
    ScreenItem items[] = {{3, 20, 0x07, text, "rrrrrrrrrrrr", 4}, {5, 20, 0x07, other, "rrr", 80}};
    // End scrolls the first field to "fgh ", so the Tab has something to undo.
    FakeTerminal terminal(&output, {kEnd + "\t\r"});
    Screen screen(terminal);
    EXPECT_EQ(edit_fields(screen, items, 2), 1);
    std::string shown;
    for (int x = 20; x < 24; ++x) {
        shown += static_cast<char>(screen.display_cells()[3 * SCREEN_COLUMNS + x].character);
    }
    EXPECT_EQ(shown, "abcd");
    // The attribute is the item's own again, not EDIT_ATTRIBUTE, which would mark two fields as
    // being edited.
    EXPECT_EQ(screen.display_cells()[3 * SCREEN_COLUMNS + 20].attribute, 0x07);
}

TEST(FilterKey, Letters) {
    EXPECT_EQ(filter_key('a', 0, "u"), 'A');
    EXPECT_EQ(filter_key('A', 0, "l"), 'a');
    // The template d takes digits and signs but no blank, so a typed space cannot clear a cell
    // there.
    EXPECT_EQ(filter_key(' ', 0, "d"), 0);
    EXPECT_EQ(filter_key('x', 1, "r"), 0) << "past the template";
    EXPECT_EQ(filter_key(200, 0, "r"), 0);
    EXPECT_EQ(filter_key(200, 0, "p"), 0);
    // A negative key code must not be cut down to a character, even under r, the widest template
    // letter.
    EXPECT_EQ(filter_key(-71, 0, "r"), 0);
}

TEST(WrapIndex, BothWays) {
    EXPECT_EQ(wrap_index(0, -1, 3), 2);
    EXPECT_EQ(wrap_index(2, 1, 3), 0);
    EXPECT_EQ(wrap_index(1, 1, 3), 2);
    // With a single field, a step leads back to the same one.
    EXPECT_EQ(wrap_index(0, 1, 1), 0);
}

TEST(IsEditingKey, Keys) {
    // Apart from 32 and 97 these are the codes of the seven named keys, written as plain numbers
    // so that a changed constant fails here.
    for (int key : {32, 97, 126, 8, -71, -79, -75, -77, -83, -82}) EXPECT_TRUE(is_editing_key(key));
    // 31 and 127 lie just outside the typed range; 9, 13 and 27 are Tab, Enter and Esc, which
    // edit_fields handles in its second switch.
    for (int key : {31, 127, 9, 13, 27, -72, -80, -59, 200}) EXPECT_FALSE(is_editing_key(key));
}

}  // namespace
