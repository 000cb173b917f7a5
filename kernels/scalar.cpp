// The scalar kernels: each rule as it is meant, a byte at a time. Every other kernel is tested
// against these.

#include <cstring>

#include "kernels/bytes.h"
#include "kernels/kernel_sets.h"
#include "kernels/number_grammar.h"

namespace scalar_kernels {

// Returns a pointer into p at the first LF, CR or byte 26 (Ctrl-Z), or at a tab when with_tab is
// set; null when the n bytes hold none, as when n is 0.
const char* find_line_stop(const char* p, size_t n, bool with_tab) {
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c == '\n' || c == '\r' || c == 26 || (with_tab && c == '\t')) return p + i;
    }
    return nullptr;
}

// Takes lines until one is not usual, most are stored or the data ends. *next is then the start of
// the first line not taken, so a caller can go on from there.
size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit, UsualLine* lines,
                        size_t most, size_t* next, bool* plain) {
    size_t count = 0;
    size_t line_start = start;
    while (count < most && line_start < size) {
        // The loop condition keeps line_start below size, so the subtraction cannot wrap.
        size_t window = size - line_start < limit ? size - line_start : limit;
        const char* stop = find_line_stop(data + line_start, window, true);
        if (stop == nullptr) break;  // no line end in the window
        auto span = static_cast<size_t>(stop - (data + line_start));
        if (*stop == '\n') {
            lines[count++] = {line_start, span + 1};
            line_start += span + 1;
        } else if (*stop == '\r' && span + 1 < window && stop[1] == '\n') {
            // The stored length counts one byte of the line end, as for a lone LF: "ab" CR LF is
            // stored as 3, but the next line starts 4 further on.
            lines[count++] = {line_start, span + 1};
            line_start += span + 2;
        } else {
            break;  // a lone CR, a Ctrl-Z or a tab
        }
    }
    *next = line_start;
    // Only the lines taken are judged, with their line ends allowed; the line that stopped the
    // loop has no say.
    if (plain != nullptr) *plain = bytes_are_plain(data + start, line_start - start, true);
    return count;
}

bool bytes_are_plain(const char* data, size_t n, bool line_ends) {
    for (size_t i = 0; i < n; ++i) {
        char c = data[i];
        if (!is_printable(c) && !(line_ends && (c == '\n' || c == '\r'))) return false;
    }
    return true;
}

size_t trimmed_length(const char* text, size_t n) {
    while (n > 0 && is_white_space(text[n - 1])) --n;
    return n;
}

size_t first_non_white(const char* text, size_t n) {
    size_t i = 0;
    while (i < n && is_white_space(text[i])) ++i;
    return i;
}

bool number_is_clean(const char* text, size_t n) {
    bool likely_decimal_mark = false;
    return number_problem(text, n, NumberSyntax{}, &likely_decimal_mark) == nullptr &&
           !likely_decimal_mark;
}

char* put_simple_number(char* out, const char* text, size_t length) {
    char buffer[MAX_NUMBER_FIELD + 2 + 16];
    // The buffer is sized for MAX_NUMBER_FIELD, so the length is checked before the cleaning
    // writes to it.
    if (length > MAX_NUMBER_FIELD) return nullptr;
    char* start;
    bool fraction;
    size_t n = clean_number_field(text, length, buffer, &start, &fraction);
    // A fraction is refused before out is written.
    if (fraction) return nullptr;
    memcpy(out, start, n);
    return out + n;
}

char* put_checked_number(char* out, const char* text, size_t length, unsigned* needs_full_test,
                         bool* tested) {
    if (length > MAX_NUMBER_FIELD) return nullptr;
    // The bit is only ever set, so one variable can gather the result of many fields.
    if (!number_is_clean(text, length)) *needs_full_test |= 1;
    // Null here leaves the cleaning to the caller, but the test above is already made, which
    // *tested reports.
    char* end = put_simple_number(out, text, length);
    *tested = end == nullptr;
    return end;
}

size_t find_lines_of_width(const char* data, size_t size, size_t start, size_t width,
                           UsualLine* lines, size_t most, size_t* next) {
    size_t count = 0;
    size_t line_start = start;
    // More than width bytes must remain, so that text[width] can be read; start must not exceed
    // size, or the subtraction wraps.
    while (count < most && size - line_start > width) {
        const char* text = data + line_start;
        size_t end = width;  // where the line end must stand
        // Line ends are not plain here, so a line shorter than width stops the search.
        if (!bytes_are_plain(text, width, false)) break;
        if (text[end] == '\n') {
            lines[count++] = {line_start, width + 1};
            line_start += width + 1;
        } else if (text[end] == '\r' && size - line_start > width + 1 && text[end + 1] == '\n') {
            lines[count++] = {line_start, width + 1};
            line_start += width + 2;
        } else {
            break;
        }
    }
    *next = line_start;
    return count;
}

}  // namespace scalar_kernels
