#pragma once

// Shows the form for the three file names and returns once the from-file, the to-file and the
// instruction-file are open, their names in the name buffers. Esc ends the run (fatal 11).
void run_file_form();
