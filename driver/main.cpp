#include <unistd.h>

#include <csignal>

#include "driver/run.h"
#include "textio/console.h"
#include "textio/stream.h"

int main(int argc, char** argv) {
    // A closed standard stream would otherwise be the descriptor of the first file opened,
    // and the console text would be written into it.
    if (!standard_descriptors_start()) return 2;
    // A closed pipe or a file-size limit makes the write fail, which the run reports; neither
    // ends the program by surprise.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    if (!streams_start()) {
        console_put_text("not enough memory\n");
        const char reason[] = "rk: not enough memory\n";
        write_all(STDERR_FILENO, reason, sizeof reason - 1);
        return 2;
    }
    return run_program(argc, argv);
}
