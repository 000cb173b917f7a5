#pragma once

#include "driver/command_line.h"

// Answers rk --split=N FROM: prints the N ranges START:END, one a line, that cut the regular
// file FROM into pieces of whole lines of about the same size, for rk --range=START:END to
// translate one each. Nothing else goes to standard output: no banner, no completion line;
// a failure is told on standard error. Gives the exit status.
int run_split(const CommandLine& line);
