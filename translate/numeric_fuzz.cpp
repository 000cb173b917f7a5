// Fuzz target: the cleaning of N fields and the number form of fractions.
//
// The input is one N field as the record loop hands it over. What is checked:
// - clean_number stays inside the length + 1 bytes (at least 2) it is given;
// - put_numeric_field, and each quick road this processor has, writes what the full cleaning
//   gives;
// - a fraction is written as a valid text of the number form, close to its value;
// - cleaning a cleaned text with no white space at its ends and no "CR" changes nothing;
// - the first eight bytes, read as a double, give a valid text of the number form too.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textio/fatal.h"
#include "textio/number_form.h"
#include "textio/text_ops.h"
#include "translate/field_text.h"
#include "translate/numeric.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    fprintf(stderr, "%s: [", what);
    for (unsigned char c : text) fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
    fprintf(stderr, "]\n");
    abort();
}

bool all_digits(const char* p, const char* end) {
    if (p == end) return false;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

// The texts of the number form with six decimals: 0; an integer of up to 13 digits; an integer
// part and exactly six decimals; or one digit, six decimals and an exponent without a plus
// sign or leading zeros. Any but 0 may have a minus sign.
bool is_number_form(const std::string& text) {
    if (text == "0") return true;
    const char* p = text.c_str();
    const char* end = p + text.size();
    if (*p == '-') ++p;
    const char* point = static_cast<const char*>(memchr(p, '.', static_cast<size_t>(end - p)));
    const char* e = static_cast<const char*>(memchr(p, 'E', static_cast<size_t>(end - p)));
    if (point == nullptr) return e == nullptr && all_digits(p, end) && end - p <= 13 && *p != '0';
    if (!all_digits(p, point) || (point - p > 1 && *p == '0')) return false;
    if (e == nullptr) return end - point == 7 && all_digits(point + 1, end);
    if (point - p != 1 || *p == '0' || e - point != 7 || !all_digits(point + 1, e)) return false;
    const char* exponent = e + 1;
    if (exponent < end && *exponent == '-') ++exponent;
    return all_digits(exponent, end) && (*exponent != '0' || end - exponent == 1);
}

void check_number_form(double value) {
    char text[NUMBER_TEXT_SIZE + BUFFER_MARGIN];
    size_t n = format_number(value, 6, text);
    std::string written(text, n);
    if (n >= NUMBER_TEXT_SIZE || text[n] != '\0') fail("number text too long", written);
    if (!std::isfinite(value)) return;
    if (!is_number_form(written)) fail("not a number text", written);
    double back = strtod(written.c_str(), nullptr);
    if (std::fabs(back - value) > 1e-6 * std::fabs(value) + 1e-6)
        fail("far from its value", written);
}

std::string clean(const char* text, size_t length) {
    // Exactly the room the contract gives, so that the sanitizer sees a byte written past it.
    std::vector<char> destination(length + 1 < 2 ? 2 : length + 1);
    size_t n = clean_number(text, length, destination.data());
    if (n >= destination.size() || destination[n] != '\0') {
        fail("cleaned text without its end", std::string(text, length));
    }
    return std::string(destination.data(), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_LINE_LENGTH) return -1;
    const auto* field = reinterpret_cast<const char*>(data);

    std::string cleaned = clean(field, size);
    bool fraction = cleaned.find('/') != std::string::npos;

    // What the record loop writes: the field is followed by the margin the writers may read.
    std::vector<char> text(field, field + size);
    text.resize(size + BUFFER_MARGIN, '\0');
    std::vector<char> out(size + NUMBER_TEXT_SIZE + 5 + BUFFER_MARGIN);
    std::string written(out.data(), put_numeric_field(out.data(), text.data(), size));
    if (fraction) {
        double value = fraction_value(cleaned.data(), cleaned.size());
        char expected[NUMBER_TEXT_SIZE];
        size_t n = format_number(value, 6, expected);
        if (written != std::string(expected, n)) fail("fraction written otherwise", cleaned);
        check_number_form(value);
    } else if (written != cleaned) {
        fail("the two roads differ", std::string(field, size));
    }
#if defined(__SSE2__)
    for (auto* road : {put_simple_number_sse2, put_simple_number_ssse3}) {
        if (road == put_simple_number_ssse3 && !has_ssse3()) continue;
        char* end = road(out.data(), text.data(), size);
        if (end != nullptr && std::string(out.data(), end) != cleaned) {
            fail("a quick road differs", std::string(field, size));
        }
    }
#endif

    if (!is_white_space(cleaned.front()) && !is_white_space(cleaned.back()) &&
        cleaned.find("CR") == std::string::npos &&
        clean(cleaned.data(), cleaned.size()) != cleaned) {
        fail("cleaning twice changes it", cleaned);
    }

    if (size >= sizeof(double)) {
        double value;
        memcpy(&value, data, sizeof value);
        check_number_form(value);
    }
    return 0;
}
