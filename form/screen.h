#pragma once
#include <cstdint>
void clear_screen();
void set_cursor(int16_t row, int16_t column);
