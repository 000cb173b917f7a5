#include "translate/check.h"

#include <cstring>

#include "translate/export_fields.h"
#include "translate/json_text.h"
#include "translate/numeric.h"

namespace {

// The wordings of one class. The table below is indexed by the number of the enum value, so a
// class added to the enum needs its row at the same place, or the texts after it shift.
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
    {"likely a decimal point", "N field with a likely decimal point",
     "N fields with a likely decimal point"},
    {"not a date", "D field that is not a date", "D fields that are not dates"},
    {"line cut at 1,024 bytes", "line cut at 1,024 bytes", "lines cut at 1,024 bytes"},
    {"Ctrl-Z before the end", "Ctrl-Z before the end of the file",
     "Ctrl-Z bytes before the end of the file"},
    {"tab", "field with a tab", "fields with a tab"},
    {"control byte in a C field", "C field with a control byte", "C fields with a control byte"},
    {"bytes outside ASCII", "field with bytes outside ASCII", "fields with bytes outside ASCII"},
    {"bytes not valid in the code page", "field with bytes not valid in the code page",
     "fields with bytes not valid in the code page"},
    {"C1 control character", "field with a C1 control character",
     "fields with a C1 control character"},
    {"likely UTF-8", "field that is likely UTF-8", "fields that are likely UTF-8"},
    {"CR without LF", "line with a CR without LF", "lines with a CR without LF"},
    {"layout with no fields", "layout with no fields", "layouts with no fields"},
    {"layout width", "layout whose width is not most lines' length",
     "layouts whose width is not most lines' length"},
};

// Whether the n bytes at text hold a byte that is not a printable ASCII character: below 32,
// DEL, or from 128 on. text is followed by BUFFER_MARGIN readable bytes.
bool has_odd_bytes(const char* text, size_t n) {
    return !kernels().bytes_are_plain(text, n, false);
}

// The first byte among n at text that is not valid in the code page, or -1: in UTF-8 the first
// that starts no valid sequence; in a code page of one byte a character, the first the code
// page does not define; in any other, the start of the text when some byte of it is not valid.
long first_not_valid(const TextEncoding& encoding, const char* text, size_t n) {
    // Text that is ASCII throughout counts as valid whatever the code page, which spares the usual
    // field the conversion.
    if (ascii_prefix_length(text, n) == n) return -1;
    // The converted text is thrown away; what matters is the count of replaced characters. The
    // size holds for n up to MAX_LINE_LENGTH.
    char out[TextEncoding::MAX_GROWTH * MAX_LINE_LENGTH + 32];
    if (encoding.is_utf8()) {
        for (size_t i = 0; i < n;) {
            if (static_cast<unsigned char>(text[i]) < 128) {
                ++i;
                continue;
            }
            size_t length = utf8_sequence_length(text + i, text + n);
            if (length == 0) return static_cast<long>(i);
            i += length;
        }
        return -1;
    }
    uint64_t replaced = 0;
    encoding.put_utf8(out, text, n, &replaced);
    if (replaced == 0) return -1;
    // The whole text is converted first, and a position is sought when something was replaced.
    // Without kept ASCII the start of the text stands for it.
    if (!encoding.keeps_ascii()) return 0;
    for (size_t i = 0; i < n; ++i) {
        uint64_t one = 0;
        encoding.put_utf8(out, text + i, 1, &one);
        if (one > 0) return static_cast<long>(i);
    }
    // Reached when the text as a whole had a replacement but no byte does by itself.
    return 0;
}

// Where the first character of more than one byte stands among the n bytes at text, when
// every byte outside ASCII is part of a valid sequence of UTF-8; -1 otherwise.
long first_utf8_character(const char* text, size_t n) {
    long first = -1;
    for (size_t i = ascii_prefix_length(text, n); i < n;) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t length = utf8_sequence_length(text + i, text + n);
        if (length == 0) return -1;
        if (first < 0) first = static_cast<long>(i);
        i += length;
    }
    return first;
}

// The first byte among n at text for which test holds, or -1.
template <typename Test>
long find_byte(const char* text, size_t n, Test test) {
    for (size_t i = 0; i < n; ++i) {
        if (test(text[i])) return static_cast<long>(i);
    }
    return -1;
}

