/*
 * Builds the JSON text that a record's object is put together from. The string writer escapes and
 * repairs bytes straight into the caller's buffer, and the key builder uses it too, so names and
 * values are quoted alike. Keys are made once for a table and laid end to end in one text, with
 * offsets to find each. The number test writes nothing and only tells whether a text can stand
 * without quotes.
 */
#include "translate/json_text.h"

#include <cstring>

char* put_json_string(char* out, const char* text, size_t n, uint64_t* replaced) {
    static const char hex[] = "0123456789abcdef";
    *out++ = '"';
    for (size_t i = 0; i < n;) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A length of 0 marks an invalid byte: only that byte is replaced, and reading resumes
            // at the next one, so a valid character after it is kept.
            size_t bytes = utf8_sequence_length(text + i, text + n);
            if (bytes == 0) {
                memcpy(out, "\xEF\xBF\xBD", 3);
                out += 3;
                if (replaced != nullptr) ++*replaced;
                ++i;
            } else {
                memcpy(out, text + i, bytes);
                out += bytes;
                i += bytes;
            }
            continue;
        }
        ++i;
        if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(c);
        } else if (c >= 0x20) {
            *out++ = static_cast<char>(c);
        } else if (c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f') {
            *out++ = '\\';
            *out++ = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : c == '\b' ? 'b' : 'f';
        } else {
            memcpy(out, "\\u00", 4);
            out[4] = hex[c >> 4];
            out[5] = hex[c & 15];
            out += 6;
        }
    }
    *out++ = '"';
    return out;
}

bool is_json_number(const char* s, size_t n) {
    size_t i = 0;
    auto digits = [&]() {
        size_t start = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
        return i - start;
    };
    if (i < n && s[i] == '-') ++i;
    // Nothing but a point or an exponent may follow a leading zero: 007 stops after its first
    // digit and fails the final i == n.
    if (i < n && s[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < n && s[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

std::string json_keys(const FieldTable& table, const TextEncoding* encoding, uint32_t* starts) {
    std::string keys;
    std::string taken;  // the names given, each ended by a NUL
    int column = 0;
    for (int16_t j = 0; j < table.count; ++j) {
        const FieldSpec& field = table.fields[j];
        // S fields take neither a key nor a number, so column matches the index of the written
        // fields.
        if (field.type == 'S') continue;
        std::string name = field.name != nullptr ? field.name : "";
        if (encoding != nullptr && encoding->active() && !name.empty()) {
            std::string converted(TextEncoding::MAX_GROWTH * name.size() + 16, '\0');
            uint64_t replaced = 0;
            char* end = encoding->put_utf8(converted.data(), name.data(), name.size(), &replaced);
            converted.resize(static_cast<size_t>(end - converted.data()));
            name = converted;
        }
        if (name.empty()) name = "field_" + std::to_string(column + 1);
        std::string unique = name;
        // The NUL on both sides makes whole names match, so A is not found inside AB. For A, A_2,
        // A the third becomes A_3, since A_2 is taken.
        for (int k = 2; taken.find(std::string(1, '\0') + unique + '\0') != std::string::npos;
             ++k) {
            unique = name + "_" + std::to_string(k);
        }
        taken += '\0';
        taken += unique;
        taken += '\0';
        starts[column++] = static_cast<uint32_t>(keys.size());
        std::string quoted(6 * unique.size() + 2, '\0');
        char* end = put_json_string(quoted.data(), unique.data(), unique.size(), nullptr);
        keys.append(quoted.data(), static_cast<size_t>(end - quoted.data()));
        keys += ':';
    }
    // The closing offset lets the last key's length be taken like the others, as starts[k + 1] -
    // starts[k]; starts needs one element more than there are keys.
    starts[column] = static_cast<uint32_t>(keys.size());
    return keys;
}
