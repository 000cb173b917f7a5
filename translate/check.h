#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "instructions/instruction_file.h"
#include "textio/encoding.h"
#include "translate/layout_plan.h"
#include "translate/numeric_form.h"

// The check of a from-file against its layout: what in each line the translation cannot give
// faithfully. The record loop classifies every line it reads (rk --check lists the problems,
// an ordinary run counts them and warns), by the functions below, which keep no state of
// their own: the same bytes give the same findings on every path and every CPU count.

// The classes of problems, in the order the summary lists them.
enum class Problem : unsigned char {
    short_line,       // a line shorter than the layout
    long_line,        // longer, with more text past the layout
    trailing_blanks,  // longer, with blanks only past the layout
    not_a_number,     // an N field that is no number after the cleaning
    decimal_comma,    // an N field whose comma is likely a decimal comma
    cut_line,         // a line cut at 1,024 bytes: its rest is read as the next line
    ctrl_z,           // a Ctrl-Z before the end of the file
    tab,              // a tab, which ends a translation
    control_byte,     // a NUL or another control byte in a C field
    not_ascii,        // bytes outside ASCII (no code page given)
    bad_encoding,     // bytes not valid in the code page given (--encoding)
    no_fields,        // an instruction-file with no fields
    layout_width,     // the layout's width differs from most lines' length
};
inline constexpr int PROBLEM_CLASSES = 13;

// The class's name as report lines, the summary and the CSV copy show it.
const char* problem_name(Problem problem);
// What count problems of the class are, as the warning after an ordinary run says it ("3
// lines shorter than the layout", "1 line shorter than the layout").
const char* problem_phrase(Problem problem, uint64_t count);

// How a line read from the from-file ended.
enum class LineEnd : unsigned char {
    line_end,   // an LF (or CR LF)
    ctrl_z,     // a Ctrl-Z inside the line: the next line starts after it
    cut,        // the line reader's 1,024 bytes were used up: the rest is the next line
    input_end,  // the last line, with no line end
};

// One problem of one line. Columns are 1-based; field is the index of the layout entry
// (-1 for a problem of the whole line); the text is text_length bytes of the line from
// text_start on, as it stands.
struct Finding {
    Problem problem;
    const char* reason;  // what makes the N field no number, or nullptr
    int16_t field;
    uint32_t column;
    uint32_t text_start;
    uint32_t text_length;
};
// The most findings that one line can give: a few for each field and the line's own.
inline constexpr size_t MAX_LINE_FINDINGS = 3 * MAX_FIELDS + 4;

// Finds the problems of one line that is not empty: line holds text_length characters before
// its line end (no CR among them) and BUFFER_MARGIN readable bytes after them. Puts them at out
// in column order, and gives how many.
size_t check_line(const LayoutPlan& plan, const char* line, size_t text_length, LineEnd end,
                  Finding* out);

