/*
 * Runs the keyboard loop of a form: edit_fields reads one key at a time from the Screen and either
 * changes the current field's text in place, moves to another field, or returns. Typed characters
 * pass through filter_key, which checks them against the field's template, and moves between
 * neighbours go through wrap_index. The caller's text buffers are the only store of what was
 * typed, so changes stay there after Esc as well as after Enter. Insert mode lasts for one call
 * and is shared by the fields.
 */
#include "form/field_editor.h"

#include <cstring>

#include "form/keys.h"

namespace {

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit_key(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }
char upper(int c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// Deletes the character at the position: the rest moves left and a space fills the end.
void delete_at(char* text, int position, int length) {
    // Needs a position from 0 to length - 1. With "abcde" and position 1, three characters move
    // and the text becomes "acde" and a space; at the last position nothing moves and only the
    // space is written.
    memmove(text + position, text + position + 1, static_cast<size_t>(length - position - 1));
    text[length - 1] = ' ';
}

// Where End goes in a field that scrolls: after the last character that is not a blank, so
// that typing goes on at the end of the whole name; onto the last cell when the text fills
// the field.
int end_of_text(const char* text, int length) {
    int end = length;
    while (end > 0 && text[end - 1] == ' ') --end;
    // "abcd" and two blanks (length 6) give 4, the first blank; a full text of 6 gives 5; a text
    // of blanks gives 0.
    return end < length ? end : length - 1;
}

}  // namespace

char filter_key(int16_t key, int position, const char* field_template) {
    // Special keys with negative codes stop here, before the code is treated as a character.
    if (key < 1 || key > 255 || field_template == nullptr) return 0;
    if (position < 0 || position >= static_cast<int>(strlen(field_template))) return 0;
    int c = key;
    bool alphanumeric = is_letter(c) || is_digit_key(c) || c == ' ';
    switch (field_template[position]) {
        case 'a':
            return is_letter(c) || c == ' ' ? static_cast<char>(c) : 0;
        case 'c':
            return alphanumeric ? static_cast<char>(c) : 0;
        case 'd':
            return is_digit_key(c) || c == '-' || c == '+' ? static_cast<char>(c) : 0;
        case 'l':
            return alphanumeric ? lower(c) : 0;
        case 'p':
            return c >= 32 && c <= 126 ? static_cast<char>(c) : 0;
        case 'r':
            return c < 128 ? static_cast<char>(c) : 0;
        case 'u':
            return alphanumeric ? upper(c) : 0;
        default:
            return 0;
    }
}

int wrap_index(int index, int step, int count) {
    // In C++ the remainder keeps the sign of the dividend: from 0 with step -1 and count 3 it is
    // -1, and adding count gives 2. The count must be above 0.
    int next = (index + step) % count;
    return next < 0 ? next + count : next;
}

bool is_editing_key(int16_t key) {
    if (key >= 32 && key <= 126) return true;
    switch (key) {
        case KEY_BACKSPACE:
        case KEY_HOME:
        case KEY_END:
        case KEY_LEFT:
        case KEY_RIGHT:
        case KEY_DEL:
        case KEY_INS:
            return true;
        default:
            return false;
    }
}

int16_t edit_fields(Screen& screen, ScreenItem* items, int count) {
    screen.draw_items(items, count);
    int current = 0;
    int position = 0;
    bool insert_mode = false;
    int length = 0;
    // A field whose text is longer than its cells on the screen shows the part of it around
    // the cursor: first is the text's first character shown.
    int cells = 0;
    int first = 0;

    auto draw_current = [&] {
        const ScreenItem& item = items[current];
        if (position < first) first = position;
        // Scrolls just far enough to bring the cursor onto the last cell: with 4 cells and first
        // 0, position 4 gives first 1.
        if (cells > 0 && position >= first + cells) first = position - cells + 1;
        // The copy lets the drawing start at first while the item's own text pointer stays at the
        // start of the buffer.
        ScreenItem shown = item;
        shown.text = item.text + first;
        screen.draw_item(shown, EDIT_ATTRIBUTE);
        screen.set_cursor(item.row, static_cast<int16_t>(item.column + position - first));
    };
    auto enter_field = [&](int field) {
        current = field;
        length = static_cast<int>(strlen(items[current].text));
        cells = items[current].width < SCREEN_COLUMNS ? items[current].width : SCREEN_COLUMNS;
        // A text of 5 in a width of 80 gets 5 cells and cannot scroll; one of 12 in a width of 4
        // gets 4 cells. A width below 1 counts as the whole text.
        if (cells < 1 || cells > length) cells = length;
        position = 0;
        first = 0;
        draw_current();
    };
    enter_field(0);
    // The cursor shows overwrite mode from the start, so that the first Ins changes it too.
    screen.set_cursor_shape(5);

    for (;;) {
        int16_t key = screen.read_key();
        ScreenItem& item = items[current];
        char* text = item.text;
        if (is_editing_key(key)) {
            switch (key) {
                case KEY_HOME:
                    position = 0;
                    break;
                case KEY_END:
                    position = cells < length ? end_of_text(text, length) : length - 1;
                    break;
                case KEY_RIGHT:
                    if (position < length - 1) ++position;
                    break;
                case KEY_LEFT:
                    if (position > 0) --position;
                    break;
                case KEY_BACKSPACE:
                    if (position > 0) --position;
                    // At position 0 there is nothing before the cursor, so Backspace deletes the
                    // character under it, as Del does.
                    delete_at(text, position, length);
                    break;
                case KEY_DEL:
                    delete_at(text, position, length);
                    break;
                case KEY_INS:
                    insert_mode = !insert_mode;
                    if (insert_mode) {
                        screen.set_cursor_shape(3);
                    } else {
                        screen.set_cursor_shape(5);
                    }
                    break;
                default: {
                    char c = filter_key(key, position, item.field_template);
                    if (c == 0) {
                        screen.error_beep();
                        break;
                    }
                    if (insert_mode) {
                        // The last character is overwritten and lost, which keeps the length: X
                        // typed at 0 in "abcde" gives "Xabcd". On the last cell nothing moves.
                        memmove(text + position + 1, text + position,
                                static_cast<size_t>(length - position - 1));
                    }
                    text[position] = c;
                    if (position < length - 1) ++position;
                    break;
                }
            }
            draw_current();
            continue;
        }
        switch (key) {
            case KEY_ENTER:
                return static_cast<int16_t>(current);
            case KEY_ESC:
                return KEY_ESC;
            case KEY_UP:
            case KEY_PGUP:
            case KEY_SHIFT_TAB:
                // The field left is redrawn in its own attribute and from its first character,
                // which undoes any scrolling. This comes before enter_field, so that with a single
                // field, which wraps to itself, the editing attribute is drawn last.
                screen.draw_item(item, item.attribute);
                enter_field(wrap_index(current, -1, count));
                break;
            case KEY_DOWN:
            case KEY_PGDN:
            case KEY_TAB:
                screen.draw_item(item, item.attribute);
                enter_field(wrap_index(current, +1, count));
                break;
            case KEY_CTRL_PGUP:
                screen.draw_item(item, item.attribute);
                enter_field(0);
                break;
            case KEY_CTRL_PGDN:
                screen.draw_item(item, item.attribute);
                enter_field(count - 1);
                break;
            default:
                // A key with no meaning here leaves the text alone but sends the cursor back to
                // the first cell, unlike a character the template refuses, which beeps and stays.
                screen.error_beep();
                enter_field(current);
                break;
        }
    }
}
