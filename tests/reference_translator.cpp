/*
 * Translates a from-file held in memory into the bytes of the to-file, so that a test can compare
 * another program's output with them. The text is cut into lines of limited length, each line is
 * sliced by the layout's field lengths, and the slices are written as quoted text or as numbers.
 * Numbers pass through cleaning, then a fraction or implied-decimals step, and with implied
 * decimals a final check of their form. Output gathers in one buffer that the field writer and the
 * translating loop share, so the order of their calls is the order of the bytes. A tab ends the
 * work early, with the line's number and the bytes written so far.
 */
#include "tests/reference_translator.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Everything here follows the written rules step by step, in the plainest code: no speed, no
// cleverness, and no piece of the program's own.

namespace reference {

namespace {

constexpr size_t LINE_CAPACITY = 1025;  // the record buffer, its end mark included
constexpr char CTRL_Z = 26;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The next line, from *position on: at most LINE_CAPACITY - 1 bytes are taken; a CR is taken
// and not stored; an LF is stored and ends the line; a Ctrl-Z is taken, not stored, and ends
// the line. No byte stored: no line, the input ends.
bool read_line(std::string_view from, size_t* position, std::string* line) {
    line->clear();
    size_t taken = 0;
    // The limit counts bytes taken, not bytes stored, so dropped CRs use up room too. A line of
    // 1100 letters comes back as a piece of 1024 and then a second piece with the other 76;
    // callers count them as two lines.
    while (taken < LINE_CAPACITY - 1 && *position < from.size()) {
        char c = from[(*position)++];
        ++taken;
        // With bytes already stored, the line is returned without an LF and the next call reads on
        // after the Ctrl-Z. With nothing stored, the result is false and the input ends here,
        // whatever follows.
        if (c == CTRL_Z) break;
        if (c == '\r') {
            // A piece that holds nothing but CRs is no line: the next starts after it.
            if (taken == LINE_CAPACITY - 1 && line->empty()) taken = 0;
            continue;
        }
        *line += c;
        if (c == '\n') break;
    }
    // A blank line still holds its LF, so it counts as a line and does not end the input.
    return !line->empty();
}

// The to-file: texts have every LF written as CR LF, single characters go as they are.
class ToFile {
  public:
    void text(std::string_view text) {
        for (char c : text) {
            if (c == '\n') bytes_ += '\r';
            bytes_ += c;
        }
    }
    // Quotes, commas and the closing Ctrl-Z go through here, as does the text that must keep a
    // lone LF.
    void character(char c) { bytes_ += c; }
    std::string& bytes() { return bytes_; }

  private:
    std::string bytes_;
};

// Writes one field with its quotes and, in the field-per-line form, its line end; the commas are
// left to translate. It keeps references to the buffer and the options, so both must outlive it.
class Writer {
  public:
    Writer(ToFile& out, const Options& options) : out_(out), options_(options) {}

    // A C field (trimmed of trailing white space) or a B field (blanks), in double quotes.
    void text_field(std::string_view text, int length, char type) {
        out_.character('"');
        if (type == 'B') {
            // The blanks come from the length and not from the text, so a record that ends inside
            // a B field still gets the full width.
            for (int i = 0; i < length; ++i) out_.character(' ');
        } else {
            std::string copy(text.substr(0, static_cast<size_t>(length)));
            while (!copy.empty() && is_white(copy.back())) copy.pop_back();
            // Doubling comes after the cut and the trim, so the field length counts the quotes of
            // the input and not the added ones: a"b is written as "a""b".
            if (options_.csv) {
                std::string doubled;
                for (char c : copy) {
                    doubled += c;
                    if (c == '"') doubled += '"';
                }
                copy = doubled;
            }
            out_.text(copy);
        }
        out_.character('"');
        if (options_.field_per_line) out_.text("\n");
    }

    // A negative decimals means that the field has no implied decimals; formed_number then returns
    // its text without checking the form.
    void numeric_field(std::string_view text, int decimals = -1, bool zoned = false) {
        out_.text(formed_number(text, decimals, zoned));
        if (options_.field_per_line) out_.text("\n");
    }

