/*
 * Drives the screen layer against a fake terminal and checks both ends of it: the character and
 * attribute cells held in display memory, and the bytes sent to the terminal, gathered in one
 * string. The fixture builds a fresh 25 by 80 pair for a test, and a test that needs other keys or
 * another size builds its own. Output piles up across calls, so a test empties it before the step
 * whose bytes it wants to judge. Rows and columns passed to the screen count from 0, while those
 * in escape sequences count from 1.
 */
#include "form/screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "form/fake_terminal.h"

namespace {

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { use_terminal({}); }

    // A new terminal with the keys and of the size, and a new screen on it.
    void use_terminal(std::vector<std::string> keys, int rows = 25, int columns = 80) {
        // The old screen was built on a reference to the old terminal, so it goes first; replacing
        // the terminal before it would leave that reference dangling. The output string is not
        // emptied here.
        screen.reset();
        terminal = std::make_unique<FakeTerminal>(&output, std::move(keys), rows, columns);
        screen = std::make_unique<Screen>(*terminal);
    }

    // The characters of a row as they stand in display memory.
    std::string row_text(int row, int from = 0, int to = SCREEN_COLUMNS) {
        // Row and column become one index into display memory with no bounds check, so the caller
        // must stay within it.
        std::string text;
        for (int x = from; x < to; ++x) {
            text += static_cast<char>(screen->display_cells()[row * SCREEN_COLUMNS + x].character);
        }
        return text;
    }
    unsigned attribute_at(int row, int column) {
        return screen->display_cells()[row * SCREEN_COLUMNS + column].attribute;
    }

    // Declared first so that it is destroyed last: the terminal holds a pointer to it, and the
    // screen a reference to the terminal.
    std::string output;
    std::unique_ptr<FakeTerminal> terminal;
    std::unique_ptr<Screen> screen;
};

TEST_F(ScreenTest, DrawTextWritesCellsAndNoMore) {
    std::string text51(51, 'n');
    // The row is filled beforehand so that cells the shorter text must leave alone can be told
    // from blanks.
    screen->draw_text(3, 0, 0x07, std::string(80, '#').c_str(), 80);
    EXPECT_EQ(screen->draw_text(3, 0, 0x70, text51.c_str(), 80), 51);
    EXPECT_EQ(row_text(3), text51 + std::string(29, '#')) << "the cells after it keep theirs";
    EXPECT_EQ(attribute_at(3, 50), 0x70u);
    EXPECT_EQ(attribute_at(3, 51), 0x07u);

    // A null text draws blanks for the full count: 5 cells from column 2 end at column 6, and
    // column 7 keeps its attribute.
    EXPECT_EQ(screen->draw_text(5, 2, 0x70, nullptr, 5), 5);
    EXPECT_EQ(row_text(5, 0, 8), "        ");
    EXPECT_EQ(attribute_at(5, 6), 0x70u);
    EXPECT_EQ(attribute_at(5, 7), 0x07u);

    // One call draws at most a row's worth of cells, so a count of 100 with 120 characters gives
    // 80.
    EXPECT_EQ(screen->draw_text(6, 0, 0x07, std::string(120, 'w').c_str(), 100), 80);
    // Unlike null, an empty text draws nothing, and the attribute checked next is still the
    // earlier one.
    EXPECT_EQ(screen->draw_text(6, 0, 0x70, "", 80), 0);
    EXPECT_EQ(attribute_at(6, 0), 0x07u);
    EXPECT_EQ(screen->draw_text(6, 0, 0x70, "abc", 0), 0);
    EXPECT_EQ(screen->draw_text(6, 0, 0x70, "abc", -4), 0);
}

TEST_F(ScreenTest, RunsWrapIntoTheNextRowAndPastTheLast) {
    screen->draw_text(2, 75, 0x07, "0123456789", 80);
    EXPECT_EQ(row_text(2, 75, 80), "01234");
    EXPECT_EQ(row_text(3, 0, 5), "56789");

    std::string text90 = std::string(70, 'v') + std::string(20, 'h');
    // The run starts at cell 24 * 80 + 10 = 1930, so 70 characters reach cell 1999 and the next
    // lands on cell 2000, the first past row 24.
    EXPECT_EQ(screen->draw_text(24, 10, 0x70, text90.c_str(), 80), 80);
    EXPECT_EQ(row_text(24, 10, 80), text90.substr(0, 70)) << "only 70 fit on row 24";
    // The rest lies in memory beyond the screen, and the terminal never shows it.
    EXPECT_EQ(screen->display_cells()[25 * SCREEN_COLUMNS].character, text90[70]);
    EXPECT_EQ(output.find(text90.substr(70)), std::string::npos);
}

