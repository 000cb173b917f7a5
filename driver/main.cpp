#include "driver/run.h"
#include "textio/console.h"
#include "textio/stream.h"

int main(int argc, char** argv) {
    if (!streams_start()) {
        console_put_text("not enough memory\n");
        return 2;
    }
    return run_program(argc, argv);
}
