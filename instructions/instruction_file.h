#pragma once

#include <cstdint>
#include <vector>

#include "instructions/date_pattern.h"
#include "instructions/layout_import.h"
#include "textio/fatal.h"
#include "textio/stream.h"

// One field of the from-file record.
struct FieldSpec {
    char type = 'S';       // N, Z, D, B, S or C, always upper case
    int16_t length = 0;    // record characters the field takes
    char* name = nullptr;  // may be empty; used for the title line
    // N and Z written Nw.d or Zw.d: the last d digits are decimals (0 to 9); -1 for none.
    int8_t decimals = -1;
    // D: where the year, the month and the day stand (D8.YYYYMMDD).
    DatePattern date = {};
    // The number forms of records without line ends, widths in bytes: P (packed decimal), I
    // and U (binary, signed and unsigned, 1, 2, 4 or 8 bytes) and F (floating point, 4 or 8
    // bytes) may name the order of their bytes after the width: L (little-endian) or B
    // (big-endian); 0 when they leave it to the run (--binary).
    char order = 0;
};

// The layout of the from-file's records, filled once from the instruction-file. It owns the
// copies of the field names.
struct FieldTable {
    // The fields up to count. An entry is made when a field is added to the table, assigned
    // whole (table.fields[table.count++] = {...}): room for the longest records, whose fields
    // would take a quarter of a megabyte, takes memory only for the fields that the table
    // holds.
    union {
        FieldSpec fields[MAX_RECORD_FIELDS];
    };
    int16_t count = 0;

    FieldTable() {}
    FieldTable(const FieldTable&) = delete;
    FieldTable& operator=(const FieldTable&) = delete;
    ~FieldTable();
};

// What a layout may hold: the most fields and the greatest total of their lengths. Lines hold
// the layout of a line; records that are no lines (--records) are longer and have more fields.
// The number forms P, I, U and F, whose bytes may hold line ends, are taken only in records
// that are no lines; an N or Z field there takes at most NUMBER_FIELD_BYTES.
struct LayoutLimits {
    int fields = MAX_FIELDS;
    int width = MAX_LINE_LENGTH;
    bool binary_forms = false;
    // The limits of records that are no lines.
    static LayoutLimits records() { return {MAX_RECORD_FIELDS, MAX_RECORD_LENGTH, true}; }
};
inline constexpr int NUMBER_FIELD_BYTES = MAX_LINE_LENGTH - 1;

// Reads the instruction-file to its end into the table, and gives the total of the field
// lengths (at most limits.width). Any fault in the file ends the run with its fatal error.
// It prints nothing: the caller tells the console what was read.
int16_t read_instructions(const NamedFile& instructions, FieldTable& table,
                          const LayoutLimits& limits = {});

// The same for a layout made by an import from the description in the file named description
// (instructions.stream is not read): the layout's text is read as an instruction-file's. A
// fault is told at the place in the description that the layout's line was made from, the
// line quoted.
int16_t read_imported_instructions(const NamedFile& instructions, const char* description,
                                   const ImportResult& imported, FieldTable& table,
                                   const LayoutLimits& limits = {});
