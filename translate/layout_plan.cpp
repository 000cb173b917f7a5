#include "translate/layout_plan.h"

#include "translate/json_text.h"

namespace {

// The most bytes a field writer puts for a field of this type and length: the text (each
// character twice when double quotes are doubled), quotes or a minus sign, a line end and a
// comma.
size_t field_output_bound(char type, int16_t length, bool doubled_quotes) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    if (type == 'C' && doubled_quotes) return 2 * n + 5;
    if (type == 'D') return n + 10 + 5;
    if (type != 'N') return n + 5;
    return (n > NUMBER_TEXT_SIZE ? n : NUMBER_TEXT_SIZE) + 5;
}

// The entries as the check reads them.
void plan_entries(LayoutPlan& plan, const FieldTable& table, const OutputOptions& options) {
    const ExportSettings* exports = options.exports;
    bool decimal_comma = exports != nullptr && exports->decimal_comma;
    plan.number = decimal_comma ? NumberSyntax{',', '.'} : NumberSyntax{};
    if (exports != nullptr && exports->encoding.active()) {
        plan.ascii_only = false;
        plan.encoding = &exports->encoding;
    }
    size_t offset = 0;
    for (int16_t j = 0; j < table.count; ++j) {
        const FieldSpec& field = table.fields[j];
        auto length = static_cast<size_t>(field.length < 0 ? 0 : field.length);
        NumberForm form;
        if (field.type == 'N' || field.type == 'Z') {
            form.decimal_comma = decimal_comma;
            form.decimals = field.decimals;
            form.zoned = field.type == 'Z';
            form.blank_empty = options.blank_empty;
            plan.numbers[plan.number_count++] = static_cast<int16_t>(plan.entry_count);
        }
        const DatePattern* date = nullptr;
        if (field.type == 'D') {
            date = &field.date;
            plan.dates[plan.date_count++] = static_cast<int16_t>(plan.entry_count);
        }
        plan.entries[plan.entry_count++] = {
            field.type, offset, length, field.name != nullptr ? field.name : "", form, date};
        offset += length;
    }
    plan.width = offset;
}

// The written fields as the record writer puts them.
void plan_fields(LayoutPlan& plan, const FieldTable& table, const OutputOptions& options) {
    // A comma follows every written field but the last entry of the table; for standard CSV,
    // every written field but the last one written, so that S entries at the end of the table
    // leave no empty column behind.
    int16_t last = static_cast<int16_t>(table.count - 1);
    if (options.csv) {
        while (last >= 0 && table.fields[last].type == 'S') --last;
    }
    const ExportSettings* exports = options.exports;
    plan.field_per_line = options.field_per_line != 0;
    plan.exports = exports;
    plan.separator = exports != nullptr && options.csv ? exports->separator : ',';
    plan.csv = options.csv != 0;
    plan.encoded = exports != nullptr && exports->encoding.active();
    plan.ascii_records = plan.encoded && exports->encoding.keeps_ascii();
    plan.bound = 2 + BUFFER_MARGIN;
    size_t offset = 0;
    for (int16_t j = 0; j < table.count; ++j) {
        const FieldSpec& field = table.fields[j];
        auto length = static_cast<size_t>(field.length < 0 ? 0 : field.length);
        if (field.type != 'S') {
            bool number = field.type == 'N' || field.type == 'Z';
            FieldKind kind = number              ? FieldKind::number
                             : field.type == 'D' ? FieldKind::date
                             : field.type == 'B' ? FieldKind::blank
                             : options.csv       ? FieldKind::csv_text
                                                 : FieldKind::text;
            FieldKind ascii_kind = kind;
            NumberForm form;
            if (exports != nullptr) {
                form.decimal_comma = exports->decimal_comma;
                if (plan.encoded && kind != FieldKind::blank && kind != FieldKind::date) {
                    kind = FieldKind::exported;
                }
            }
            if (number) {
                form.decimals = field.decimals;
                form.zoned = field.type == 'Z';
                form.blank_empty = options.blank_empty;
                if (!form.plain() || plan.separator != ',') {
                    kind = FieldKind::exported;
                    ascii_kind = FieldKind::exported;
                }
            }
            plan.fields[plan.count++] = {
                kind,   ascii_kind, j < last && !plan.field_per_line,         form, field.type,
                length, offset,     field.type == 'D' ? &field.date : nullptr};
            // A field is written only when it starts inside the text, even an empty one.
            size_t end = offset + (length > 0 ? length : 1);
            if (end > plan.whole_length) plan.whole_length = end;
            plan.bound += field_output_bound(field.type, field.length, plan.csv);
        }
        offset += length;
    }
    if (exports != nullptr) plan.bound = EXPORT_RECORD_BOUND;
}

// Whether the check's numbers are exactly the written N fields of the plain form, each at the
// same place, and every field is whole in a line as wide as the layout.
bool writer_checks_numbers(const LayoutPlan& plan) {
    if (plan.exports != nullptr || plan.field_per_line || plan.whole_length > plan.width ||
        plan.date_count > 0 || plan.value_shapes || plan.json) {
        return false;
    }
    int numbers = 0;
    for (int k = 0; k < plan.count; ++k) numbers += plan.fields[k].kind == FieldKind::number;
    if (numbers != plan.number_count) return false;
    for (int k = 0; k < plan.number_count; ++k) {
        const LayoutEntry& entry = plan.entries[plan.numbers[k]];
        if (entry.type != 'N' || !entry.form.plain()) return false;
    }
    return true;
}

}  // namespace

LayoutPlan make_layout_plan(const FieldTable& table, const OutputOptions& options) {
    LayoutPlan plan;
    plan.table = &table;
    plan.utf8_columns = options.exports != nullptr && options.exports->encoding.is_utf8();
    plan.blank_empty = options.blank_empty;
    plan.century = options.century;
    plan.value_shapes = options.value_shapes;
    plan.json = options.jsonl;
    plan_entries(plan, table, options);
    plan_fields(plan, table, options);
    if (plan.json) {
        const TextEncoding* encoding = plan.encoded ? &options.exports->encoding : nullptr;
        plan.json_keys = json_keys(table, encoding, plan.json_key_starts);
        // Every byte of a text six bytes at most (\u0001), four times over through a code
        // page; a number's text, quoted; null; the keys, the commas and the braces.
        size_t bound = plan.json_keys.size() + 4 + BUFFER_MARGIN;
        for (int k = 0; k < plan.count; ++k) {
            bound +=
                6 * TextEncoding::MAX_GROWTH * plan.fields[k].length + 6 * NUMBER_TEXT_SIZE + 16;
        }
        plan.bound = bound;
    }
    plan.numbers_checked = writer_checks_numbers(plan);
    return plan;
}
