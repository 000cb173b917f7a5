#pragma once

// A reference translator for the tests: the rules of the from-file, the to-file, N fields and
// the number form written a second time, plainly and a byte at a time, with nothing taken from
// the program's own code (it sees no floor). The tests hold the record loop and the pipeline
// against it, so that a rule that both of them break alike still shows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// One entry of the layout.
struct Field {
    char type;  // N, Z, B, S or C
    int length;
    std::string name;
    int decimals = -1;  // N and Z written Nw.d or Zw.d: the last d digits are decimals
};

// What the command line asks of the to-file.
struct Options {
    int title_mode = 0;  // 0: no title line; q or Q: quoted names; any other: plain names
    bool field_per_line = false;
    bool csv = false;  // standard CSV: quotes doubled, no S fields in the title, no Ctrl-Z
};

struct Translation {
    std::string to_file;    // the bytes the to-file holds at the end
    uint64_t lines = 0;     // from-file lines read, empty lines included
    uint64_t tab_line = 0;  // the line whose tab ended the run (0: none), also in lines
};

// The whole translation of the from-file's bytes.
Translation translate(std::string_view from, const std::vector<Field>& fields,
                      const Options& options);

// The pieces, each on its own, for the tests of the translator itself.

// The lines as the line reader gives them: CRs dropped, the LF kept, at most 1,024 bytes of
// the file each, Ctrl-Z ending a line (and the input, when the line has no byte yet).
std::vector<std::string> read_lines(std::string_view from);
// The cleaned text of an N field's characters.
std::string clean_number(std::string_view field);
// What an N field with d implied decimals (-1: none), or a zoned Z field, is written as.
std::string formed_number(std::string_view field, int decimals, bool zoned);
// The value of a cleaned text that holds a slash.
double fraction_value(std::string_view cleaned);
// The program's general number form of a value (the %g of its formatted text).
std::string number_form(double value, int precision = 6);

// Where two texts part, for a failure's message: "" when they are equal, otherwise the offset
// of the first byte that differs, and a few bytes of each from a little before it on, escaped.
std::string where_they_differ(std::string_view got, std::string_view expected);

// The layout of any table with count entries of fields that have type, length and name (the
// program's field table, say), as the translator takes it.
template <class Table>
std::vector<Field> fields_of(const Table& table) {
    std::vector<Field> fields;
    for (int i = 0; i < table.count; ++i) {
        const auto& field = table.fields[i];
        fields.push_back(
            {field.type, field.length, field.name != nullptr ? field.name : "", field.decimals});
    }
    return fields;
}

}  // namespace reference
