#include "translate/numeric_form.h"

#include <cstring>

#include "kernels/number_grammar.h"
#include "textio/fatal.h"
#include "textio/number_form.h"
#include "textio/text_ops.h"
#include "translate/field_text.h"
#include "translate/numeric.h"

namespace {

// The field with the roles of its comma and its point exchanged, and its blanks between two
// digits dropped (not in a fraction): the N rules then read it as a decimal comma asks, since
// they drop commas and keep points. Gives its length; buffer holds length + BUFFER_MARGIN
// bytes.
size_t exchange_marks(char* buffer, const char* text, size_t length) {
    bool fraction = memchr(text, '/', length) != nullptr;
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        char c = text[i];
        if (c == ' ' && !fraction) {
            size_t end = i;
            while (end < length && text[end] == ' ') ++end;
            bool between = i > 0 && end < length && is_digit(text[i - 1]) && is_digit(text[end]);
            if (!between) {
                memset(buffer + n, ' ', end - i);
                n += end - i;
            }
            i = end;
            continue;
        }
        buffer[n++] = c == '.' ? ',' : c == ',' ? '.' : c;
        ++i;
    }
    memset(buffer + n, 0, BUFFER_MARGIN);
    return n;
}

// A zoned field: blanks around it, then digits, the last overpunched with the sign, or plain
// digits with a sign of their own before or after them (-00003474, 00003474-). Gives nullptr
// when the field does not fit that form.
char* put_zoned(char* out, const char* text, size_t length, int decimals) {
    size_t end = length;
    while (end > 0 && is_white_space(text[end - 1])) --end;
    size_t first = 0;
    while (first < end && is_white_space(text[first])) ++first;
    if (first == end) {
        *out = '0';
        return out + 1;
    }
    auto is_sign = [](char c) { return c == '-' || c == '+'; };
    if (end - first >= 2 && (is_sign(text[first]) || is_sign(text[end - 1]))) {
        // A sign of its own: every other byte a plain digit.
        bool leading = is_sign(text[first]);
        char sign = leading ? text[first] : text[end - 1];
        size_t from = leading ? first + 1 : first;
        size_t to = leading ? end : end - 1;
        for (size_t i = from; i < to; ++i) {
            if (!is_digit(text[i])) return nullptr;
        }
        return put_with_decimals(out, sign == '-', text + from, to - from,
                                 decimals < 0 ? 0 : static_cast<size_t>(decimals));
    }
    for (size_t i = first; i + 1 < end; ++i) {
        if (!is_digit(text[i])) return nullptr;
    }
    char last = text[end - 1];
    char digit;
    bool negative = false;
    if (is_digit(last)) {
        digit = last;
    } else if (last == '{') {
        digit = '0';
    } else if (last >= 'A' && last <= 'I') {
        digit = static_cast<char>('1' + (last - 'A'));
    } else if (last == '}') {
        digit = '0';
        negative = true;
    } else if (last >= 'J' && last <= 'R') {
        digit = static_cast<char>('1' + (last - 'J'));
        negative = true;
    } else {
        return nullptr;
    }
    char digits[MAX_LINE_LENGTH];
    size_t k = end - first;
    memcpy(digits, text + first, k - 1);
    digits[k - 1] = digit;
    return put_with_decimals(out, negative, digits, k,
                             decimals < 0 ? 0 : static_cast<size_t>(decimals));
}

// Whether the text is a decimal number: a minus sign or none, digits with one point or none,
// an exponent or none.
bool is_decimal_number(const char* s, size_t n) {
    size_t i = 0;
    if (i < n && s[i] == '-') ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        if (is_digit(s[i])) {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < n && s[i] == 'E') {
        ++i;
        if (i < n && s[i] == '-') ++i;
        size_t exponent = 0;
        for (; i < n && is_digit(s[i]); ++i) ++exponent;
        if (exponent == 0) return false;
    }
    return i == n;
}

