#include "driver/schema.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A name in double quotes, each double quote in it doubled.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string lower(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string number(size_t n) { return std::to_string(n); }

// The type of an N or Z field's column. A field whose values were not all numbers is text,
// which loads whatever it holds; a fraction or a value in the exponent form is a double; a
// field with no decimals in its form or its values, and at most 18 digits, is a BIGINT; every
// other one a DECIMAL with room for the digits that the field can hold and the values had.
std::string number_type(const FieldSpec& field, const ValueShape& shape) {
    auto width = static_cast<size_t>(field.length > 0 ? field.length : 1);
    if (shape.text) return "VARCHAR(" + number(width) + ")";
    if (shape.inexact) return "DOUBLE PRECISION";
    size_t declared = field.decimals >= 0 ? static_cast<size_t>(field.decimals) : 0;
    size_t scale = shape.decimals > declared ? shape.decimals : declared;
    bool formed = field.decimals >= 0 || field.type == 'Z';
    if (!formed && scale == 0 && shape.whole_digits <= 18) return "BIGINT";
    size_t precision = width;
    if (shape.whole_digits + scale > precision) precision = shape.whole_digits + scale;
    if (scale + 1 > precision) precision = scale + 1;
    return "DECIMAL(" + number(precision) + "," + number(scale) + ")";
}

std::string column_type(const FieldSpec& field, const ValueShape& shape) {
    auto width = static_cast<size_t>(field.length > 0 ? field.length : 1);
    switch (field.type) {
        case 'B':
            return "CHAR(" + number(width) + ")";
        case 'D':
            return "DATE";
        case 'N':
        case 'Z':
            return number_type(field, shape);
        default:
            return "VARCHAR(" + number(width) + ")";
    }
}

}  // namespace

std::string default_table_name(const char* to_name) {
    const char* base = strrchr(to_name, '/');
    base = base != nullptr ? base + 1 : to_name;
    std::string name = base;
    size_t point = name.rfind('.');
    if (point != std::string::npos && point > 0) name.erase(point);
    for (char& c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!plain) {
            c = '_';
        }
    }
    if (!name.empty() && (name[0] < '0' || name[0] > '9')) return name;
    std::string prefixed = "_";
    prefixed += name;
    return prefixed;
}

std::string create_table(const FieldTable& table, const CheckSummary& summary,
                         const std::string& name, const TextEncoding* encoding) {
    std::vector<std::string> taken;  // the names given, in lower case
    std::string columns;
    int column = 0;
    for (int16_t j = 0; j < table.count; ++j) {
        const FieldSpec& field = table.fields[j];
        if (field.type == 'S') continue;
        ++column;
        std::string title = field.name != nullptr ? field.name : "";
        if (encoding != nullptr && encoding->active() && !title.empty()) {
            std::string converted(TextEncoding::MAX_GROWTH * title.size() + 16, '\0');
            uint64_t replaced = 0;
            char* end = encoding->put_utf8(converted.data(), title.data(), title.size(), &replaced);
            converted.resize(static_cast<size_t>(end - converted.data()));
            title = converted;
        }
        if (title.empty()) title = "field_" + number(static_cast<size_t>(column));
        // Two columns of one name (in any letter case, as sqlite3 compares them) are told
        // apart by the number of the second.
        std::string unique = title;
        for (int n = 2; std::find(taken.begin(), taken.end(), lower(unique)) != taken.end(); ++n) {
            unique = title + "_" + std::to_string(n);
        }
        taken.push_back(lower(unique));
        columns += columns.empty() ? "\n    " : ",\n    ";
        columns += quoted(unique) + " " + column_type(field, summary.shapes[j]);
    }
    return "CREATE TABLE " + quoted(name) + " (" + columns + "\n);\n";
}
