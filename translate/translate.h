#pragma once

#include <cstdint>
#include <string>

#include "instructions/instruction_file.h"
#include "textio/stream.h"
#include "translate/check_report.h"
#include "translate/export_fields.h"
#include "translate/output_options.h"
#include "translate/records.h"

// Translates the from-file into the to-file by the field table, and gives the number of
// from-file lines read, empty lines included. Big files are translated by helper threads:
// with helpers < 0, after the first megabyte, as many as there are idle processors for (up to
// three); else as many as helpers says, up to three (0 for none: the record loop). Tests
// learn from *threaded whether helpers did the work. The to-file and the console text are
// the same either way.
// Every line is checked on the way (translate/check.h). What the run found goes to *report
// when it is given, for the lines the driver prints after the run. The progress goes to
// *progress (nowhere when it is nullptr).
struct RunReport;
class ProgressSink;
uint64_t translate_records(const FieldTable& table, const OutputOptions& options,
                           const NamedFile& from, const NamedFile& to, int helpers = -1,
                           bool* threaded = nullptr, RunReport* report = nullptr,
                           ProgressSink* progress = nullptr);

// What a translation tells once it has run: the records read (empty lines included), what
// the check found in them (the warnings, a Ctrl-Z that ended the input among them), and
// what the export options counted: the lines --skip and --select passed over and the bytes
// the code page made U+FFFD, in the records and in the field names of the title.
struct RunReport {
    uint64_t lines = 0;
    CheckSummary summary;
    ExportTotals totals;
    uint64_t title_replaced = 0;
    // What a translation of records that are no lines found in their bytes: warnings, a line
    // each (translate/framed_records.h).
    std::string record_notes;
};

// rk --check: reads the from-file as the translation does, by the same chunks and helpers,
// and checks every line against the layout instead of translating it. What it finds goes to
// summary, the layout's own problems included; with a to-file (not the empty stream), every
// problem is written to it as a row of standard CSV. Gives the number of lines read.
// The export options that change how it is read (--encoding, --decimal-comma, --select,
// --skip) are taken from options, whose other values play no part.
uint64_t check_records(const FieldTable& table, const OutputOptions& options, const NamedFile& from,
                       const NamedFile& to, const NamedFile& instructions, CheckSummary& summary,
                       int helpers = -1, bool* threaded = nullptr);
