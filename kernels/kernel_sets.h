/*
 * Declares, one namespace for each level, the functions whose addresses fill the Kernels tables;
 * the same name does the same job in each, so the signatures must match the pointer types in
 * kernels.h. Only scalar and sse2 declare all nine kinds. The higher namespaces hold just what
 * they replace, and the table builders in kernels.cpp fill the rest from a lower level. The vector
 * namespaces exist only on x86-64, so their uses stand under the same #if.
 */
#pragma once

// The kernels of each level, as the files of the levels define them, for the table of
// kernels.cpp alone.

#include <cstddef>

#include "kernels/kernels.h"

// The longest field that put_simple_number cleans; longer ones are left to the full cleaning.
inline constexpr size_t MAX_NUMBER_FIELD = 1025;

namespace scalar_kernels {
size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit, UsualLine* lines,
                        size_t most, size_t* next, bool* plain);
const char* find_line_stop(const char* p, size_t n, bool with_tab);
bool bytes_are_plain(const char* data, size_t n, bool line_ends);
size_t trimmed_length(const char* text, size_t n);
size_t first_non_white(const char* text, size_t n);
bool number_is_clean(const char* text, size_t n);
char* put_simple_number(char* out, const char* text, size_t length);
// Bits are only added to *needs_full_test, so it must be 0 before the first field, and one
// variable can then gather the result of several.
char* put_checked_number(char* out, const char* text, size_t length, unsigned* needs_full_test,
                         bool* tested);
size_t find_lines_of_width(const char* data, size_t size, size_t start, size_t width,
                           UsualLine* lines, size_t most, size_t* next);
}  // namespace scalar_kernels

#if defined(__x86_64__)
namespace sse2_kernels {
size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit, UsualLine* lines,
                        size_t most, size_t* next, bool* plain);
const char* find_line_stop(const char* p, size_t n, bool with_tab);
bool bytes_are_plain(const char* data, size_t n, bool line_ends);
size_t trimmed_length(const char* text, size_t n);
size_t first_non_white(const char* text, size_t n);
bool number_is_clean(const char* text, size_t n);
char* put_simple_number(char* out, const char* text, size_t length);
char* put_checked_number(char* out, const char* text, size_t length, unsigned* needs_full_test,
                         bool* tested);
size_t find_lines_of_width(const char* data, size_t size, size_t start, size_t width,
                           UsualLine* lines, size_t most, size_t* next);
}  // namespace sse2_kernels

namespace ssse3_kernels {
// A kernel declared here takes effect only once make_ssse3_set puts it in the table; until then
// the sse2 one stands there.
size_t trimmed_length(const char* text, size_t n);
char* put_simple_number(char* out, const char* text, size_t length);
char* put_checked_number(char* out, const char* text, size_t length, unsigned* needs_full_test,
                         bool* tested);
}  // namespace ssse3_kernels

namespace avx2_kernels {
// most must be at least 1, as the count is compared with it only after a line is stored. With
// limit 80, an LF 79 bytes after the line's start is the last accepted.
size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit, UsualLine* lines,
                        size_t most, size_t* next, bool* plain);
size_t find_lines_of_width(const char* data, size_t size, size_t start, size_t width,
                           UsualLine* lines, size_t most, size_t* next);
}  // namespace avx2_kernels

namespace avx512_kernels {
size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit, UsualLine* lines,
                        size_t most, size_t* next, bool* plain);
size_t find_lines_of_width(const char* data, size_t size, size_t start, size_t width,
                           UsualLine* lines, size_t most, size_t* next);
}  // namespace avx512_kernels
#endif
