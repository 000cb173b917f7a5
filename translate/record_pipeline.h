#pragma once

#include <cstdint>

#include "textio/processors.h"
#include "textio/stream.h"
#include "translate/chunks.h"
#include "translate/output_options.h"
#include "translate/records.h"

// The threads of the translation: the chunks (translate/chunks.h) are read and translated by
// helpers and written in order by the program's thread.

// Translates with helper threads: each helper reads the next chunk of whole lines of the
// from-file in turn and cuts its records into fields, and the program's thread writes their
// output records in order, with the progress lines between them where the record loop prints them.
// Everything the run prints and writes is as in the record loop. Gives the number of
// from-file lines read; what the export options counted goes to *totals (when not nullptr).
// With workers < 0 the run chooses: the record loop translates the first megabyte, then
// takes a helper for each processor that no other task runs on (idle_processors), up to
// three, or goes on alone when that is one. *threaded tells whether helpers did the work.
// count_idle counts the idle processors (another count for tests). workers = 0 is the record
// loop. What the check finds goes to the report's summary (when not nullptr).
struct LoopReport;
uint64_t translate_in_pipeline(const LayoutPlan& plan, const LoopMode& mode, const NamedFile& from,
                               const NamedFile& to, int workers, ExportTotals* totals = nullptr,
                               bool* threaded = nullptr, int (*count_idle)() = idle_processors,
                               LoopReport* report = nullptr);

// How many helpers to translate with: 0 when the run is not one for them (a to-file on a
// terminal, where the records show as they are made), and the record loop does the work;
// helpers, up to three, when it says (0 for the record loop); -1 when helpers < 0 leaves it
// to the run.
int pipeline_workers(const NamedFile& from, const NamedFile& to, int helpers);