  private:
    ToFile& out_;
    const Options& options_;
};

// scan_integer: blanks, tabs and LFs skipped, an optional minus sign, then decimal digits; no
// digits give 0; a magnitude beyond 2^63 - 1 stays there. The cursor stops on the first
// character not used.
int64_t scan_integer(std::string_view text, size_t* cursor) {
    while (*cursor < text.size() &&
           (text[*cursor] == ' ' || text[*cursor] == '\t' || text[*cursor] == '\n')) {
        ++*cursor;
    }
    bool negative = false;
    if (*cursor < text.size() && text[*cursor] == '-') {
        negative = true;
        ++*cursor;
    }
    const int64_t most = INT64_MAX;
    int64_t magnitude = 0;
    while (*cursor < text.size() && text[*cursor] >= '0' && text[*cursor] <= '9') {
        int digit = text[*cursor] - '0';
        // Tests for overflow before multiplying. With 922337203685477580 so far, a 7 still fits
        // and gives exactly 2^63 - 1, while an 8 makes the limit 922337203685477579 and the
        // magnitude is held at the top. Further digits leave it there but are still consumed, so
        // the cursor ends after the number.
        if (magnitude > (most - digit) / 10) {
            magnitude = most;
        } else {
            magnitude = magnitude * 10 + digit;
        }
        ++*cursor;
    }
    // The magnitude is at most 2^63 - 1, so the negation cannot overflow.
    return negative ? -magnitude : magnitude;
}

// The digits of one conversion: value = d0.d1d2... times 10^exponent.
struct Digits {
    // The 16th digit serves to round the 15th and is then dropped; entries from count on are not
    // set and must not be read.
    int digit[16];
    int count;
    int exponent;
};

// Rounds half up so that digit i is the last significant one.
void round_digits(Digits& d, int i) {
    // With no digit after i there is nothing to round. The digits after i are not removed here, so
    // a caller must stop writing at i by itself.
    if (i + 1 >= d.count) return;
    if (d.digit[i + 1] < 5) return;
    int k = i;
    for (;;) {
        d.digit[k] += 1;
        if (d.digit[k] < 10) return;
        d.digit[k] = 0;
        // The carry ran through nothing but nines: 9.96 rounded at index 1 becomes the single
        // digit 1 with the exponent raised from 0 to 1, which reads as 10.
        if (k == 0) {
            d.digit[0] = 1;
            d.count = 1;
            d.exponent += 1;
            return;
        }
        --k;
    }
}

// Expects v without a sign and finite. It scales v to one digit before the point, then takes the
// digits off one by one. Each product is rounded in binary, so replacing these steps by a division
// or a power function could change the last digits.
void generate_digits(Digits& d, double v) {
    d.exponent = 0;
    d.count = 0;
    if (v == 0) {
        d.digit[0] = 0;
        d.count = 1;
        return;
    }
    while (v >= 1000000.0) {
        v = v * 0.000001;
        d.exponent += 6;
    }
    while (v >= 10.0) {
        v = v * 0.1;
        d.exponent += 1;
    }
    // Scales up values below 1 that were not scaled down above: 0.25 becomes 2.5 with exponent -1.
    if (d.exponent == 0) {
        while (v <= 0.000001) {
            v = v * 1000000.0;
            d.exponent -= 6;
        }
        while (v < 1.0) {
            v = v * 10.0;
            d.exponent -= 1;
        }
    }
    for (;;) {
        int digit = 0;
        // The digit is the number of ones that can be subtracted; the rest times ten gives the
        // next. 2.5 yields 2, then 5, and stops because nothing is left.
        while (v >= 1.0) {
            v = v - 1.0;
            digit += 1;
        }
        d.digit[d.count++] = digit;
        if (d.count == 16) {
            round_digits(d, 14);
            if (d.count > 15) d.count = 15;
            return;
        }
        if (v == 0) return;
        v = v * 10.0;
    }
}

}  // namespace

// Applies the same cutting rules as translate, so an index here plus one is the line number
// translate counts. Pieces keep their LF and have lost their CRs.
std::vector<std::string> read_lines(std::string_view from) {
    std::vector<std::string> lines;
    size_t position = 0;
    std::string line;
    while (read_line(from, &position, &line)) lines.push_back(line);
    return lines;
}

// Brings an N field to plain text with any minus in front: (1,234.50) becomes -1234.50 and 5-
// becomes -5. Blanks inside the text stay, since they separate the whole part of a mixed fraction.
// Other characters are kept, so the result need not be a number.
std::string clean_number(std::string_view field) {
    std::string text(field);
    while (!text.empty() && is_white(text.back())) text.pop_back();
    size_t first = 0;
    while (first < text.size() && is_white(text[first])) ++first;
    text.erase(0, first);

    bool negative = false;
    std::string kept;
    for (char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == '$' || c == '+' || c == ',') continue;
        if (c == '(' || c == ')' || c == '-') {
            negative = true;
            continue;
        }
        kept += c;
    }
    // Upper case first, so that a credit mark in small letters is found as well; other letters
    // come out in upper case too.
    for (char& c : kept) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    size_t cr = kept.find("CR");
    if (cr != std::string::npos) {
        kept.erase(cr, 2);
        negative = true;
    }
    // The sign is dropped when nothing else remains, so a lone minus gives 0. The result is thus
    // never empty, and formed_number_as_written relies on that when it reads the first character.
    if (kept.empty()) return "0";
    return negative ? "-" + kept : kept;
}

