#include "translate/numeric.h"

#include <cstring>

#include "driver/fatal.h"
#include "driver/options.h"
#include "instructions/text_ops.h"
#include "translate/records.h"

namespace {

// What the cleaning does with each byte: keep it, drop it, or drop it and mark the number
// negative. Letters are upper-cased on the way.
enum : unsigned char { KEEP = 0, DROP = 1, NEGATIVE = 2 };

constexpr auto make_byte_actions() {
    struct Table {
        unsigned char action[256];
    } table{};
    for (unsigned char c : {'\t', '\n', '\r', '$', '+', ','})
        table.action[c] = DROP;
    for (unsigned char c : {'(', ')', '-'})
        table.action[c] = NEGATIVE;
    return table;
}
constexpr auto byte_actions = make_byte_actions();

}  // namespace

size_t clean_number(const char* source, size_t length, char* destination) {
    // Trim both ends by index: the field is never changed in place.
    size_t first = 0;
    size_t end = length;
    while (end > 0 && is_white_space(source[end - 1]))
        --end;
    while (first < end && is_white_space(source[first]))
        ++first;

    // Room is kept for a minus sign in front.
    char* out = destination + 1;
    size_t n = 0;
    bool negative = false;
    for (size_t i = first; i < end; ++i) {
        auto c = static_cast<unsigned char>(source[i]);
        unsigned char action = byte_actions.action[c];
        if (action == KEEP) {
            out[n++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
        } else if (action == NEGATIVE) {
            negative = true;
        }
    }
    // The first "CR" after the cleaning is a credit mark.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (out[i] == 'C' && out[i + 1] == 'R') {
            memmove(out + i, out + i + 2, n - i - 2);
            n -= 2;
            negative = true;
            break;
        }
    }
    if (n == 0) {
        destination[0] = '0';
        destination[1] = '\0';
        return 1;
    }
    if (negative) {
        destination[0] = '-';
        ++n;
    } else {
        memmove(destination, out, n);
    }
    destination[n] = '\0';
    return n;
}

double fraction_value(const char* text) {
    const char* p = text;
    int16_t whole = scan_integer(&p);
    if (*p == '/') {
        ++p;
        int16_t denominator = scan_integer(&p);
        if (denominator == 0) return 0.0;
        double value = static_cast<double>(whole) / static_cast<double>(denominator);
        return value == 0 ? 0.0 : value;
    }
    if (*p != '\0') ++p;
    int16_t numerator = scan_integer(&p);
    if (*p != '\0') ++p;
    int16_t denominator = scan_integer(&p);
    if (denominator == 0) return 0.0;
    double part = static_cast<double>(numerator) / static_cast<double>(denominator);
    double value = text[0] == '-' ? whole - part : whole + part;
    return value == 0 ? 0.0 : value;
}

void write_numeric_field(const char* text, size_t length) {
    size_t n = clean_number(text, length, field_buffer);
    if (memchr(field_buffer, '/', n) == nullptr) {
        emit_bytes(field_buffer, n);
    } else if (stream_print(to_stream, "%g", fraction_value(field_buffer)) != 0) {
        fatal_error(12, to_name);
    }
    if (field_per_line != 0) emit_bytes("\n", 1);
}
