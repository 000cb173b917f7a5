#pragma once

#include <cstdint>

#include "form/keys.h"
#include "form/terminal.h"

// One piece of text on a form. For an input field, text is its contents, edited in place, and
// field_template holds one template letter per position.
struct ScreenItem {
    int16_t row;
    int16_t column;
    uint16_t attribute;  // low byte used
    char* text;
    const char* field_template;
    // The most cells drawn; above 80 counts as 80. An input field with a text longer than
    // this scrolls sideways in its cells (form/field_editor.h).
    int16_t width;
};

// What the layer knows of the display.
struct ScreenState {
    int16_t columns = 80;
    int16_t rows = 25;
    uint8_t clear_attribute = 7;
};

// A cell of the emulated text display: a character and its attribute.
struct ScreenCell {
    unsigned char character;
    unsigned char attribute;
};
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
// The display memory: the 80 x 25 cells shown, and more beyond them that are not.
inline constexpr int DISPLAY_CELLS = 16384;

// The fewest rows of a window that shows the form, and what a smaller window shows instead.
inline constexpr int FORM_MIN_ROWS = 17;
inline constexpr const char* TOO_SMALL_TEXT =
    "The form needs a window of at least 80 columns and 17 rows.";

// An emulated PC text display, its cursor, keyboard and speaker on a terminal. The display
// memory is kept here; the terminal is sent only the cells that changed since it was last
// drawn. One screen for a form session: a new one knows nothing of what the terminal shows.
class Screen {
  public:
    explicit Screen(Terminal& terminal);
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    Terminal& terminal() { return terminal_; }
    ScreenState& state() { return state_; }
    const ScreenCell* display_cells() const { return display_; }
    int16_t cursor_row() const { return cursor_y_; }
    int16_t cursor_column() const { return cursor_x_; }

    void clear_screen();
    void set_cursor(int16_t row, int16_t column);
    // The cursor's shape by the scan line of the cell that it starts on: from line 3 up
    // (insert mode's) it shows as a block, from lower down (overwrite mode's) as an underline.
    void set_cursor_shape(int16_t start);
    int16_t draw_text(int16_t row, int16_t column, uint16_t attribute, const char* text,
                      int16_t width);
    void draw_items(const ScreenItem* items, int count);
    void draw_item(const ScreenItem& item, uint16_t attribute);

    // Waits for a key and gives its code; read_key does not show it, wait_key echoes it at
    // the cursor. When no key can come any more (the input ended), both give Esc.
    int16_t read_key();
    int16_t wait_key();

    // The error tone: the terminal's bell.
    void sound_tone(uint16_t frequency, uint16_t ticks);
    void error_beep();

  private:
    bool row_is_blank(int row) const;
    int source_row(int y, int rows) const;
    void update_terminal();
    bool window_too_small();
    void show_too_small();

    Terminal& terminal_;
    KeyReader keys_;
    ScreenState state_;
    ScreenCell display_[DISPLAY_CELLS];
    // What the terminal shows now, so that only changed cells are sent; invalid when unknown.
    ScreenCell shown_[SCREEN_ROWS][SCREEN_COLUMNS];
    bool shown_valid_ = false;
    int16_t cursor_y_ = 0;
    int16_t cursor_x_ = 0;
    bool cursor_sent_ = false;
    int16_t cursor_shape_start_ = -1;
    bool shape_changed_ = false;
};

// Clears the terminal's screen and puts the cursor at the top left, as the run does once the
// files named on its command line are open.
void clear_terminal_screen(Terminal& terminal);
