#pragma once

#include <cstddef>

// The printer is the system's print spooler, the lp command. A job is collected in an unlinked
// temporary file and handed to lp, started without a shell, only when the stream is closed at
// the end of the run: a run ended by a signal submits nothing.
bool printer_write(const char* data, size_t length);
// Ends the job: with submit, starts lp on what was collected and waits for it; without, drops
// it. false when the job could not be collected, or lp could not be started or reported a
// failure. Nothing is submitted when no byte was written.
bool printer_close(bool submit);
