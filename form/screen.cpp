#include "form/screen.h"

#include <string>

#include "form/cp437.h"

namespace {

// PC colours in ANSI order.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A black background is the terminal's own background, so that the form looks right on a
// light theme as well as on a dark one; grey on black is the terminal's own colours, and black
// on grey its reverse video.
void append_attribute(std::string& out, unsigned char attribute) {
    int foreground = attribute & 7;
    int background = (attribute >> 4) & 7;
    out += "\x1b[0";
    if (foreground == 7 && background == 0) {
        // the terminal's normal colours
    } else if (foreground == 0 && background == 7) {
        out += ";7";
    } else {
        out += ";3";
        out += static_cast<char>('0' + kAnsiColour[foreground]);
        if (background != 0) {
            out += ";4";
            out += static_cast<char>('0' + kAnsiColour[background]);
        }
    }
    if (attribute & 0x08) out += ";1";
    if (attribute & 0x80) out += ";5";
    out += 'm';
}

void append_position(std::string& out, int row, int column) {
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

Screen::Screen(Terminal& terminal) : terminal_(terminal), keys_(terminal) {
    for (ScreenCell& cell : display_) cell = {' ', 7};
}

// Whether a row of display memory shows nothing: blanks on black.
bool Screen::row_is_blank(int row) const {
    for (int x = 0; x < SCREEN_COLUMNS; ++x) {
        const ScreenCell& cell = display_[row * SCREEN_COLUMNS + x];
        if ((cell.character != ' ' && cell.character != 0) || (cell.attribute & 0x70) != 0) {
            return false;
        }
    }
    return true;
}

// The row of display memory that a row of a window of the given height shows. A window of
// fewer than 25 rows shows the bottom row, where the form's messages go, on its last row
// while that row holds something, and the rows above it in their places.
int Screen::source_row(int y, int rows) const {
    if (rows < SCREEN_ROWS && y == rows - 1 && !row_is_blank(SCREEN_ROWS - 1)) {
        return SCREEN_ROWS - 1;
    }
    return y;
}

// Sends the cells that changed, each changed run of a row after its position, then places
// the cursor and gives it its shape: one write for the whole update.
void Screen::update_terminal() {
    if (!terminal_.has_screen()) return;
    if (terminal_.take_resize()) shown_valid_ = false;
    int rows, columns;
    terminal_.size(&rows, &columns);
    if (rows > SCREEN_ROWS) rows = SCREEN_ROWS;
    if (columns > SCREEN_COLUMNS) columns = SCREEN_COLUMNS;
    bool utf8 = terminal_.utf8();

    std::string out;
    if (!shown_valid_) {
        out += "\x1b[0m\x1b[2J";
        for (auto& row : shown_) {
            for (ScreenCell& cell : row) cell = {' ', 7};
        }
        shown_valid_ = true;
        // A screen drawn anew may follow a stop that gave the cursor its own shape back.
        if (cursor_shape_start_ >= 0) shape_changed_ = true;
    }
    int current_attribute = -1;
    for (int y = 0; y < rows; ++y) {
        const ScreenCell* source = display_ + source_row(y, rows) * SCREEN_COLUMNS;
        int x = 0;
        while (x < columns) {
            const ScreenCell& want = source[x];
            ScreenCell& have = shown_[y][x];
            if (want.character == have.character && want.attribute == have.attribute) {
                ++x;
                continue;
            }
            if (out.empty()) out += "\x1b[?25l";
            append_position(out, y, x);
            while (x < columns) {
                const ScreenCell& cell = source[x];
                if (cell.character == shown_[y][x].character &&
                    cell.attribute == shown_[y][x].attribute) {
                    break;
                }
                if (cell.attribute != current_attribute) {
                    append_attribute(out, cell.attribute);
                    current_attribute = cell.attribute;
                }
                append_cp437(out, cell.character, utf8);
                shown_[y][x] = cell;
                ++x;
            }
        }
    }
    if (current_attribute != -1) out += "\x1b[0m";
    if (shape_changed_) {
        // A block for insert mode, an underline for overwrite mode.
        out += cursor_shape_start_ <= 3 ? "\x1b[2 q" : "\x1b[4 q";
        shape_changed_ = false;
    }
    int y = cursor_y_ < rows ? cursor_y_ : rows - 1;
    int x = cursor_x_ < columns ? cursor_x_ : columns - 1;
    if (y < 0) y = 0;
    if (x < 0) x = 0;
    if (!out.empty() || !cursor_sent_) {
        append_position(out, y, x);
        if (out.compare(0, 6, "\x1b[?25l") == 0) out += "\x1b[?25h";
    }
    cursor_sent_ = true;
    terminal_.write(out);
}

void Screen::clear_screen() {
    for (int y = 0; y < state_.rows; ++y) {
        for (int x = 0; x < state_.columns && x < SCREEN_COLUMNS; ++x) {
            display_[y * SCREEN_COLUMNS + x] = {' ', state_.clear_attribute};
        }
    }
    // The terminal is cleared whole, so that nothing beyond the 80 x 25 cells stays either.
    shown_valid_ = false;
    update_terminal();
}

void Screen::set_cursor(int16_t row, int16_t column) {
    cursor_y_ = row;
    cursor_x_ = column;
    cursor_sent_ = false;
    update_terminal();
}

void Screen::set_cursor_shape(int16_t start) {
    cursor_shape_start_ = start;
    shape_changed_ = true;
    update_terminal();
}

int16_t Screen::draw_text(int16_t row, int16_t column, uint16_t attribute, const char* text,
                          int16_t width) {
    if (width > SCREEN_COLUMNS) width = SCREEN_COLUMNS;
    if (width <= 0) return 0;
    ScreenCell cells[SCREEN_COLUMNS];
    int16_t count = 0;
    auto attr = static_cast<unsigned char>(attribute & 0xFF);
    if (text == nullptr) {
        for (; count < width; ++count) cells[count] = {' ', attr};
    } else {
        for (; count < width && text[count] != '\0'; ++count) {
            cells[count] = {static_cast<unsigned char>(text[count]), attr};
        }
    }
    // One block move into display memory: a run past column 79 goes on in the next row, and
    // what passes the last row lands in memory that is not shown.
    long offset = static_cast<long>(row) * SCREEN_COLUMNS + column;
    for (int16_t i = 0; i < count; ++i) {
        long cell = offset + i;
        if (cell >= 0 && cell < DISPLAY_CELLS) display_[cell] = cells[i];
    }
    update_terminal();
    return count;
}

void Screen::draw_items(const ScreenItem* items, int count) {
    for (int i = 0; i < count; ++i) {
        draw_text(items[i].row, items[i].column, items[i].attribute, items[i].text, items[i].width);
    }
}

void Screen::draw_item(const ScreenItem& item, uint16_t attribute) {
    draw_text(item.row, item.column, attribute, item.text, item.width);
}

// Whether a person at the terminal waits for a screen that the window cannot hold: the form
// needs 80 columns and its 17 rows (the message line goes to the last row).
bool Screen::window_too_small() {
    if (!terminal_.has_screen() || !terminal_.keys_interactive()) return false;
    int rows, columns;
    terminal_.size(&rows, &columns);
    return rows < FORM_MIN_ROWS || columns < SCREEN_COLUMNS;
}

// Says so on the first row instead of drawing a form that does not fit; the screen is drawn
// whole once the window is large enough.
void Screen::show_too_small() {
    int rows, columns;
    terminal_.size(&rows, &columns);
    std::string text = TOO_SMALL_TEXT;
    if (columns > 0 && text.size() > static_cast<size_t>(columns)) text.resize(columns);
    terminal_.write("\x1b[0m\x1b[2J\x1b[H" + text);
    shown_valid_ = false;
}

int16_t Screen::read_key() {
    bool too_small_shown = false;
    for (;;) {
        if (window_too_small()) {
            if (!too_small_shown) show_too_small();
            too_small_shown = true;
        } else if (too_small_shown) {
            too_small_shown = false;
            update_terminal();
        }
        int16_t key = keys_.decode_key();
        if (key == KEY_NONE_LEFT) return KEY_ESC;
        // A resize (or a return from a stop) interrupts the wait: the screen is drawn anew
        // and the wait goes on.
        if (terminal_.take_resize()) {
            shown_valid_ = false;
            too_small_shown = false;
            if (!window_too_small()) update_terminal();
            if (key == KEY_UNKNOWN) continue;
        }
        // A key typed to a form that cannot be seen is refused.
        if (too_small_shown) {
            error_beep();
            continue;
        }
        return key;
    }
}

int16_t Screen::wait_key() {
    int16_t key = read_key();
    if (key >= 32 && key <= 126) {
        long cell = static_cast<long>(cursor_y_) * SCREEN_COLUMNS + cursor_x_;
        if (cell >= 0 && cell < DISPLAY_CELLS) {
            display_[cell].character = static_cast<unsigned char>(key);
            update_terminal();
        }
    }
    return key;
}

void Screen::sound_tone(uint16_t frequency, uint16_t ticks) {
    std::string out;
    if (terminal_.is_linux_console()) {
        // The Linux console can sound the bell at the pitch and for the time asked.
        out += "\x1b[10;" + std::to_string(frequency) + "]";
        out += "\x1b[11;" + std::to_string(ticks * 55) + "]";
    }
    out += '\a';
    terminal_.write(out);
}

void Screen::error_beep() { sound_tone(600, 2); }

void clear_terminal_screen(Terminal& terminal) {
    Screen screen(terminal);
    screen.clear_screen();
    screen.set_cursor(0, 0);
}