TEST_F(ScreenTest, ClearBeforeTheModeIsRead) {
    screen->draw_text(0, 0, 0x70, "xyz", 80);
    // A blank state stands for a screen that knows nothing of its mode yet; clearing must still
    // cover 25 rows of 80.
    screen->state() = ScreenState{};
    screen->clear_screen();
    for (int y = 0; y < 25; ++y) {
        EXPECT_EQ(row_text(y), std::string(80, ' '));
        EXPECT_EQ(attribute_at(y, 79), 7u);
    }
}

TEST_F(ScreenTest, OnlyChangedCellsAreSent) {
    screen->clear_screen();
    screen->draw_text(4, 10, 0x07, "hello", 80);
    output.clear();
    screen->draw_text(4, 10, 0x07, "help!", 80);
    // Position of the first changed cell (row 5, column 14 counted from 1), then the cells.
    EXPECT_NE(output.find("\x1b[5;14H"), std::string::npos) << output;
    EXPECT_NE(output.find("p!"), std::string::npos);
    EXPECT_EQ(output.find("hel"), std::string::npos);
    output.clear();
    screen->draw_text(4, 10, 0x07, "help!", 80);
    EXPECT_EQ(output, "") << "nothing changed, nothing sent";
}

TEST_F(ScreenTest, AttributesAndCharacters) {
    screen->clear_screen();
    output.clear();
    screen->draw_text(0, 0, 0x70, "R", 80);
    EXPECT_NE(output.find("\x1b[0;7mR"), std::string::npos) << "black on grey is reverse video";
    screen->draw_text(1, 0, 0x01, "B", 80);
    EXPECT_NE(output.find("\x1b[0;34mB"), std::string::npos)
        << "blue on the terminal's own background";
    // The high digit 1 is a blue background (44). The low digit E is 8 + 6: the 8 adds bold (1),
    // and 6, red with green, is 3 in the terminal's colour order (33).
    screen->draw_text(1, 1, 0x1E, "Y", 80);
    EXPECT_NE(output.find("\x1b[0;33;44;1mY"), std::string::npos) << "bright yellow on blue";
    screen->draw_text(2, 0, 0x70, "g", 80);
    // Same character, other attribute: the attribute alone must make the cell count as changed.
    screen->draw_text(2, 0, 0x07, "g", 80);
    EXPECT_NE(output.find("\x1b[0mg"), std::string::npos) << "grey on black is the default";
    screen->draw_text(3, 0, 0x07, "\xC4\xCD", 80);
    EXPECT_NE(output.find("\u2500\u2550"), std::string::npos);

    terminal->set_utf8(false);
    // The two line characters swap places so that both cells differ from what is shown; the same
    // text again would send nothing.
    screen->draw_text(3, 0, 0x07, "\xCD\xC4", 80);
    EXPECT_NE(output.find("=-"), std::string::npos) << "without UTF-8";
}

TEST_F(ScreenTest, SmallTerminalShowsWhatFits) {
    use_terminal({}, 10, 40);
    screen->clear_screen();
    // Columns 35 to 39 are the last five of 40, so the text is cut after "abcde".
    screen->draw_text(2, 35, 0x07, "abcdefghij", 80);
    screen->draw_text(12, 0, 0x07, "hidden", 80);
    EXPECT_NE(output.find("abcde"), std::string::npos);
    EXPECT_EQ(output.find("abcdef"), std::string::npos);
    EXPECT_EQ(output.find("hidden"), std::string::npos);
    screen->set_cursor(12, 50);
    EXPECT_EQ(output.substr(output.size() - 8), "\x1b[10;40H") << "the cursor stays in sight";
}

