#pragma once

#include <cstdint>

#include "translate/records.h"

// Translates with helper threads: the program's thread reads the from-file's lines into
// chunks and writes their output records in order, while the helpers cut the chunks' records
// into fields. Everything the run prints and writes is as in the plain record loop. Gives
// false, having read nothing, when the run is not one for helpers (a device for the from-file
// or the to-file, one processor, or a layout whose records can be very long); then the plain
// loop does the work. *lines is the number of from-file lines read.
bool translate_in_pipeline(const RecordPlan& plan, uint64_t* lines);

// Tests: the number of helper threads to use, 0 for none; negative is as many as fit the
// machine.
void set_pipeline_workers(int workers);
