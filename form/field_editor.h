#pragma once

#include <cstdint>

#include "form/screen.h"

// The attribute of the field being edited.
inline constexpr uint16_t EDIT_ATTRIBUTE = 0x70;

// Lets the user fill in the input fields: Tab, Shift-Tab and the cursor keys move between
// them, the editing keys change the current one in place (its length never changes), Enter or
// Esc ends. Gives 27 for Esc, the current field's index for Enter. A field whose text is
// longer than its width on the screen shows the part of it around the cursor, and End goes
// there to the end of the text typed rather than onto the last cell.
int16_t edit_fields(Screen& screen, ScreenItem* items, int count);

// The character that the template letter at position stores for the key, or 0 when the
// letter refuses it (a position past the end of the template refuses everything).
char filter_key(int16_t key, int position, const char* field_template);

// (index + step) modulo count, always 0 to count - 1.
int wrap_index(int index, int step, int count);

// Typed characters (32 to 126) and Backspace, Home, End, Left, Right, Del and Ins.
bool is_editing_key(int16_t key);