// Whether an N or Z field that is a number in its form is written as a JSON number too (007,
// a number to a CSV reader, is none to JSON).
bool written_as_json_number(const LayoutEntry& field, const char* text, size_t n) {
    char source[MAX_LINE_LENGTH + BUFFER_MARGIN];
    if (n > MAX_LINE_LENGTH) n = MAX_LINE_LENGTH;
    memcpy(source, text, n);
    memset(source + n, 0, BUFFER_MARGIN);
    char written[MAX_LINE_LENGTH + NUMBER_TEXT_SIZE + BUFFER_MARGIN];
    NumberForm form = field.form;
    form.blank_empty = false;
    char* end = form.plain() ? put_numeric_field(written, source, n)
                             : put_formed_number(written, source, n, form);
    return is_json_number(written, static_cast<size_t>(end - written));
}

}  // namespace

const char* problem_name(Problem problem) { return problem_texts[static_cast<int>(problem)].name; }

const char* problem_phrase(Problem problem, uint64_t count) {
    const ProblemText& text = problem_texts[static_cast<int>(problem)];
    // A count of 0 takes the plural, like 2 and more.
    return count == 1 ? text.one : text.many;
}

namespace {

// What makes an N or Z field no number of its form, or nullptr: the one test that the record
// writer also follows (number_form_problem, and number_problem for the plain N field).
const char* number_problem_of(const LayoutEntry& field, const LayoutPlan& plan, const char* text,
                              size_t n, bool* likely_decimal_mark) {
    const char* problem = field.form.decimals >= 0 || field.form.zoned || field.form.decimal_comma
                              ? number_form_problem(text, n, field.form, likely_decimal_mark)
                              : number_problem(text, n, plan.number, likely_decimal_mark);
    // JSON Lines write a number that JSON does not read as one (007) as a string.
    if (problem == nullptr && plan.json && !written_as_json_number(field, text, n)) {
        return "not a JSON number: written as a string";
    }
    return problem;
}

}  // namespace

bool line_is_clean_slowly(const LayoutPlan& plan, const char* line, size_t text_length,
                          bool plain) {
    if (text_length != plan.width || (!plain && has_odd_bytes(line, text_length))) return false;
    for (int k = 0; k < plan.number_count; ++k) {
        const LayoutEntry& field = plan.entries[plan.numbers[k]];
        const char* text = line + field.offset;
        // Written empty, which is no problem.
        if (field.form.blank_empty && field_is_blank(text, field.length)) continue;
        if (field.form.plain() && !plan.json && kernels().number_is_clean(text, field.length)) {
            continue;
        }
        bool likely_decimal_mark = false;
        if (number_problem_of(field, plan, text, field.length, &likely_decimal_mark) != nullptr ||
            likely_decimal_mark) {
            return false;
        }
    }
    for (int k = 0; k < plan.date_count; ++k) {
        const LayoutEntry& field = plan.entries[plan.dates[k]];
        if (read_date(*field.date, plan.century, line + field.offset, field.length).kind ==
            DateKind::bad) {
            return false;
        }
    }
    return true;
}

