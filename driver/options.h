#pragma once

#include <cstdint>

#include "driver/export_options.h"
#include "instructions/layout_import.h"
#include "translate/translate.h"

// The settings of one run, as the command line gives them (driver/command_line.h): those of
// the to-file, which the translation is given as they are, and the run's own.
struct Options : OutputOptions {
    bool show_usage = false;  // -?
    // -f, --force: write the to-file even when it looks like the from-file of the layout.
    bool force = false;
    // --sync: the new to-file and its folder reach the disk before the run completes.
    bool sync = false;
    // The long options of real exports (--encoding and the others), as given.
    ExportTexts export_texts;
    // -j N: the processors to translate on, 1 being the record loop alone; 0 (not given)
    // leaves it to the run.
    int jobs = 0;
    // rk --check FROM INSTRUCTIONS: check the from-file against the layout instead of
    // translating it; check_file names the CSV copy of every problem (nullptr for none).
    bool check = false;
    const char* check_file = nullptr;
    // rk --preview[=N] FROM INSTRUCTIONS: the number of records to show, 0 for no preview.
    int preview = 0;
    bool quiet = false;  // no banner, no progress lines: messages and completion only
    // --range=START:END: only the lines that start at a byte offset in [range_start,
    // range_end) of a regular from-file are translated.
    bool has_range = false;
    uint64_t range_start = 0;
    uint64_t range_end = 0;
    // --record=NAME and --redefine=NAME: what the import of a copybook takes.
    ImportChoices import_choices;
    // --layout-from=KIND:FILE: the layout made from FILE is written to standard output.
    const char* layout_from = nullptr;
    // --schema=FILE: the CREATE TABLE statement of the to-file goes to FILE; --table=NAME
    // names the table in it.
    const char* schema = nullptr;
    const char* table = nullptr;
};