// Reads either a/b or a whole part, one separating character, then a/b. 3/4 gives 0.75, and -1 1/2
// gives -1.5.
double fraction_value(std::string_view text) {
    size_t cursor = 0;
    int64_t whole = scan_integer(text, &cursor);
    double value;
    if (cursor < text.size() && text[cursor] == '/') {
        ++cursor;
        int64_t denominator = scan_integer(text, &cursor);
        value =
            denominator == 0 ? 0.0 : static_cast<double>(whole) / static_cast<double>(denominator);
    } else {
        if (cursor < text.size()) ++cursor;
        int64_t numerator = scan_integer(text, &cursor);
        if (cursor < text.size()) ++cursor;
        int64_t denominator = scan_integer(text, &cursor);
        // A zero denominator makes the whole value 0, the whole part included.
        if (denominator == 0) {
            value = 0.0;
        } else {
            double part = static_cast<double>(numerator) / static_cast<double>(denominator);
            // The sign is taken from the text because a whole part of -0 scans as 0: -0 1/2 must
            // give -0.5. The part is subtracted for negative numbers, or -1 1/2 would come out as
            // -0.5.
            bool minus = !text.empty() && text[0] == '-';
            value = minus ? static_cast<double>(whole) - part : static_cast<double>(whole) + part;
        }
    }
    // A negative zero equals 0 as well, so it is returned as plain 0.0.
    return value == 0 ? 0.0 : value;
}

// Writes exponents 0 to 11 in plain form and others with an E. With precision 2, 1.5 gives 1.50,
// 12 gives 12, and 0.25 gives 2.50E-1.
std::string number_form(double value, int precision) {
    std::string text;
    if (value < 0) {
        text += '-';
        value = -value;
    }
    Digits d;
    generate_digits(d, value);
    auto digit_at = [&d](int index) {
        return static_cast<char>('0' + (index < d.count ? d.digit[index] : 0));
    };
    if (d.exponent >= 0 && d.exponent <= 11) {
        while (d.count > 1 && d.digit[d.count - 1] == 0) --d.count;
        // With its trailing zeros dropped, a value whose digits all stand before the point is
        // whole and gets no decimals.
        int decimals = d.count <= d.exponent + 1 ? 0 : precision;
        round_digits(d, d.exponent + decimals);
        // Must follow the rounding, which can raise the exponent: 9.996 with two decimals turns
        // into digit 1 with exponent 1, and four digits are written for 10.00.
        int written = d.exponent + 1 + decimals;
        for (int index = 0; index < written; ++index) {
            if (index == d.exponent + 1) text += '.';
            text += digit_at(index);
        }
    } else {
        round_digits(d, precision);
        text += digit_at(0);
        if (precision > 0) {
            text += '.';
            for (int index = 1; index <= precision; ++index) text += digit_at(index);
        }
        text += 'E';
        if (d.exponent < 0) text += '-';
        text += std::to_string(d.exponent < 0 ? -d.exponent : d.exponent);
    }
    return text;
}

