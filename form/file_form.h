#pragma once

#include <cstddef>
#include <string>

#include "form/screen.h"
#include "form/terminal.h"
#include "textio/stream.h"

// The room of the form's message line: 80 characters and an end mark.
inline constexpr size_t MESSAGE_SIZE = 81;

// Shows the form for the three file names and returns once the from-file, the to-file and the
// instruction-file are open, their names (trimmed, the whole names, ~ taken as the home
// folder) and streams in the three named files. A name may be longer than its field on the
// screen, up to the system's path limit. Esc ends the run (fatal 11). On every way out but the
// return, the files that the form opened are closed again, and the terminal is given back as it
// was.
//
// instruction_file, when given, tells for a typed instruction-file name where in it the name
// of the file to open starts (copybook:CUST.cpy opens CUST.cpy, the name kept whole).
using FileToOpen = const char* (*)(const char* name);
void run_file_form(Terminal& terminal, NamedFile& from, NamedFile& to, NamedFile& instructions,
                   FileToOpen instruction_file = nullptr);

// The name the form opens for a name typed (trimmed): one that is ~ or begins with ~/ is
// taken from the home folder ($HOME, else the user's entry in the password file), as a shell
// takes it; any other stays as it is.
void expand_home(const char* name, std::string& whole);

// The same on a screen of the caller's (a test looks at it while the form waits for keys).
void run_file_form(Screen& screen, NamedFile& from, NamedFile& to, NamedFile& instructions,
                   FileToOpen instruction_file = nullptr);
