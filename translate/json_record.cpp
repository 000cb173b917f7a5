/*
 * Writes one record as a JSON object on a line of its own. The fields are taken in the plan's
 * order: the prepared key is copied, the field's part of the record is cut out, and its value is
 * written by the field's type, with text going through the code page conversion where the plan
 * asks for one. Each step writes at out and gives back the position after its last byte, so the
 * order of calls is the order of the output. No length is checked on the way: the caller's buffer
 * must have room for the whole object.
 */
#include "translate/json_record.h"

#include <cstring>

#include "translate/date_field.h"
#include "translate/export_fields.h"
#include "translate/field_text.h"
#include "translate/json_text.h"
#include "translate/numeric.h"
#include "translate/numeric_form.h"

namespace {

// A text that may hold bytes of the code page, as a JSON string.
char* put_json_text(char* out, const char* text, size_t n, const LayoutPlan& plan,
                    uint64_t* replaced) {
    if (!plan.encoded || plan.utf8_columns) return put_json_string(out, text, n, replaced);
    char converted[TextEncoding::MAX_GROWTH * MAX_LINE_LENGTH + BUFFER_MARGIN];
    uint64_t own = 0;
    // Replacements are counted in this conversion alone; the call after it gets nullptr, so that
    // nothing is counted a second time.
    char* end =
        plan.exports->encoding.put_utf8(converted, text, n, replaced != nullptr ? replaced : &own);
    return put_json_string(out, converted, static_cast<size_t>(end - converted), nullptr);
}

char* put_json_value(char* out, const PlannedField& field, const char* text, size_t n,
                     const LayoutPlan& plan, uint64_t* replaced) {
    switch (field.type) {
        case 'B':
            *out++ = '"';
            // The record's bytes are not looked at: the string has the layout's full length even
            // when the record ends inside the field.
            memset(out, ' ', field.length);
            out += field.length;
            *out++ = '"';
            return out;
        case 'D': {
            char date[16];
            char* end = put_date_field(date, *field.date, plan.century, text, n);
            if (end == date) {
                memcpy(out, "null", 4);
                return out + 4;
            }
            *out++ = '"';
            memcpy(out, date, 10);
            out += 10;
            *out++ = '"';
            return out;
        }
        case 'N':
        case 'Z': {
            if (field.form.blank_empty && field_is_blank(text, n)) {
                memcpy(out, "null", 4);
                return out + 4;
            }
            char source[MAX_LINE_LENGTH + BUFFER_MARGIN];
            memcpy(source, text, n);
            // In the record the next field follows directly; the copy ends in NULs instead.
            memset(source + n, 0, BUFFER_MARGIN);
            char written[MAX_LINE_LENGTH + NUMBER_TEXT_SIZE + BUFFER_MARGIN];
            NumberForm form = field.form;
            // Blank fields that become null have left above, so the form is now chosen without
            // that setting.
            form.blank_empty = false;
            char* end = form.plain() ? put_numeric_field(written, source, n)
                                     : put_formed_number(written, source, n, form);
            auto w = static_cast<size_t>(end - written);
            // A field of a decimal form that is not that form is written empty: no value.
            if (w == 0) {
                memcpy(out, "null", 4);
                return out + 4;
            }
            // A result that JSON has no number for, such as 1,5, becomes the string "1,5".
            if (is_json_number(written, w)) {
                memcpy(out, written, w);
                return out + w;
            }
            return put_json_text(out, written, w, plan, replaced);
        }
        default:
            return put_json_text(out, text, trimmed_length(text, n), plan, replaced);
    }
}

}  // namespace

char* put_json_record(char* out, const LayoutPlan& plan, const char* record, size_t length,
                      uint64_t* replaced) {
    // Needs a length of at least 1.
    char last = record[length - 1];
    size_t text_length = last == '\n' || last == '\r' ? length - 1 : length;
    // Where each character starts, when the columns count the characters of UTF-8.
    uint16_t starts[MAX_LINE_LENGTH + 1];
    size_t characters = text_length;
    // In a record of ASCII alone, bytes and characters have the same positions, so no table is
    // needed.
    bool by_characters =
        plan.utf8_columns && ascii_prefix_length(record, text_length) < text_length;
    if (by_characters) characters = utf8_character_starts(record, text_length, starts);
    *out++ = '{';
    for (int k = 0; k < plan.count; ++k) {
        const PlannedField& field = plan.fields[k];
        size_t key = plan.json_key_starts[k];
        // The entry after the last key marks that key's end.
        size_t key_length = plan.json_key_starts[k + 1] - key;
        memcpy(out, plan.json_keys.data() + key, key_length);
        out += key_length;
        if (field.offset >= characters) {
            // A record that ends before the field: the key is there, its value is null.
            memcpy(out, "null", 4);
            out += 4;
        } else {
            // With offset 10, length 5 and 12 characters, end is 12 and the value is made from 2
            // characters.
            size_t end =
                field.offset + field.length < characters ? field.offset + field.length : characters;
            // For "é1" the starts are 0, 2, 3: a field at offset 1 of length 1 takes bytes 2 up to
            // 3.
            size_t first = by_characters ? starts[field.offset] : field.offset;
            size_t stop = by_characters ? starts[end] : end;
            out = put_json_value(out, field, record + first, stop - first, plan, replaced);
        }
        if (k + 1 < plan.count) *out++ = ',';
    }
    *out++ = '}';
    *out++ = '\n';
    return out;
}
