#pragma once

#include <cstdint>

#include "instructions/instruction_file.h"
#include "textio/stream.h"
#include "translate/export_fields.h"
#include "translate/output_options.h"

// Translates the from-file into the to-file by the field table, and gives the number of
// from-file lines read, empty lines included. Big files are translated by helper threads:
// with helpers < 0, after the first megabyte, as many as there are idle processors for (up to
// three); else as many as helpers says, up to three (0 for none: the record loop). Tests
// learn from *threaded whether helpers did the work. The to-file and the console text are
// the same either way.
// Every line is checked on the way (translate/check.h): what the check finds goes to *summary
// when it is given, for the warnings after the run.
struct CheckSummary;
// The progress goes to *progress (nowhere when it is nullptr).
class ProgressSink;
uint64_t translate_records(const FieldTable& table, const OutputOptions& options,
                           const NamedFile& from, const NamedFile& to, int helpers = -1,
                           bool* threaded = nullptr, CheckSummary* summary = nullptr,
                           ProgressSink* progress = nullptr);

// rk --check: reads the from-file as the translation does, by the same chunks and helpers,
// and checks every line against the layout instead of translating it. What it finds goes to
// summary, the layout's own problems included; with a to-file (not the empty stream), every
// problem is written to it as a row of standard CSV. Gives the number of lines read.
// The export options that change how it is read (--encoding, --decimal-comma, --select,
// --skip) are taken from options, whose other values play no part.
uint64_t check_records(const FieldTable& table, const OutputOptions& options, const NamedFile& from,
                       const NamedFile& to, const NamedFile& instructions, CheckSummary& summary,
                       int helpers = -1, bool* threaded = nullptr);
