#include "translate/check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace {

struct ProblemText {
    const char* name;
    const char* one;
    const char* many;
};

// Indexed by Problem.
constexpr ProblemText problem_texts[PROBLEM_CLASSES] = {
    {"line shorter than the layout", "line shorter than the layout",
     "lines shorter than the layout"},
    {"line longer than the layout", "line longer than the layout", "lines longer than the layout"},
    {"blanks past the layout", "line with blanks past the layout",
     "lines with blanks past the layout"},
    {"not a number", "N field that is not a number", "N fields that are not numbers"},
    {"likely a decimal comma", "N field with a likely decimal comma",
     "N fields with a likely decimal comma"},
    {"line cut at 1,024 bytes", "line cut at 1,024 bytes", "lines cut at 1,024 bytes"},
    {"Ctrl-Z before the end", "Ctrl-Z before the end of the file",
     "Ctrl-Z bytes before the end of the file"},
    {"tab", "field with a tab", "fields with a tab"},
    {"control byte in a C field", "C field with a control byte", "C fields with a control byte"},
    {"bytes outside ASCII", "field with bytes outside ASCII", "fields with bytes outside ASCII"},
    {"layout with no fields", "layout with no fields", "layouts with no fields"},
    {"layout width", "layout whose width is not most lines' length",
     "layouts whose width is not most lines' length"},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A byte that is not a printable ASCII character: below 32, DEL, or from 128 on.
bool is_odd_byte(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte >= 127;
}

// Whether the n bytes at text hold an odd byte; text is followed by BUFFER_MARGIN readable
// bytes. Most lines hold none, and sixteen bytes are looked at in one go.
bool has_odd_bytes(const char* text, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i del = _mm_set1_epi8(127);
    __m128i odd = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // Bytes from 128 on are negative as signed bytes, so below the blank too.
        odd = _mm_or_si128(odd,
                           _mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, del)));
    }
    if (_mm_movemask_epi8(odd) != 0) return true;
#endif
    for (; i < n; ++i) {
        if (is_odd_byte(text[i])) return true;
    }
    return false;
}

// Whether a field of at most sixteen bytes is surely a number of the usual shape, with no
// comma that could be a decimal one: digits, blanks, one point, grouping commas, $ and signs
// outside the digits. A field it is not sure of is left to number_problem. text is followed
// by BUFFER_MARGIN readable bytes.
inline bool surely_a_number(const char* text, size_t n) {
#if defined(__SSE2__)
    if (n > 16) return false;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    auto bits = [](__m128i hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); };
    auto equal = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    unsigned in_field = (1u << n) - 1;
    unsigned digit = bits(_mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1))));
    unsigned blank = bits(equal(' '));
    unsigned point = bits(equal('.'));
    unsigned comma = bits(equal(','));
    unsigned sign = bits(
        _mm_or_si128(_mm_or_si128(equal('-'), equal('+')), _mm_or_si128(equal('('), equal(')'))));
    unsigned known = digit | blank | point | comma | sign | bits(equal('$'));
    if ((known & in_field) != in_field) return false;
    digit &= in_field;
    point &= in_field;
    if ((point & (point - 1)) != 0) return false;
    if (digit == 0) return point == 0;
    unsigned low = static_cast<unsigned>(__builtin_ctz(digit));
    unsigned high = 31u - static_cast<unsigned>(__builtin_clz(digit));
    unsigned inside = ((1u << high) - 1) & ~((2u << low) - 1);
    if (((blank | sign) & inside) != 0) return false;
    return high < 2 || ((comma >> (high - 2)) & 1) == 0;
#else
    (void)text;
    (void)n;
    return false;
#endif
}