// Whether a field of at most sixteen bytes is surely a number of the usual shape, with no
// comma that could be a decimal one: digits, blanks, one point or one fraction (3 1/2),
// grouping commas, $, signs and a closing CR outside the digits. A field it is not sure of is
// left to number_problem. text is followed by BUFFER_MARGIN readable bytes.
inline bool surely_a_number(const char* text, size_t n) {
#if defined(__SSE2__)
    if (n > 16) return false;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    auto bits = [](__m128i hits) { return static_cast<unsigned>(_mm_movemask_epi8(hits)); };
    auto equal = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    unsigned in_field = (1u << n) - 1;
    __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                   _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    unsigned digit = bits(digits) & in_field;
    unsigned blank = bits(equal(' '));
    unsigned point = bits(equal('.'));
    unsigned comma = bits(equal(',')) & in_field;
    unsigned slash = bits(equal('/')) & in_field;
    unsigned sign = bits(
        _mm_or_si128(_mm_or_si128(equal('-'), equal('+')), _mm_or_si128(equal('('), equal(')'))));
    // C and R in either case: (byte | 0x20) is c or r.
    __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    unsigned letter_c = bits(_mm_cmpeq_epi8(lower, _mm_set1_epi8('c'))) & in_field;
    unsigned letter_r = bits(_mm_cmpeq_epi8(lower, _mm_set1_epi8('r'))) & in_field;
    unsigned known =
        digit | blank | point | comma | slash | sign | letter_c | letter_r | bits(equal('$'));
    if ((known & in_field) != in_field) return false;
    point &= in_field;
    if ((point & (point - 1)) != 0) return false;
    if (digit == 0) return (point | slash | letter_c | letter_r) == 0;
    unsigned high = 31u - static_cast<unsigned>(__builtin_clz(digit));
    if ((letter_c | letter_r) != 0) {
        // One credit mark, after every digit.
        unsigned at = static_cast<unsigned>(__builtin_ctz(letter_c | 1u << 16));
        if (letter_c != 1u << at || letter_r != 2u << at || at < high) return false;
    }
    unsigned low = static_cast<unsigned>(__builtin_ctz(digit));
    unsigned inside = ((1u << high) - 1) & ~((2u << low) - 1);
    if ((sign & inside) != 0) return false;
    blank &= inside;
    if (slash == 0) return blank == 0 && (high < 2 || ((comma >> (high - 2)) & 1) == 0);
    // A fraction: one slash between digits, no point or comma, the blanks before the slash
    // in one run, a denominator that is not 0.
    if ((slash & (slash - 1)) != 0 || (slash & inside) == 0 || point != 0 || comma != 0) {
        return false;
    }
    unsigned at = static_cast<unsigned>(__builtin_ctz(slash));
    if ((digit & (slash >> 1)) == 0 || (digit & (slash << 1)) == 0 || (blank >> at) != 0) {
        return false;
    }
    if (blank != 0) {
        unsigned run = blank >> __builtin_ctz(blank);
        if ((run & (run + 1)) != 0) return false;
    }
    unsigned nonzero = digit & ~bits(equal('0'));
    return (nonzero >> at) != 0;
#else
    (void)text;
    (void)n;
    return false;
#endif
}

bool line_is_clean_slowly(const LayoutPlan& plan, const char* line, size_t text_length, bool plain);

// Whether a line has no problem at all: the quick test of the usual line, which check_line
// would find nothing in. line holds text_length characters and BUFFER_MARGIN readable bytes
// after them; plain says that they are known to be all printable ASCII characters
// (bytes_are_plain in textio/lines.h).
inline bool line_is_clean(const LayoutPlan& plan, const char* line, size_t text_length,
                          bool plain) {
    if (text_length != plan.width || !plain) {
        return line_is_clean_slowly(plan, line, text_length, plain);
    }
    for (int k = 0; k < plan.number_count; ++k) {
        const LayoutEntry& field = plan.entries[plan.numbers[k]];
        if (!field.form.plain() || !surely_a_number(line + field.offset, field.length)) {
            return line_is_clean_slowly(plan, line, text_length, plain);
        }
    }
    return true;
}

// Whether an N field's text (length bytes) is a number after the cleaning: nullptr when it is,
// else what makes it none ("letters", "blanks between digits", ...). *decimal_comma is set when
// it is a number whose comma is likely a decimal comma (a comma and exactly two digits at the
// end, while the comma is the grouping mark).
const char* number_problem(const char* text, size_t length, const NumberSyntax& syntax,
                           bool* decimal_comma);

// The text of a finding as report lines show it: control bytes as ^X, DEL as ^?, bytes from
// 128 on as M- and the byte below it (as cat -v shows them), so that no text drives a
// terminal. Puts at most limit bytes of the text (and "..." after it when there is more) into
// out, which holds size bytes, ended with a NUL; gives the length.
size_t show_visible(char* out, size_t size, const char* text, size_t length, size_t limit);

// The same for a text in the code page of encoding (nullptr, or one not active: show_visible):
// the text as UTF-8, each character as it is but the control characters, C0 and DEL as ^X and
// C1 (U+0080 to U+009F) as M-^X, and each byte not valid in the code page as show_visible shows
// it. limit counts characters.
size_t show_decoded(char* out, size_t size, const char* text, size_t length, size_t limit,
                    const TextEncoding* encoding);