TEST_F(ScreenTest, ShortWindowShowsTheBottomRowOnItsLast) {
    for (int rows : {24, 17}) {
        SCOPED_TRACE(rows);
        use_terminal({}, rows, 80);
        screen->clear_screen();
        // Puts text on the last row the window can show (23 or 16), the one the bottom row will
        // cover.
        screen->draw_text(static_cast<int16_t>(rows - 1), 0, 0x07, "above", 80);
        output.clear();
        screen->draw_text(24, 10, 0x70, "Can't create x", 80);
        std::string last_row = "\x1b[" + std::to_string(rows) + ";";
        EXPECT_NE(output.find(last_row + "11H\x1b[0;7mCan't create x"), std::string::npos)
            << output;
        EXPECT_NE(output.find(last_row + "1H\x1b[0m     "), std::string::npos)
            << "the message row stands in for the row above it";
        output.clear();
        // 70 blanks from column 10 reach column 79 and so wipe the whole message.
        screen->draw_text(24, 10, 0x07, std::string(70, ' ').c_str(), 80);
        EXPECT_NE(output.find(last_row + "1H\x1b[0mabove"), std::string::npos)
            << "a blank bottom row gives the last row back";
    }
    use_terminal({}, 30, 100);
    screen->clear_screen();
    output.clear();
    screen->draw_text(24, 10, 0x70, "msg", 80);
    EXPECT_NE(output.find("\x1b[25;11H"), std::string::npos) << "a tall window has row 24";
}

TEST_F(ScreenTest, WindowTooSmallSaysSoUntilAResize) {
    use_terminal({"ab"}, 15, 60);
    terminal->set_interactive(true);
    screen->clear_screen();
    screen->draw_text(8, 29, 0x70, "name", 80);
    screen->set_cursor(8, 31);
    output.clear();
    int key_waits = 0;
    // The first key comes while the window is too small; before the second the window grows.
    terminal->before_key_wait = [&] {
        // Growing only at the second wait makes the first key, 'a', arrive while the note is up;
        // it is answered with a beep and dropped.
        if (++key_waits == 2) terminal->resize(24, 80);
    };
    int16_t key = screen->read_key();
    EXPECT_EQ(key, 'b') << "the key typed to the note is not taken";
    size_t note = output.find("\x1b[2J\x1b[H" + std::string(TOO_SMALL_TEXT));
    size_t beep = output.find('\a');
    size_t redraw = output.find("name");
    // A search that fails gives the greatest size_t, which would pass as "later" in the order
    // checks below, so these stop the test first.
    ASSERT_NE(note, std::string::npos) << output;
    ASSERT_NE(beep, std::string::npos);
    ASSERT_NE(redraw, std::string::npos);
    EXPECT_LT(note, beep);
    EXPECT_LT(beep, redraw);
    EXPECT_EQ(output.substr(output.size() - 7), "\x1b[9;32H") << "the cursor where it was";
}

TEST_F(ScreenTest, RedrawGivesTheCursorItsShapeAgain) {
    use_terminal({"x"});
    screen->clear_screen();
    screen->set_cursor_shape(3);
    output.clear();
    // A return from a stop: the terminal had its own shape back.
    terminal->resize(25, 80);
    EXPECT_EQ(screen->read_key(), 'x');
    EXPECT_NE(output.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(output.find("\x1b[2 q"), std::string::npos) << output;
}

TEST_F(ScreenTest, CursorAndItsShape) {
    screen->set_cursor(8, 29);
    EXPECT_EQ(screen->cursor_row(), 8);
    EXPECT_EQ(screen->cursor_column(), 29);
    EXPECT_NE(output.find("\x1b[9;30H"), std::string::npos);
    output.clear();
    screen->set_cursor_shape(3);
    EXPECT_NE(output.find("\x1b[2 q"), std::string::npos) << "insert: a block";
    screen->set_cursor_shape(5);
    EXPECT_NE(output.find("\x1b[4 q"), std::string::npos) << "overwrite: an underline";
}

TEST_F(ScreenTest, ErrorToneIsTheBell) {
    screen->error_beep();
    // Comparing the whole output also shows that setting up the screen sends nothing by itself.
    EXPECT_EQ(output, "\a");
}

TEST_F(ScreenTest, ItemsDrawWithTheirOwnOrAGivenAttribute) {
    char text[] = "field";
    // The last number limits the cells drawn: 3 cuts "field" to "fie", and the cell after it stays
    // blank.
    ScreenItem items[] = {{1, 2, 0x07, text, nullptr, 80}, {2, 3, 0x01, text, nullptr, 3}};
    screen->draw_items(items, 2);
    EXPECT_EQ(row_text(1, 2, 7), "field");
    EXPECT_EQ(row_text(2, 3, 7), "fie ");
    EXPECT_EQ(attribute_at(2, 3), 0x01u);
    // The attribute passed here wins over the item's own 0x07.
    screen->draw_item(items[0], 0x70);
    EXPECT_EQ(attribute_at(1, 2), 0x70u);
}

}  // namespace