// An empty result means equal. Otherwise the text shows up to 120 bytes of both sides, starting at
// most 40 before the first difference; for byte 100 that is from byte 60 on. If one side is the
// start of the other, the difference is at the shorter one's end.
std::string where_they_differ(std::string_view got, std::string_view expected) {
    if (got == expected) return "";
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    size_t from = at < 40 ? 0 : at - 40;
    auto shown = [from](std::string_view text) {
        std::string escaped;
        for (size_t i = from; i < text.size() && i < from + 120; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            // A backslash is doubled so that it cannot be mistaken for the start of a byte shown
            // in hex.
            if (c == '\\') {
                escaped += "\\\\";
            } else if (c >= 32 && c < 127) {
                escaped += static_cast<char>(c);
            } else {
                const char* hex = "0123456789abcdef";
                escaped += "\\x";
                escaped += hex[c >> 4];
                escaped += hex[c & 15];
            }
        }
        return escaped;
    };
    return "they differ at byte " + std::to_string(at) + " (of " + std::to_string(got.size()) +
           " and " + std::to_string(expected.size()) + "), from byte " + std::to_string(from) +
           " on:\n  got:      " + shown(got) + "\n  expected: " + shown(expected);
}

namespace {

// The sign and the digits, the last d of them decimals, leading zeros dropped but one.
std::string with_decimals(bool negative, const std::string& given, int d) {
    // Pads so that at least one digit stands before the point: 5 with two decimals becomes 005 and
    // then 0.05. Expects d to be zero or more and given to hold digits alone; an empty given
    // counts as 0.
    auto need = static_cast<size_t>(d) + 1;
    std::string digits =
        given.size() < need ? std::string(need - given.size(), '0') + given : given;
    size_t whole = digits.size() - static_cast<size_t>(d);
    size_t first = 0;
    while (first + 1 < whole && digits[first] == '0') ++first;
    std::string text;
    if (negative) text.push_back('-');
    text.append(digits, first, whole - first);
    if (d > 0) {
        text.push_back('.');
        text.append(digits, whole, std::string::npos);
    }
    return text;
}

// An empty text passes. The zoned form needs this for a field of one character, whose last digit
// has nothing before it.
bool all_digits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

// Whether a field is a number of implied decimals: a number by the N rules (digits, one
// decimal point, grouping commas, $ and signs around the digits, a first CR that is a credit
// mark, or a fraction), with a digit, and with a decimal point wherever its commas group
// thousands (exactly three digits after each before the last digit). Blanks alone are one.
bool implied_decimals_form(std::string_view field) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    size_t first = 0;
    size_t end = field.size();
    while (first < end && white(field[first])) ++first;
    while (end > first && white(field[end - 1])) --end;
    std::string_view t = field.substr(first, end - first);
    if (t.empty()) return true;
    size_t credit = std::string_view::npos;
    int points = 0;
    int slashes = 0;
    std::vector<size_t> digits;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = upper(t[i]);
        if (digit(c)) {
            digits.push_back(i);
        } else if (c == 'C' && credit == std::string_view::npos && i + 1 < t.size() &&
                   upper(t[i + 1]) == 'R') {
            // Steps over the R as well, which would otherwise be refused as a letter in the next
            // round.
            credit = i++;
        } else if (c >= 'A' && c <= 'Z') {
            return false;
        } else if (c == '.') {
            ++points;
        } else if (c == '/') {
            ++slashes;
        } else if (!white(c) && std::string_view(",$+-()").find(c) == std::string_view::npos) {
            return false;
        }
    }
    if (points > 1 || digits.empty()) return false;
    // From here on the span from the first to the last digit is judged: signs and the credit mark
    // may stand around it but not inside, so -12 and 12- pass and 1-2 does not.
    size_t low = digits.front();
    size_t high = digits.back();
    int runs = 0;
    for (size_t i = low; i <= high; ++i) {
        char c = t[i];
        if (std::string_view("+-()").find(c) != std::string_view::npos) return false;
        // A C that got this far belongs to the credit mark, since other letters have already
        // returned, so the character after it exists.
        if (credit != std::string_view::npos && upper(c) == 'C' && upper(t[i + 1]) == 'R') {
            return false;
        }
        if (white(c) && !white(t[i - 1])) ++runs;
    }
    if (slashes > 0) {
        size_t slash = t.find('/', low);
        if (slashes > 1 || points > 0 || slash == std::string_view::npos || slash > high ||
            runs > 1 || !digit(t[slash - 1]) || !digit(t[slash + 1])) {
            return false;
        }
        // The one gap allowed in a fraction is the one after the whole part: 1 1/2 passes, 1/2 3
        // does not. The return below also refuses a denominator of zeros.
        if (runs == 1 && t.find_first_of(" \t\n\r", low) > slash) return false;
        return t.substr(slash + 1, high - slash).find_first_of("123456789") !=
               std::string_view::npos;
    }
    if (runs > 0) return false;
    bool grouped = t.find(',') != std::string_view::npos;
    bool likely_decimal = false;
    for (size_t i = 0; i < high; ++i) {
        if (t[i] != ',') continue;
        size_t n = 0;
        while (i + 1 + n < t.size() && digit(t[i + 1 + n])) ++n;
        // A comma not followed by exactly three digits does not group thousands. So 1,234 is
        // refused, while 1,234.50 passes by its point and 12,34 by its two digits.
        if (n != 3) likely_decimal = true;
    }
    return !grouped || points > 0 || likely_decimal;
}

