#pragma once

#include <cstdint>
#include <string>

#include "driver/options.h"
#include "instructions/instruction_file.h"
#include "textio/stream.h"
#include "translate/translate.h"

// The state of one run, made at its start and handed to each step: the option values, the
// three files, the field table.
struct Run {
    Options options;
    NamedFile from;
    NamedFile to;
    NamedFile instructions;
    FieldTable fields;
    // The export options, checked; the translation sees them only when one was given.
    ExportSettings exports;
    // With --range: the lines of the from-file that the run reads, and where the
    // translation stands in them.
    StreamRange range;
    InputPlace place;
    bool translating = false;
    // --schema: its file, opened with the three, and the statement it gets once the run
    // completes.
    NamedFile schema;
    std::string schema_text;
};

// The exit status of a range whose input a Ctrl-Z (or a line of CRs) at the start of a line
// ends before the range's end: the translation of the whole file ends in this range.
inline constexpr int RANGE_INPUT_ENDED = 14;

// The whole run, from the banner to the completion line. Returns the process exit status:
// 0 after a completed translation or the usage text, the code of a fatal error otherwise.
int run_program(int count, char** arguments);
