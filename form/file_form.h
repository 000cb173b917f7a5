#pragma once

#include "textio/stream.h"

// Shows the form for the three file names and returns once the from-file, the to-file and the
// instruction-file are open, their names and streams in the three files. Esc ends the run
// (fatal 11).
void run_file_form(NamedFile& from, NamedFile& to, NamedFile& instructions);
