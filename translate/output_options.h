#pragma once

#include <cstdint>

#include "textio/record_source.h"
#include "translate/date_field.h"
#include "translate/export_fields.h"

// What the command line asks of a translation, apart from the API that runs it
// (translate/translate.h), so that the floor's lower units can read it without including
// the unit that includes them.

// Where the translation of a byte range of the from-file stands, for the messages that name a
// line by its byte offset in the whole file. Offsets count from the range's first byte.
struct InputPlace {
    uint64_t length = 0;       // the range's bytes, set before the translation
    uint64_t line = 0;         // where the line begins at which the translation is, or stopped
    uint64_t read_stop = 0;    // where the line begins in which the input ended
    bool ended_early = false;  // the input ended at the start of a line before the range's end
    bool by_ctrl_z = false;    // by a Ctrl-Z (else by a line of CRs)
};

// What the command line asks of the to-file: the option values that the option table sets
// (each off until an option sets it), as the translation reads them.
struct OutputOptions {
    char title_mode = 0;          // 0: no title line; q or Q: quoted names; else plain names
    bool field_per_line = false;  // each field on a line of its own
    // Output that CSV readers load as it stands: a double quote inside a C field is doubled,
    // the title line names only the fields written, and no Ctrl-Z ends the to-file.
    bool csv = false;
    // The export options (--encoding, --decimal-comma, --select, --skip, --bom, --separator),
    // checked, or nullptr when none was given: the translation is then as it always was.
    const ExportSettings* exports = nullptr;
    // A line that the check finds a problem in ends the translation (fatal 13).
    bool strict = false;
    // --blank=empty: a numeric field that holds only blanks or only NUL bytes is written as an
    // empty value, not as 0; the check counts such fields.
    bool blank_empty = false;
    // --century=YYYY: the first year of the hundred years that the two-digit years of D fields
    // stand for.
    int century = DEFAULT_CENTURY;
    // --schema: the check notes what the values of the N and Z fields are like, for the types
    // of their columns.
    bool value_shapes = false;
    // --format=jsonl: each record one JSON object on a line, no title, no Ctrl-Z.
    bool jsonl = false;
    // For a byte range of the from-file: whether it holds the file's first line, where the
    // byte order mark goes; whether the Ctrl-Z after the last record (never for standard CSV)
    // is written here, which is left to the range that holds the file's last line unless the
    // input ends early in this one, where one run of the whole file would end; and where the
    // translation stands, kept up to date when given.
    bool starts_file = true;
    bool end_mark = true;
    InputPlace* place = nullptr;
    // What the from-file's records are (--records, --start-offset, --end-offset): lines
    // unless asked otherwise.
    RecordFraming framing;
};