namespace {

// check_line; with counted, the line's characters stand one a byte (those of more than one
// byte as a byte from 128 on) and the code page plays no part.
size_t check_line_as(const LayoutPlan& plan, const char* line, size_t text_length, LineEnd end,
                     Finding* out, bool counted) {
    const TextEncoding* encoding = counted ? nullptr : plan.encoding;
    if (!counted && plan.utf8_columns && ascii_prefix_length(line, text_length) != text_length) {
        // The columns count characters: the line is checked with each character of more than
        // one byte as one byte from 128 on, and what is found is put back on its bytes.
        uint16_t starts[MAX_LINE_LENGTH + 1];
        size_t characters = utf8_character_starts(line, text_length, starts);
        char narrow[MAX_LINE_LENGTH + 16] = {};
        for (size_t k = 0; k < characters; ++k) {
            narrow[k] = starts[k + 1] - starts[k] == 1 ? line[starts[k]] : '\x80';
        }
        size_t n = check_line_as(plan, narrow, characters, end, out, true);
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
            Finding f = out[i];
            size_t first = f.text_start < characters ? f.text_start : characters;
            size_t last = f.text_start + f.text_length < characters ? f.text_start + f.text_length
                                                                    : characters;
            f.text_start = starts[first];
            f.text_length = static_cast<uint32_t>(starts[last] - starts[first]);
            out[kept++] = f;
        }
        // Bytes not valid in UTF-8, in the fields of text.
        for (int j = 0; j < plan.entry_count; ++j) {
            const LayoutEntry& field = plan.entries[j];
            if (field.type != 'C' && field.type != 'N' && field.type != 'Z') continue;
            if (field.offset >= characters) break;
            size_t last =
                field.offset + field.length < characters ? field.offset + field.length : characters;
            size_t begin = starts[field.offset];
            for (size_t k = field.offset; k < last; ++k) {
                if (static_cast<unsigned char>(line[starts[k]]) >= 128 &&
                    utf8_sequence_length(line + starts[k], line + text_length) == 0) {
                    out[kept++] = {
                        Problem::bad_encoding,        plan.encoding->name(),
                        static_cast<int16_t>(j),      static_cast<uint32_t>(k + 1),
                        static_cast<uint32_t>(begin), static_cast<uint32_t>(starts[last] - begin)};
                    break;
                }
            }
        }
        for (size_t i = 1; i < kept; ++i) {
            Finding finding = out[i];
            size_t j = i;
            for (; j > 0 && out[j - 1].column > finding.column; --j) out[j] = out[j - 1];
            out[j] = finding;
        }
        return kept;
    }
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
    // Text in another code page, told once a line, at the first field it shows in: UTF-8
    // (each byte outside ASCII part of a character of UTF-8), or else CP1252 read as
    // ISO-8859-1 (C1 controls).
    long utf8_at = -1;
    long c1_at = -1;
    if (odd && encoding != nullptr && encoding->is_single_byte()) {
        utf8_at = first_utf8_character(line, text_length);
        if (utf8_at < 0 && encoding->has_c1_controls()) {
            c1_at = find_byte(line, text_length, [&](char c) {
                return encoding->gives_c1_control(static_cast<unsigned char>(c));
            });
        }
    }
    for (int j = 0; j < plan.entry_count; ++j) {
        const LayoutEntry& field = plan.entries[j];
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
            bool text_field = field.type == 'C' || field.type == 'N' || field.type == 'Z';
            if (plan.ascii_only && text_field) {
                at =
                    find_byte(text, n, [](char c) { return static_cast<unsigned char>(c) >= 128; });
                if (at >= 0) {
                    add(Problem::not_ascii, nullptr, j, field.offset + at + 1, field.offset, n);
                }
            } else if (encoding != nullptr && text_field) {
                at = first_not_valid(*encoding, text, n);
                if (at >= 0) {
                    add(Problem::bad_encoding, encoding->name(), j, field.offset + at + 1,
                        field.offset, n);
                }
                auto inside = [&](long byte) {
                    return byte >= static_cast<long>(field.offset) &&
                           byte < static_cast<long>(field.offset + n);
                };
                if (inside(utf8_at)) {
                    add(Problem::likely_utf8, encoding->name(), j, utf8_at + 1, field.offset, n);
                    utf8_at = -1;
                }
                if (inside(c1_at)) {
                    add(Problem::c1_control, encoding->name(), j, c1_at + 1, field.offset, n);
                    c1_at = -1;
                }
            }
        }
        if (field.type == 'D' && n == field.length) {
            // A date cut short by the line's end is told as a short line.
            DateRead date = read_date(*field.date, plan.century, text, n);
            if (date.kind == DateKind::bad) {
                add(Problem::not_a_date, date.reason, j, field.offset + 1, field.offset, n);
            }
        }
        bool number = field.type == 'N' || field.type == 'Z';
        if (number && field.form.blank_empty && field_is_blank(text, n)) {
            // Written empty, which is no problem: the summary counts them.
        } else if (number &&
                   (!field.form.plain() || plan.json || !kernels().number_is_clean(text, n))) {
            bool likely_decimal_mark = false;
            const char* reason = number_problem_of(field, plan, text, n, &likely_decimal_mark);
            if (reason != nullptr) {
                add(Problem::not_a_number, reason, j, field.offset + 1, field.offset, n);
            } else if (likely_decimal_mark) {
                add(plan.number.grouping == '.' ? Problem::decimal_point : Problem::decimal_comma,
                    nullptr, j, field.offset + 1, field.offset, n);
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
        while (j < plan.entry_count &&
               (plan.entries[j].offset + plan.entries[j].length <= text_length ||
                plan.entries[j].length == 0)) {
            ++j;
        }
        size_t start = j < plan.entry_count ? plan.entries[j].offset : text_length;
        if (start > text_length) start = text_length;
        add(Problem::short_line, nullptr, j < plan.entry_count ? j : -1, text_length + 1, start,
            text_length - start);
    }
    if (end == LineEnd::cut) add(Problem::cut_line, nullptr, -1, text_length + 1, text_length, 0);
    if (end == LineEnd::ctrl_z) add(Problem::ctrl_z, nullptr, -1, text_length + 1, text_length, 0);
    // In column order; findings of one column in the order they were found.
    for (size_t i = 1; i < count; ++i) {
        Finding finding = out[i];
        size_t j = i;
        for (; j > 0 && out[j - 1].column > finding.column; --j) out[j] = out[j - 1];
        out[j] = finding;
    }
    return count;
}

}  // namespace

