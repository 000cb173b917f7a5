/*
 * Writes a field's bytes in the form the to-file needs and tells which lines are to be translated.
 * The writers take a byte range and give the new end. encode_in_place and quote_for_separator
 * write over their own input, so they read from a stack copy, as the result can outgrow the text;
 * when nothing needs changing they return end at once. The two line functions count a byte that
 * begins no valid UTF-8 sequence as one character.
 */
#include "translate/export_fields.h"

#include <cstring>

#include "textio/fatal.h"
#include "translate/field_text.h"

namespace {

bool has_high_bytes(const char* text, size_t n) { return ascii_prefix_length(text, n) < n; }

}  // namespace

char* put_encoded_text_field(char* out, const char* text, size_t n, const TextEncoding& encoding,
                             bool csv, uint64_t* replaced) {
    n = trimmed_length(text, n);
    *out++ = '"';
    if (!csv) {
        out = encoding.put_utf8(out, text, n, replaced);
    } else {
        // Converted aside, then copied with its double quotes doubled: a double quote is the
        // same byte in UTF-8 as in every code page that can be used.
        char converted[TextEncoding::MAX_GROWTH * MAX_LINE_LENGTH + 16];
        // The cut keeps the conversion inside converted, which has room for MAX_GROWTH bytes for
        // each byte of a longest line.
        if (n > MAX_LINE_LENGTH) n = MAX_LINE_LENGTH;
        char* end = encoding.put_utf8(converted, text, n, replaced);
        for (const char* p = converted; p < end; ++p) {
            if (*p == '"') *out++ = '"';
            *out++ = *p;
        }
    }
    *out++ = '"';
    return out;
}

char* encode_in_place(char* start, char* end, const TextEncoding& encoding, uint64_t* replaced) {
    auto n = static_cast<size_t>(end - start);
    if (!has_high_bytes(start, n)) return end;
    char copy[TextEncoding::MAX_GROWTH * MAX_LINE_LENGTH + 16];
    if (n > sizeof copy) n = sizeof copy;
    memcpy(copy, start, n);
    return encoding.put_utf8(start, copy, n, replaced);
}

char* quote_for_separator(char* start, char* end, char separator) {
    auto n = static_cast<size_t>(end - start);
    if (memchr(start, separator, n) == nullptr && memchr(start, '"', n) == nullptr) return end;
    char copy[2 * TextEncoding::MAX_GROWTH * MAX_LINE_LENGTH + 16];
    if (n > sizeof copy) n = sizeof copy;
    memcpy(copy, start, n);
    char* out = start;
    *out++ = '"';
    for (size_t i = 0; i < n; ++i) {
        if (copy[i] == '"') *out++ = '"';
        *out++ = copy[i];
    }
    *out++ = '"';
    return out;
}

size_t utf8_character_starts(const char* line, size_t length, uint16_t* starts) {
    size_t count = 0;
    size_t i = 0;
    while (i < length) {
        starts[count++] = static_cast<uint16_t>(i);
        size_t n = utf8_sequence_length(line + i, line + length);
        i += n == 0 ? 1 : n;
    }
    // The closing entry lets character k end at starts[k + 1], the last one too.
    starts[count] = static_cast<uint16_t>(length);
    return count;
}

bool line_is_selected(const LineSelection& selection, const char* line, size_t text_length) {
    if (selection.column == 0) return true;
    size_t at = 0;
    if (selection.utf8) {
        // Passes over the characters before the column.
        for (size_t k = 1; k < selection.column; ++k) {
            if (at >= text_length) return false;
            size_t n = utf8_sequence_length(line + at, line + text_length);
            at += n == 0 ? 1 : n;
        }
    } else {
        at = selection.column - 1;
    }
    // The first test keeps the subtraction from wrapping: column 9 of a 4-byte line gives at = 8
    // and stops there. Text that would run past the end is refused too, as 2 bytes at column 4 of
    // 123a, where 1 is left.
    return at <= text_length && text_length - at >= selection.text_length &&
           memcmp(line + at, selection.text, selection.text_length) == 0;
}
