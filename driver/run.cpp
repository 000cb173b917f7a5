#include "driver/run.h"

#include <cerrno>
#include <cstring>

#include "driver/fatal.h"
#include "driver/help.h"
#include "driver/options.h"
#include "form/file_form.h"
#include "form/screen.h"
#include "form/terminal_posix.h"
#include "instructions/instruction_file.h"
#include "textio/console.h"
#include "translate/records.h"

namespace {

void copy_name(char* buffer, const char* name) {
    strncpy(buffer, name, NAME_SIZE - 1);
    buffer[NAME_SIZE - 1] = '\0';
}

// The run state takes the names and streams of the files that the form opened.
void take_named_file(const NamedFile& file, char* name, const char** path, TextStream* stream) {
    memcpy(name, file.name, NAME_SIZE);
    *path = name;
    *stream = file.stream;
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
    from_path = arguments[1];
    to_path = arguments[2];
    instruction_path = arguments[3];

    from_stream = stream_open(from_path, "r");
    if (from_stream == EMPTY_STREAM) {
        fatal_system_error(2, from_path, "cannot open from-file", from_path, errno);
    }
    to_stream = stream_open(to_path, "w");
    if (to_stream == EMPTY_STREAM) {
        fatal_system_error(3, to_path, "cannot open to-file", to_path, errno);
    }
    // The to-file may never be one of the inputs, whatever names lead to them.
    if (stream_same_file(to_stream, from_stream)) {
        fatal_system_error(3, to_path, "to-file", to_path, 0, " is the from-file");
    }
    instruction_stream = stream_open(instruction_path, "r");
    if (instruction_stream == EMPTY_STREAM) {
        fatal_system_error(8, instruction_path, "cannot open instruction-file", instruction_path,
                           errno);
    }
    if (stream_same_file(to_stream, instruction_stream)) {
        fatal_system_error(3, to_path, "to-file", to_path, 0, " is the instruction-file");
    }

    PosixTerminal terminal;
    clear_terminal_screen(terminal);
}

int run_program(int count, char** arguments) {
    if (answer_long_option(count, arguments)) return 0;
    try {
        int16_t result = parse_options(count, arguments, option_table, OPTION_ROWS);
        // When the to-file is the console, the console text goes to standard error, so that
        // standard output carries the data alone.
        if (result == 4 && is_console_name(arguments[2])) console_to_standard_error();
        print_banner();
        if (show_usage != 0) print_usage();
        if (result == 1) {
            PosixTerminal terminal;
            NamedFile from, to, instructions;
            run_file_form(terminal, from, to, instructions);
            take_named_file(from, from_name, &from_path, &from_stream);
            take_named_file(to, to_name, &to_path, &to_stream);
            take_named_file(instructions, instruction_name, &instruction_path, &instruction_stream);
            if (to_stream == console_stream) console_to_standard_error();
        } else if (result == 4) {
            open_named_files(arguments);
        } else {
            fatal_error(1, COMMAND_NAME);
        }
        read_instructions();
        // Only now is the run sure to translate into the to-file: an existing one is emptied.
        if (stream_empty_file(to_stream) != 0) {
            fatal_system_error(12, to_name, "cannot write to-file", to_path, errno);
        }
        finish_run(translate_records(field_count));
    } catch (const RunEnded& end) {
        return end.status;
    }
}
