#pragma once

#include <cstdint>

// One piece of text on a form. For an input field, text is its contents, edited in place, and
// field_template holds one template letter per position.
struct ScreenItem {
    int16_t row;
    int16_t column;
    uint16_t attribute;  // low byte used
    char* text;
    const char* field_template;
    int16_t width;  // most cells drawn; above 80 counts as 80
};

// What the layer knows of the display.
struct ScreenState {
    uint8_t mode = 0;
    int16_t columns = 80;
    int16_t rows = 25;
    uint8_t page = 0;
    uint8_t clear_attribute = 7;
    bool buffer_chosen = false;
};
extern ScreenState screen_state;

// A cell of the emulated text display: a character and its attribute.
struct ScreenCell {
    unsigned char character;
    unsigned char attribute;
};
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
// The display memory: the 80 x 25 cells shown, and more beyond them that are not.
inline constexpr int DISPLAY_CELLS = 16384;
const ScreenCell* display_cells();
int16_t cursor_row();
int16_t cursor_column();

uint8_t read_screen_mode();
void clear_screen();
void set_cursor(int16_t row, int16_t column);
void set_cursor_shape(int16_t start, int16_t end);
int16_t draw_text(int16_t row, int16_t column, uint16_t attribute, const char* text, int16_t width);
void draw_items(const ScreenItem* items, int count);
void draw_item(const ScreenItem& item, uint16_t attribute);

// The fewest rows of a window that shows the form, and what a smaller window shows instead.
inline constexpr int FORM_MIN_ROWS = 17;
inline constexpr const char* TOO_SMALL_TEXT =
    "The form needs a window of at least 80 columns and 17 rows.";

// Waits for a key and gives its code; read_key does not show it, wait_key echoes it at the
// cursor. When no key can come any more (the input ended), both give Esc.
int16_t read_key();
int16_t wait_key();

// The error tone: the terminal's bell.
void sound_tone(uint16_t frequency, uint16_t ticks);
void error_beep();

// Forgets what the terminal shows and sets the display back to its start (tests, and a new
// form session).
void reset_screen();
