#include "driver/run.h"

#include <cstring>

#include "driver/fatal.h"
#include "driver/help.h"
#include "driver/options.h"
#include "form/file_form.h"
#include "form/screen.h"
#include "instructions/instruction_file.h"
#include "textio/console.h"
#include "translate/records.h"

namespace {

void copy_name(char* buffer, const char* name) {
    strncpy(buffer, name, NAME_SIZE - 1);
    buffer[NAME_SIZE - 1] = '\0';
}

}  // namespace

void print_banner() {
    console_print("\n\r%s Version %s", PROGRAM_NAME, PROGRAM_VERSION);
    console_print("\n\rFixed-width records to delimited text. Free software, no warranty.\n\r");
}

void print_usage() {
    console_print("\n\r%s: usage is %s [-t] [FROM TO INSTRUCTIONS]", PROGRAM_NAME, COMMAND_NAME);
    console_print("\n\r  - use %s alone to enter filenames within %s.\n\r", COMMAND_NAME,
                  PROGRAM_NAME);
    end_run(0);
}

void open_named_files(char** arguments) {
    copy_name(from_name, arguments[1]);
    copy_name(to_name, arguments[2]);
    copy_name(instruction_name, arguments[3]);

    from_stream = stream_open(arguments[1], "r");
    if (from_stream == EMPTY_STREAM) fatal_error(2, arguments[1]);
    to_stream = stream_open(arguments[2], "w");
    if (to_stream == EMPTY_STREAM) fatal_error(3, arguments[2]);
    // The to-file may never be one of the inputs, whatever names lead to them.
    if (stream_same_file(to_stream, from_stream)) fatal_error(3, arguments[2]);
    instruction_stream = stream_open(arguments[3], "r");
    if (instruction_stream == EMPTY_STREAM) fatal_error(8, arguments[3]);
    if (stream_same_file(to_stream, instruction_stream)) fatal_error(3, arguments[2]);

    clear_screen();
    set_cursor(0, 0);
}

int run_program(int count, char** arguments) {
    if (answer_long_option(count, arguments)) return 0;
    try {
        print_banner();
        int16_t result = parse_options(count, arguments, option_table, OPTION_ROWS);
        if (show_usage != 0) print_usage();
        if (result == 1) {
            run_file_form();
        } else if (result == 4) {
            open_named_files(arguments);
        } else {
            fatal_error(1, COMMAND_NAME);
        }
        read_instructions();
        // Only now is the run sure to translate into the to-file: an existing one is emptied.
        if (stream_empty_file(to_stream) != 0) fatal_error(12, to_name);
        finish_run(translate_records(field_count));
    } catch (const RunEnded& end) {
        return end.status;
    }
}