// The first byte among n at text for which test holds, or -1.
template <typename Test>
long find_byte(const char* text, size_t n, Test test) {
    for (size_t i = 0; i < n; ++i) {
        if (test(text[i])) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

const char* problem_name(Problem problem) { return problem_texts[static_cast<int>(problem)].name; }

const char* problem_phrase(Problem problem, uint64_t count) {
    const ProblemText& text = problem_texts[static_cast<int>(problem)];
    return count == 1 ? text.one : text.many;
}

void make_check_plan(CheckPlan& plan, const FieldTable& table) {
    plan.count = 0;
    size_t offset = 0;
    for (int16_t j = 0; j < table.count; ++j) {
        const FieldSpec& field = table.fields[j];
        auto length = static_cast<size_t>(field.length < 0 ? 0 : field.length);
        plan.fields[plan.count++] = {field.type, offset, length,
                                     field.name != nullptr ? field.name : ""};
        offset += length;
    }
    plan.width = offset;
}

const char* number_problem(const char* text, size_t length, const NumberSyntax& syntax,
                           bool* decimal_comma) {
    *decimal_comma = false;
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
    if (blank_runs > 0) return "blanks between digits";

    // A comma and exactly two digits at the end of the digits, where the comma groups them,
    // is most likely a decimal comma (12,50).
    if (syntax.grouping == ',' && last_digit >= 2 && text[last_digit - 2] == ',' &&
        is_digit(text[last_digit - 1])) {
        *decimal_comma = true;
    }
    return nullptr;
}

bool line_is_clean(const CheckPlan& plan, const char* line, size_t text_length) {
    if (text_length != plan.width || has_odd_bytes(line, text_length)) return false;
    for (int j = 0; j < plan.count; ++j) {
        const CheckField& field = plan.fields[j];
        if (field.type == 'N' && !surely_a_number(line + field.offset, field.length)) {
            bool decimal_comma = false;
            if (number_problem(line + field.offset, field.length, plan.number, &decimal_comma) !=
                    nullptr ||
                decimal_comma) {
                return false;
            }
        }
    }
    return true;
}

size_t check_line(const CheckPlan& plan, const char* line, size_t text_length, LineEnd end,
                  Finding* out) {
    size_t count = 0;
    auto add = [&](Problem problem, const char* reason, int field, size_t column, size_t start,
                   size_t length) {
        out[count++] = {problem,
                        reason,
                        static_cast<int16_t>(field),
                        static_cast<uint32_t>(column),
                        static_cast<uint32_t>(start),
                        static_cast<uint32_t>(length)};
    };
    bool odd = has_odd_bytes(line, text_length);
    for (int j = 0; j < plan.count; ++j) {
        const CheckField& field = plan.fields[j];
        if (field.offset >= text_length) break;
        size_t n = text_length - field.offset;
        if (field.length < n) n = field.length;
        const char* text = line + field.offset;
        if (odd) {
            long at = find_byte(text, n, [](char c) { return c == '\t'; });
            if (at >= 0) add(Problem::tab, nullptr, j, field.offset + at + 1, field.offset, n);
            if (field.type == 'C') {
                at = find_byte(text, n, [](char c) {
                    auto byte = static_cast<unsigned char>(c);
                    return (byte < 32 && c != '\t') || byte == 127;
                });
                if (at >= 0) {
                    add(Problem::control_byte, nullptr, j, field.offset + at + 1, field.offset, n);
                }
            }
            if (plan.ascii_only && (field.type == 'C' || field.type == 'N')) {
                at =
                    find_byte(text, n, [](char c) { return static_cast<unsigned char>(c) >= 128; });
                if (at >= 0) {
                    add(Problem::not_ascii, nullptr, j, field.offset + at + 1, field.offset, n);
                }
            }
        }
        if (field.type == 'N' && !surely_a_number(text, n)) {
            bool decimal_comma = false;
            const char* reason = number_problem(text, n, plan.number, &decimal_comma);
            if (reason != nullptr) {
                add(Problem::not_a_number, reason, j, field.offset + 1, field.offset, n);
            } else if (decimal_comma) {
                add(Problem::decimal_comma, nullptr, j, field.offset + 1, field.offset, n);
            }
        }
    }
    if (text_length > plan.width) {
        const char* rest = line + plan.width;
        size_t n = text_length - plan.width;
        if (odd) {
            long at = find_byte(rest, n, [](char c) { return c == '\t'; });
            if (at >= 0) add(Problem::tab, nullptr, -1, plan.width + at + 1, plan.width, n);
        }
        bool blanks = find_byte(rest, n, [](char c) { return c != ' '; }) < 0;
        add(blanks ? Problem::trailing_blanks : Problem::long_line, nullptr, -1, plan.width + 1,
            plan.width, n);
    } else if (text_length < plan.width) {
        // The field that the line ends in, or the first one past its end.
        int j = 0;
        while (j < plan.count && (plan.fields[j].offset + plan.fields[j].length <= text_length ||
                                  plan.fields[j].length == 0)) {
            ++j;
        }
        size_t start = j < plan.count ? plan.fields[j].offset : text_length;
        if (start > text_length) start = text_length;
        add(Problem::short_line, nullptr, j < plan.count ? j : -1, text_length + 1, start,
            text_length - start);
    }
    if (end == LineEnd::cut) add(Problem::cut_line, nullptr, -1, text_length + 1, text_length, 0);
    if (end == LineEnd::ctrl_z) add(Problem::ctrl_z, nullptr, -1, text_length + 1, text_length, 0);
    return count;
}

size_t show_visible(char* out, size_t size, const char* text, size_t length, size_t limit) {
    if (size == 0) return 0;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    size_t shown = length < limit ? length : limit;
    for (size_t i = 0; i < shown; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 128) {
            put('M');
            put('-');
            byte = static_cast<unsigned char>(byte - 128);
        }
        if (byte < 32 || byte == 127) {
            put('^');
            put(static_cast<char>(byte ^ 0x40));
        } else {
            put(static_cast<char>(byte));
        }
    }
    if (shown < length) {
        put('.');
        put('.');
        put('.');
    }
    out[n] = '\0';
    return n;
}