size_t check_line(const LayoutPlan& plan, const char* line, size_t text_length, LineEnd end,
                  Finding* out) {
    return check_line_as(plan, line, text_length, end, out, false);
}

size_t show_visible(char* out, size_t size, const char* text, size_t length, size_t limit) {
    if (size == 0) return 0;
    size_t n = 0;
    auto put = [&](char c) {
        // Holds back one byte for the NUL; what no longer fits is dropped, so a small buffer can
        // cut an escape or the dots short.
        if (n + 1 < size) out[n++] = c;
    };
    // The limit counts bytes of the text, not of the output, where one byte can take four
    // characters (M-^I).
    size_t shown = length < limit ? length : limit;
    for (size_t i = 0; i < shown; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 128) {
            put('M');
            put('-');
            // With 128 taken off, the rest goes through the same test as an ASCII byte: 137 leaves
            // 9 and is shown as M-^I.
            byte = static_cast<unsigned char>(byte - 128);
        }
        if (byte < 32 || byte == 127) {
            put('^');
            // Flipping this bit gives the caret letter: 9 becomes 73, I, and 127 becomes 63, the
            // question mark.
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

size_t show_decoded(char* out, size_t size, const char* text, size_t length, size_t limit,
                    const TextEncoding* encoding) {
    if (encoding == nullptr || !encoding->active()) {
        return show_visible(out, size, text, length, limit);
    }
    if (size == 0) return 0;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    // One character of UTF-8, its control characters made visible.
    auto put_character = [&](const char* p, size_t bytes) {
        auto first = static_cast<unsigned char>(p[0]);
        auto second = bytes > 1 ? static_cast<unsigned char>(p[1]) : 0u;
        if (bytes == 1 && (first < 32 || first == 127)) {
            put('^');
            put(static_cast<char>(first ^ 0x40));
        } else if (bytes == 2 && first == 0xC2 && second < 0xA0) {
            put('M');
            put('-');
            put('^');
            put(static_cast<char>((second - 0x80) ^ 0x40));
        } else if (n + bytes < size) {
            memcpy(out + n, p, bytes);
            n += bytes;
        }
    };
    auto put_raw = [&](char c) {
        char shown[8];
        size_t m = show_visible(shown, sizeof shown, &c, 1, 1);
        for (size_t i = 0; i < m; ++i) put(shown[i]);
    };
    size_t characters = 0;
    size_t i = 0;
    if (encoding->is_utf8() || encoding->is_single_byte()) {
        for (; i < length && characters < limit; ++characters) {
            if (encoding->is_utf8()) {
                size_t bytes = utf8_sequence_length(text + i, text + length);
                if (bytes == 0) {
                    put_raw(text[i++]);
                } else {
                    put_character(text + i, bytes);
                    i += bytes;
                }
                continue;
            }
            char glyph[TextEncoding::MAX_GROWTH + 16];
            uint64_t replaced = 0;
            char* end = encoding->put_utf8(glyph, text + i, 1, &replaced);
            if (replaced > 0) {
                put_raw(text[i]);
            } else {
                put_character(glyph, static_cast<size_t>(end - glyph));
            }
            ++i;
        }
    } else {
        // A code page of more than one byte a character: the whole text converted, its
        // characters counted in UTF-8.
        char converted[TextEncoding::MAX_GROWTH * MAX_LINE_LENGTH + 32];
        size_t taken = length < MAX_LINE_LENGTH ? length : MAX_LINE_LENGTH;
        uint64_t replaced = 0;
        char* end = encoding->put_utf8(converted, text, taken, &replaced);
        const char* p = converted;
        for (; p < end && characters < limit; ++characters) {
            size_t bytes = utf8_sequence_length(p, end);
            if (bytes == 0) bytes = 1;
            put_character(p, bytes);
            p += bytes;
        }
        i = p < end ? 0 : length;
    }
    if (i < length) {
        put('.');
        put('.');
        put('.');
    }
    out[n] = '\0';
    return n;
}