// The field written by the rules of its form, whether it is of the form or not: a zoned field
// that does not fit is written by the N rules, a field of implied decimals that holds no
// whole number as it stands.
char* put_in_form(char* out, const char* text, size_t length, const NumberForm& form) {
    if (length > MAX_LINE_LENGTH) length = MAX_LINE_LENGTH;
    if (form.zoned) {
        if (char* end = put_zoned(out, text, length, form.decimals)) return end;
        NumberForm plain = form;
        plain.zoned = false;
        plain.decimals = -1;
        return put_in_form(out, text, length, plain);
    }
    const char* source = text;
    size_t n = length;
    char exchanged[MAX_LINE_LENGTH + BUFFER_MARGIN];
    if (form.decimal_comma) {
        n = exchange_marks(exchanged, text, length);
        source = exchanged;
    }
    if (form.decimals < 0) return put_numeric_field(out, source, n);

    char written[MAX_LINE_LENGTH + NUMBER_TEXT_SIZE + BUFFER_MARGIN];
    auto w = static_cast<size_t>(put_numeric_field(written, source, n) - written);
    bool negative = written[0] == '-';
    const char* digits = written + (negative ? 1 : 0);
    size_t k = w - (negative ? 1 : 0);
    bool whole_digits = k > 0;
    for (size_t i = 0; i < k && whole_digits; ++i) whole_digits = is_digit(digits[i]);
    // A field of blanks is written 0, as it stands; a fraction is written as its value.
    bool nothing = w == 1 && written[0] == '0' && memchr(source, '0', n) == nullptr;
    if (!whole_digits || nothing || memchr(source, '/', n) != nullptr) {
        memcpy(out, written, w);
        return out + w;
    }
    return put_with_decimals(out, negative, digits, k, static_cast<size_t>(form.decimals));
}

}  // namespace

char* put_with_decimals(char* out, bool negative, const char* digits, size_t k, size_t d) {
    if (negative) *out++ = '-';
    size_t whole = k > d ? k - d : 0;
    size_t first = 0;
    while (first + 1 < whole && digits[first] == '0') ++first;
    if (whole == 0) {
        *out++ = '0';
    } else {
        memcpy(out, digits + first, whole - first);
        out += whole - first;
    }
    if (d > 0) {
        *out++ = '.';
        size_t zeros = d > k ? d - k : 0;
        memset(out, '0', zeros);
        out += zeros;
        memcpy(out, digits + whole, k - whole);
        out += k - whole;
    }
    return out;
}

const char* number_form_problem(const char* text, size_t length, const NumberForm& form,
                                bool* likely_decimal_mark) {
    *likely_decimal_mark = false;
    if (length > MAX_LINE_LENGTH) length = MAX_LINE_LENGTH;
    char field[MAX_LINE_LENGTH + BUFFER_MARGIN];
    memcpy(field, text, length);
    memset(field + length, 0, BUFFER_MARGIN);
    char written[MAX_LINE_LENGTH + NUMBER_TEXT_SIZE + BUFFER_MARGIN];
    if (form.zoned) {
        return put_zoned(written, field, length, form.decimals) != nullptr ? nullptr
                                                                           : "not a zoned number";
    }
    NumberSyntax syntax = form.decimal_comma ? NumberSyntax{',', '.'} : NumberSyntax{};
    const char* reason = number_problem(field, length, syntax, likely_decimal_mark);
    if (form.decimals < 0) return reason;
    // Implied decimals: what is written must be a decimal number, the field a number with a
    // digit (or blanks alone, written 0), and marks that group thousands come with a decimal
    // mark of their own: the implied decimals of 1,000 would make it 10.00.
    char* end = put_in_form(written, field, length, form);
    const char* problem = nullptr;
    if (!is_decimal_number(written, static_cast<size_t>(end - written))) {
        problem = "not a number of its form";
    } else if (reason != nullptr) {
        problem = reason;
    } else {
        size_t last = trimmed_length(field, length);
        bool digit = false;
        bool grouping = false;
        bool decimal = false;
        // With a decimal comma, blanks between digits group thousands too (not in a fraction).
        bool blanks_group = form.decimal_comma && memchr(field, '/', last) == nullptr;
        for (size_t i = 0; i < last; ++i) {
            digit = digit || is_digit(field[i]);
            grouping = grouping || field[i] == syntax.grouping ||
                       (blanks_group && field[i] == ' ' && i > 0 && is_digit(field[i - 1]) &&
                        first_non_white(field + i, last - i) < last - i &&
                        is_digit(field[i + first_non_white(field + i, last - i)]));
            decimal = decimal || field[i] == syntax.decimal;
        }
        if (!digit && first_non_white(field, last) < last) {
            problem = "no digits";
        } else if (grouping && !decimal && !*likely_decimal_mark) {
            // (A grouping mark that is likely a decimal mark is told as that.)
            problem = "grouping marks without a decimal mark";
        }
    }
    if (problem != nullptr) *likely_decimal_mark = false;
    return problem;
}

char* put_formed_number(char* out, const char* text, size_t length, const NumberForm& form) {
    if (length > MAX_LINE_LENGTH) length = MAX_LINE_LENGTH;
    // A field of a form with decimals that is not of that form is written empty: never a
    // number with its decimals lost.
    bool likely = false;
    if (form.decimals >= 0 && number_form_problem(text, length, form, &likely) != nullptr) {
        return out;
    }
    return put_in_form(out, text, length, form);
}

bool numeric_field_is_number(const char* text, size_t length, const NumberForm& form) {
    bool likely = false;
    return number_form_problem(text, length, form, &likely) == nullptr;
}