// Accepts an optional minus, digits with at most one point, and an optional E with its exponent,
// which covers what number_form writes. A lone minus or point fails for want of a digit.
bool is_decimal_text(const std::string& s) {
    size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && s[i] == 'E') {
        ++i;
        if (i < s.size() && s[i] == '-') ++i;
        size_t exponent = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

// Sets *fits to false when a zoned field is not in zoned form and otherwise leaves it alone, so
// the caller must start it as true.
std::string formed_number_as_written(std::string_view field, int decimals, bool zoned, bool* fits);

std::string formed_number(std::string_view field, int decimals, bool zoned) {
    bool fits = true;
    std::string written = formed_number_as_written(field, decimals, zoned, &fits);
    if (decimals < 0) return written;
    // With decimals, a field of no number of its form is written empty.
    if (zoned) return fits ? written : "";
    // Both tests are needed: 1,234 is cleaned to 1234, which looks like a proper number, and only
    // the field itself shows the comma that rules it out.
    return implied_decimals_form(field) && is_decimal_text(written) ? written : "";
}

std::string formed_number_as_written(std::string_view field, int decimals, bool zoned, bool* fits) {
    if (zoned) {
        auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        size_t first = 0;
        size_t end = field.size();
        while (first < end && white(field[first])) ++first;
        while (end > first && white(field[end - 1])) --end;
        // A blank field gives 0 without decimals, whatever decimals asks for.
        if (first == end) return "0";
        std::string_view text = field.substr(first, end - first);
        // The position in the string is the digit, and the string chosen is the sign. With two
        // decimals, 12C gives the digits 123 and 1.23, and 12L gives -1.23.
        const std::string plus = "{ABCDEFGHI";
        const std::string minus = "}JKLMNOPQR";
        char last = text.back();
        int digit = -1;
        bool negative = false;
        if (last >= '0' && last <= '9') {
            digit = last - '0';
        } else if (plus.find(last) != std::string::npos) {
            digit = static_cast<int>(plus.find(last));
        } else if (minus.find(last) != std::string::npos) {
            digit = static_cast<int>(minus.find(last));
            negative = true;
        }
        if (digit >= 0 && all_digits(text.substr(0, text.size() - 1))) {
            std::string digits(text.substr(0, text.size() - 1));
            digits += static_cast<char>('0' + digit);
            return with_decimals(negative, digits, decimals < 0 ? 0 : decimals);
        }
        // Plain digits with a sign of their own, before them or after them.
        auto sign = [](char c) { return c == '-' || c == '+'; };
        // A field such as -123 comes here although its last character is a digit, because the rest
        // before it is not digits alone. Two characters are the least that can hold a sign and a
        // digit.
        if (text.size() >= 2 && (sign(text.front()) || sign(text.back()))) {
            bool leading = sign(text.front());
            std::string_view digits = leading ? text.substr(1) : text.substr(0, text.size() - 1);
            if (all_digits(digits)) {
                return with_decimals((leading ? text.front() : text.back()) == '-',
                                     std::string(digits), decimals < 0 ? 0 : decimals);
            }
        }
        *fits = false;
        decimals = -1;  // not zoned: written as an N field
    }
    std::string cleaned = clean_number(field);
    // Fractions carry their own scale, so the implied decimals are not applied to them.
    if (cleaned.find('/') != std::string::npos) return number_form(fraction_value(cleaned));
    if (decimals < 0) return cleaned;
    bool negative = cleaned[0] == '-';
    std::string digits = cleaned.substr(negative ? 1 : 0);
    // Tells a 0 that stands for an empty field from one that was written: with two decimals, a
    // blank field stays 0 and a field of 0 becomes 0.00. A number with its own point, such as
    // 12.5, also stays as it is.
    bool nothing = cleaned == "0" && field.find('0') == std::string_view::npos;
    if (digits.empty() || !all_digits(digits) || nothing) return cleaned;
    return with_decimals(negative, digits, decimals);
}

Translation translate(std::string_view from, const std::vector<Field>& fields,
                      const Options& options) {
    ToFile out;
    Writer writer(out, options);
    const int count = static_cast<int>(fields.size());

    // The last entry that gets a comma after it: the one before the table's last entry, or
    // for standard CSV the one before the last entry that is written at all.
    int last_written = count - 1;
    if (options.csv) {
        while (last_written >= 0 && fields[last_written].type == 'S') --last_written;
    }

    if (options.title_mode != 0) {
        for (int i = 0; i < count; ++i) {
            const Field& field = fields[i];
            // Records leave out S fields, so standard CSV leaves their names out too and the
            // title's columns match the data.
            if (options.csv && field.type == 'S') continue;
            if (options.title_mode == 'q' || options.title_mode == 'Q') {
                // Passing the name's own size as the length keeps it from being cut; quoting,
                // trimming and doubling are those of a C field.
                writer.text_field(field.name, static_cast<int>(field.name.size()), 'C');
            } else if (options.csv && field.name.find_first_of(",\"\r\n") != std::string::npos) {
                // A plain name that standard CSV must quote, on the title's one line.
                out.character('"');
                for (char c : field.name) {
                    if (c == '"') out.character('"');
                    out.character(c);
                }
                out.character('"');
            } else {
                out.text(field.name);
            }
            if (i < last_written) out.character(',');
        }
        out.text("\n");
    }

    Translation result;
    size_t position = 0;
    std::string record;
    while (read_line(from, &position, &record)) {
        // Counted before the checks below, so blank lines and the line with the tab are in the
        // count.
        ++result.lines;
        if (record[0] == '\n') continue;
        if (record.find('\t') != std::string::npos) {
            result.tab_line = result.lines;
            // The tab is looked for before any field of the record is written, so the output ends
            // with the record before it and has no closing Ctrl-Z.
            result.to_file = out.bytes();
            return result;
        }
        // The LF is not data, so it must not bring another field into play. A piece cut at the
        // length limit has none to take off.
        long remaining = static_cast<long>(record.size()) - (record.back() == '\n' ? 1 : 0);
        size_t at = 0;
        // A short record writes fewer fields: the loop stops once its data is used up. This also
        // keeps at inside the record, as substr below throws when it starts past the end.
        for (int j = 0; j < count && remaining > 0; ++j) {
            const Field& field = fields[j];
            if (field.type != 'S') {
                std::string_view text = std::string_view(record).substr(at);
                // The slice may still end with the record's LF when the data is shorter than the
                // field; the text and number steps remove it as white space.
                text = text.substr(0, static_cast<size_t>(field.length));
                if (field.type == 'N' || field.type == 'Z') {
                    writer.numeric_field(text, field.decimals, field.type == 'Z');
                } else {
                    writer.text_field(text, field.length, field.type);
                }
                if (j < last_written && !options.field_per_line) out.character(',');
            }
            // S fields write nothing but still move the position forward, as the others do.
            at += static_cast<size_t>(field.length);
            remaining -= field.length;
        }
        // In the field-per-line form the fields have ended their own lines, so this leaves an
        // empty line between records.
        out.text("\n");
    }
    if (!options.csv) out.character(CTRL_Z);
    result.to_file = out.bytes();
    return result;
}

}  // namespace reference
