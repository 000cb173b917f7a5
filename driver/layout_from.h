#pragma once

#include <cstdint>

#include "driver/options.h"
#include "instructions/instruction_file.h"
#include "textio/stream.h"

// The layouts that the import makes (instructions/layout_import.h), where the run meets them:
// rk --layout-from=KIND:FILE, and an instruction-file named KIND:FILE (copybook:CUST.cpy) on
// the command line, in the form, with --check and --preview.

// The file that an instruction-file name opens: the FILE of copybook:FILE, csv:FILE or
// sas:FILE, or the name itself.
const char* instruction_file_to_open(const char* name);

// Reads the layout of the run from its open instruction-file into the table, and gives the
// total of the field lengths: as an instruction-file, or, for a name that asks for an import,
// through the import, its notes and warnings on standard error. A failure of the import ends
// the run with its status (4 or 5, 1 for a --record or --redefine that names nothing), told at
// its place in the description. Like read_instructions, it prints nothing on the console.
int16_t read_instructions_or_import(const NamedFile& instructions, const ImportChoices& choices,
                                    FieldTable& table, const LayoutLimits& limits = {});

// rk --layout-from=KIND:FILE: the layout on standard output and nothing else there, the
// notes, warnings and the reason of a failure on standard error. Gives the exit status: 0,
// the status of the import's failure, 1 for a KIND that is none, 8 when FILE cannot be read.
int write_layout_from(const char* value, const ImportChoices& choices);
