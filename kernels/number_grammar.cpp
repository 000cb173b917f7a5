#include "kernels/number_grammar.h"

#include <cstring>
#include <initializer_list>

#include "kernels/bytes.h"
#include "kernels/kernels.h"

namespace {

bool is_white(char c) { return is_white_space(c); }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What the cleaning does with each byte, as bits: white space is trimmed at the ends; a kept
// byte stays (upper-cased); a negative mark is dropped and makes the number negative; any other
// byte is dropped. C and slash are kept, and noted so that only texts holding them are
// searched for a credit mark or taken for fractions.
enum : unsigned char { KEEP = 1, WHITE = 2, NEGATIVE = 4, LETTER_C = 8, SLASH = 16 };

struct ByteTables {
    unsigned char action[256];
    unsigned char upper[256];
};

constexpr ByteTables make_byte_tables() {
    ByteTables t{};
    for (int c = 0; c < 256; ++c) {
        t.action[c] = KEEP;
        t.upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    for (int c = 0; c < 256; ++c) {
        if (is_white_space(static_cast<char>(c))) t.action[c] = c == ' ' ? KEEP | WHITE : WHITE;
    }
    for (unsigned char c : {'$', '+', ','}) t.action[c] = 0;
    for (unsigned char c : {'(', ')', '-'}) t.action[c] = NEGATIVE;
    t.action[static_cast<unsigned char>('C')] = KEEP | LETTER_C;
    t.action[static_cast<unsigned char>('c')] = KEEP | LETTER_C;
    t.action[static_cast<unsigned char>('/')] = KEEP | SLASH;
    return t;
}
constexpr ByteTables byte_tables = make_byte_tables();

}  // namespace

size_t clean_number_field(const char* source, size_t length, char* destination, char** start,
                          bool* fraction) {
    // Trim both ends by index: the field is never changed in place.
    size_t end = kernels().trimmed_length(source, length);
    size_t first = kernels().first_non_white(source, end);

    // Room is kept for a minus sign in front. Every byte is stored, and only a kept one
    // moves the end on, so that the loop has no branch.
    char* out = destination + 1;
    size_t n = 0;
    unsigned seen = 0;
    for (size_t i = first; i < end; ++i) {
        auto c = static_cast<unsigned char>(source[i]);
        unsigned action = byte_tables.action[c];
        out[n] = static_cast<char>(byte_tables.upper[c]);
        n += action & KEEP;
        seen |= action;
    }
    // The first "CR" after the cleaning is a credit mark.
    if (seen & LETTER_C) {
        for (size_t i = 0; i + 1 < n; ++i) {
            if (out[i] == 'C' && out[i + 1] == 'R') {
                memmove(out + i, out + i + 2, n - i - 2);
                n -= 2;
                seen |= NEGATIVE;
                break;
            }
        }
    }
    *fraction = (seen & SLASH) != 0;
    *start = destination;
    if (n == 0) {
        destination[0] = '0';
        destination[1] = '\0';
        return 1;
    }
    out[n] = '\0';
    if (!(seen & NEGATIVE)) {
        *start = out;
        return n;
    }
    destination[0] = '-';
    return n + 1;
}

const char* number_problem(const char* text, size_t length, const NumberSyntax& syntax,
                           bool* likely_decimal_mark) {
    *likely_decimal_mark = false;
    // The trimmed text, as the cleaning takes it.
    size_t end = length;
    while (end > 0 && is_white(text[end - 1])) --end;
    size_t start = 0;
    while (start < end && is_white(text[start])) ++start;

    // The kinds of its bytes, the first credit mark taken as a sign.
    bool letters = false;
    bool others = false;
    bool credit = false;
    int decimals = 0;
    int slashes = 0;
    long first_digit = -1;
    long last_digit = -1;
    for (size_t i = start; i < end; ++i) {
        char c = text[i];
        if (is_digit(c)) {
            if (first_digit < 0) first_digit = static_cast<long>(i);
            last_digit = static_cast<long>(i);
        } else if (!credit && upper(c) == 'C' && i + 1 < end && upper(text[i + 1]) == 'R') {
            credit = true;
            ++i;
        } else if (is_letter(c)) {
            letters = true;
        } else if (c == syntax.decimal) {
            ++decimals;
        } else if (c == '/') {
            ++slashes;
        } else if (!is_white(c) && c != syntax.grouping && c != '$' && c != '+' && c != '-' &&
                   c != '(' && c != ')') {
            others = true;
        }
    }
    if (letters) return "letters";
    if (others) return "characters that are not part of a number";
    if (decimals > 1) return "two decimal marks";
    if (first_digit < 0) return decimals + slashes > 0 ? "no digits" : nullptr;

    // Between the first digit and the last: signs and blanks break the number, but for the
    // blanks between the whole and the fraction of a mixed number (3 1/2).
    bool sign_inside = false;
    int blank_runs = 0;
    bool in_blanks = false;
    for (long i = first_digit; i <= last_digit; ++i) {
        char c = text[i];
        if (c == '-' || c == '+' || c == '(' || c == ')' ||
            (credit && upper(c) == 'C' && upper(text[i + 1]) == 'R')) {
            sign_inside = true;
        }
        bool blank = is_white(c);
        if (blank && !in_blanks) ++blank_runs;
        in_blanks = blank;
    }
    if (sign_inside) return "a sign inside the digits";
    if (slashes > 0) {
        // A fraction: digits, a slash, digits (1/2), the whole number and blanks before them
        // (3 1/2); no decimal mark, and a denominator other than 0.
        const char* slash = static_cast<const char*>(
            memchr(text + first_digit, '/', static_cast<size_t>(last_digit - first_digit)));
        if (slashes > 1 || decimals > 0 || slash == nullptr || blank_runs > 1) {
            return "a malformed fraction";
        }
        long at = slash - text;
        if (!is_digit(text[at - 1]) || !is_digit(text[at + 1])) return "a malformed fraction";
        if (blank_runs == 1) {
            // The blanks must stand before the numerator, not in it.
            long blank = first_digit;
            while (!is_white(text[blank])) ++blank;
            if (blank > at) return "a malformed fraction";
        }
        bool zero = true;
        for (long i = at + 1; i <= last_digit; ++i) {
            if (is_digit(text[i]) && text[i] != '0') zero = false;
        }
        if (zero) return "a zero denominator";
        return nullptr;
    }
    // With a decimal comma, blanks between digits group thousands (1 234,50).
    if (blank_runs > 0 && syntax.decimal != ',') return "blanks between digits";

    // A grouping mark groups thousands: exactly three digits follow it (and then the next
    // grouping mark, the decimal mark or the end of the digits). One before the last digit that
    // is not followed so is likely a decimal mark (12,50 or 12,5 when the comma groups; 12.50
    // or 1,234.56 when the point does).
    for (long i = static_cast<long>(start); i < last_digit; ++i) {
        if (text[i] != syntax.grouping) continue;
        long digits = 0;
        while (i + 1 + digits < static_cast<long>(end) && is_digit(text[i + 1 + digits])) {
            ++digits;
        }
        if (digits != 3) *likely_decimal_mark = true;
    }
    return nullptr;
}
