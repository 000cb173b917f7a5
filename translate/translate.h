#pragma once

#include <cstdint>

#include "instructions/instruction_file.h"
#include "textio/stream.h"
#include "translate/export_fields.h"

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
// (each 0 until an option sets it), as the translation reads them.
struct OutputOptions {
    int16_t title_mode = 0;      // 0: no title line; q or Q: quoted names; else plain names
    int16_t field_per_line = 0;  // nonzero: each field on a line of its own
    // nonzero: output that CSV readers load as it stands: a double quote inside a C field is
    // doubled, the title line names only the fields written, and no Ctrl-Z ends the to-file.
    int16_t csv = 0;
    // The export options (--encoding, --decimal-comma, --select, --skip, --bom, --separator),
    // checked, or nullptr when none was given: the translation is then as it always was.
    const ExportSettings* exports = nullptr;
    // nonzero: a line that the check finds a problem in ends the translation (fatal 13).
    int16_t strict = 0;
    // For a byte range of the from-file: whether it holds the file's first line, where the
    // byte order mark goes; whether the Ctrl-Z after the last record (never for standard CSV)
    // is written here, which is left to the range that holds the file's last line unless the
    // input ends early in this one, where one run of the whole file would end; and where the
    // translation stands, kept up to date when given.
    bool starts_file = true;
    bool end_mark = true;
    InputPlace* place = nullptr;
};

// Translates the from-file into the to-file by the field table, and gives the number of
// from-file lines read, empty lines included. Big files are translated by helper threads:
// with helpers < 0, after the first megabyte, as many as there are idle processors for (up to
// three); else as many as helpers says, up to three (0 for none: the record loop). Tests
// learn from *threaded whether helpers did the work. The to-file and the console text are
// the same either way.
// Every line is checked on the way (translate/check.h): what the check finds goes to *summary
// when it is given, for the warnings after the run.
struct CheckSummary;
uint64_t translate_records(const FieldTable& table, const OutputOptions& options,
                           const NamedFile& from, const NamedFile& to, int helpers = -1,
                           bool* threaded = nullptr, CheckSummary* summary = nullptr);

// rk --check: reads the from-file as the translation does, by the same chunks and helpers,
// and checks every line against the layout instead of translating it. What it finds goes to
// summary, the layout's own problems included; with a to-file (not the empty stream), every
// problem is written to it as a row of standard CSV. Gives the number of lines read.
// The export options that change how it is read (--encoding, --decimal-comma, --select,
// --skip) are taken from options, whose other values play no part.
uint64_t check_records(const FieldTable& table, const OutputOptions& options, const NamedFile& from,
                       const NamedFile& to, const NamedFile& instructions, CheckSummary& summary,
                       int helpers = -1, bool* threaded = nullptr);
