#pragma once

#include <cstddef>

#include "form/screen.h"
#include "form/terminal.h"
#include "textio/stream.h"

// The room of the form's message line: 80 characters and an end mark.
inline constexpr size_t MESSAGE_SIZE = 81;

// Shows the form for the three file names and returns once the from-file, the to-file and the
// instruction-file are open, their names (trimmed, the whole names) and streams in the three
// named files. Esc ends the run (fatal 11). On every way out but the return, the files that
// the form opened are closed again, and the terminal is given back as it was.
void run_file_form(Terminal& terminal, NamedFile& from, NamedFile& to, NamedFile& instructions);

// The same on a screen of the caller's (a test looks at it while the form waits for keys).
void run_file_form(Screen& screen, NamedFile& from, NamedFile& to, NamedFile& instructions);
