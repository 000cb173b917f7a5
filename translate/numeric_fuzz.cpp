// Fuzz target: the cleaning of N fields and the number form of fractions.
//
// The input is one N field as the record loop hands it over. What is checked:
// - clean_number stays inside the length + 1 bytes (at least 2) it is given;
// - put_numeric_field, and each kernel this processor has, writes what the full cleaning
//   gives;
// - a fraction is written as a valid text of the number form, close to its value;
// - cleaning a cleaned text with no white space at its ends and no "CR" changes nothing;
// - the first eight bytes, read as a double, give a valid text of the number form too;
// - in each number form (a decimal comma, implied decimals, zoned decimals), the field stays
//   inside the N field's bound; a decimal comma changes nothing in a field without a comma,
//   point or blank; implied decimals only put a point into a field of digits, and change no
//   other; a zoned field that fits is written as digits with its decimals, and one that does
//   not is written by the N rules; a field called a number is written as one.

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
#include "translate/check.h"
#include "translate/field_text.h"
#include "translate/numeric.h"
#include "translate/numeric_form.h"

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

// The text as put_numeric_field or put_formed_number writes it, in exactly the room the
// record writer gives an N field, so that the sanitizer sees a byte written past it.
std::string put_in_form(const std::vector<char>& text, size_t size, const NumberForm* form) {
    std::vector<char> out((size > NUMBER_TEXT_SIZE ? size : NUMBER_TEXT_SIZE) + 5 + BUFFER_MARGIN);
    char* end = form == nullptr ? put_numeric_field(out.data(), text.data(), size)
                                : put_formed_number(out.data(), text.data(), size, *form);
    if (static_cast<size_t>(end - out.data()) > out.size() - BUFFER_MARGIN) {
        fail("past the bound", std::string(text.data(), size));
    }
    return std::string(out.data(), end);
}

// The digits of a text without its minus sign, its point and its leading zeros.
std::string digits_of(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    return digits;
}

bool is_digits(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Whether the text is a number with exactly d decimals (no point when d is 0), and no leading
// zero but one before the point.
bool has_decimals(const std::string& text, int d) {
    std::string number = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    size_t point = number.find('.');
    std::string whole = number.substr(0, point);
    if (!is_digits(whole) || (whole.size() > 1 && whole[0] == '0')) return false;
    if (d == 0) return point == std::string::npos;
    return point != std::string::npos && number.size() - point - 1 == static_cast<size_t>(d) &&
           is_digits(number.substr(point + 1));
}

void check_number_forms(const char* field, size_t size, const std::vector<char>& text) {
    std::string raw(field, size);
    std::string plain = put_in_form(text, size, nullptr);
    bool blank = raw.find_first_not_of(" \t\n\r") == std::string::npos;
    struct Variant {
        bool decimal_comma;
        int decimals;
        bool zoned;
    };
    const Variant variants[] = {{true, -1, false}, {false, 2, false}, {false, 0, false},
                                {true, 2, false},  {false, 2, true},  {true, 9, true},
                                {false, -1, true}};
    for (const Variant& v : variants) {
        NumberForm form;
        form.decimal_comma = v.decimal_comma;
        form.decimals = static_cast<int8_t>(v.decimals);
        form.zoned = v.zoned;
        std::string written = put_in_form(text, size, &form);
        bool number = numeric_field_is_number(field, size, form);
        if (v.zoned) {
            if (number && !blank && !has_decimals(written, v.decimals < 0 ? 0 : v.decimals)) {
                fail("a zoned field written otherwise", raw);
            }
            NumberForm as_n;
            as_n.decimal_comma = v.decimal_comma;
            // An unfit zoned field is written empty when it has decimals, which would be lost,
            // and by the N rules when it has none.
            std::string unfit = v.decimals >= 0 ? "" : put_in_form(text, size, &as_n);
            if (!number && written != unfit) fail("an unfit zoned field written otherwise", raw);
            continue;
        }
        if (v.decimal_comma && v.decimals < 0 && raw.find_first_of(". ,") == std::string::npos &&
            written != plain) {
            fail("a decimal comma changes a field without marks", raw);
        }
        if (!v.decimal_comma && v.decimals >= 0) {
            bool nothing = plain == "0" && raw.find('0') == std::string::npos;
            bool digits = is_digits(plain) && !nothing && raw.find('/') == std::string::npos;
            // A field of no number of the form is written empty, any other one by the N rules
            // but for the decimals of its digits.
            if (!number && !written.empty()) fail("implied decimals write a non-number", raw);
            if (number && written.empty()) fail("implied decimals write a number empty", raw);
            if (number && !digits && written != plain) {
                fail("implied decimals change a number of its own point", raw);
            }
            if (number && digits &&
                (digits_of(written) != digits_of(plain) || !has_decimals(written, v.decimals))) {
                fail("implied decimals written otherwise", raw);
            }
        }
    }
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
        fail("the fast path and the full cleaning differ", std::string(field, size));
    }
    // Every kernel this processor runs writes the cleaned text or leaves the field to the full
    // cleaning, and finds clean only what the full test finds clean: a number with no likely
    // decimal comma.
    bool decimal_comma = false;
    bool is_clean = number_problem(text.data(), size, NumberSyntax{}, &decimal_comma) == nullptr &&
                    !decimal_comma;
    for (int level = 0; level < KERNEL_LEVELS; ++level) {
        if (!processor_runs(static_cast<KernelLevel>(level))) continue;
        const Kernels& kernel = kernels_of(static_cast<KernelLevel>(level));
        char* end = kernel.put_simple_number(out.data(), text.data(), size);
        if (end != nullptr && std::string(out.data(), end) != cleaned) {
            fail("a fast kernel differs", std::string(field, size));
        }
        if (kernel.number_is_clean(text.data(), size) && !is_clean) {
            fail("a kernel finds clean a field that is not", std::string(field, size));
        }
        unsigned needs_full_test = 0;
        bool tested = false;
        end = kernel.put_checked_number(out.data(), text.data(), size, &needs_full_test, &tested);
        if (end != nullptr && std::string(out.data(), end) != cleaned) {
            fail("a checked kernel differs", std::string(field, size));
        }
        if ((end != nullptr || tested) && needs_full_test == 0 && !is_clean) {
            fail("a checked kernel finds clean a field that is not", std::string(field, size));
        }
    }
    // The checked writer writes the same, and a field it finds clean is clean to the full test.
    bool needs_full_test = false;
    std::vector<char> checked(out.size());
    if (std::string(checked.data(), put_checked_number(checked.data(), text.data(), size,
                                                       &needs_full_test)) != written) {
        fail("the checked writer writes otherwise", std::string(field, size));
    }
    if (!needs_full_test && !is_clean) {
        fail("the checked writer finds clean a field that is not", std::string(field, size));
    }

    if (!is_white_space(cleaned.front()) && !is_white_space(cleaned.back()) &&
        cleaned.find("CR") == std::string::npos &&
        clean(cleaned.data(), cleaned.size()) != cleaned) {
        fail("cleaning twice changes it", cleaned);
    }

    check_number_forms(field, size, text);

    if (size >= sizeof(double)) {
        double value;
        memcpy(&value, data, sizeof value);
        check_number_form(value);
    }
    return 0;
}
