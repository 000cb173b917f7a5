#pragma once

#include <cstddef>

// The printer is the system's print spooler: the lp command, started without a shell when the
// first bytes are due and fed them through a pipe. Each close ends one print job and waits for
// lp to finish.
bool printer_write(const char* data, size_t length);
// Ends the job: closes the pipe and waits for lp. false when lp could not take everything or
// reported a failure. Nothing is done when no job was started.
bool printer_close();
