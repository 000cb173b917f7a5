#pragma once

// How many processors a run may take for itself: those this process may run on (its affinity,
// which may be fewer than the machine has) less the tasks that the system counts as running
// when asked, this one aside, as if they all ran on those processors. At least 1.
int idle_processors();

// The same from the number of processors the process may run on and the text of
// /proc/loadavg ("0.50 0.40 0.30 3/412 12345": 3 tasks running, this one among them); a text
// that does not say counts as no other task running.
int idle_processors_of(int allowed, const char* loadavg);
