#pragma once

// Answers rk --split=N FROM: prints the N ranges START:END, one a line, that cut the regular
// file FROM into pieces of whole lines of about the same size, for rk --range=START:END to
// translate one each. Nothing else goes to standard output: no banner, no completion line;
// a failure is told on standard error. Gives true when the arguments asked for it, with the
// exit status in *status.
bool answer_split(int count, char** arguments, int* status);
