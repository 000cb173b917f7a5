#include "driver/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "driver/help.h"
#include "driver/report.h"
#include "form/file_form.h"
#include "form/screen.h"
#include "form/terminal_posix.h"
#include "textio/console.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "translate/translate.h"

namespace {

// The exit status when memory cannot be had, as at start-up.
constexpr int NO_MEMORY_STATUS = 2;

void print_banner() {
    console_print("\n\r%s Version %s", PROGRAM_NAME, PROGRAM_VERSION);
    console_print("\n\rFixed-width records to delimited text. Free software, no warranty.\n\r");
}

void print_usage() {
    console_print("\n\r%s: usage is %s [-t] [FROM TO INSTRUCTIONS]", PROGRAM_NAME, COMMAND_NAME);
    console_print("\n\r  - use %s alone to enter filenames within %s.\n\r", COMMAND_NAME,
                  PROGRAM_NAME);
}

// The file's name as messages show it (cut after 64 characters) and its whole name.
void name_file(NamedFile& file, const char* name) {
    strncpy(file.name, name, NAME_SIZE - 1);
    file.name[NAME_SIZE - 1] = '\0';
    file.path = name;
}

// Opens the from-file, the to-file and the instruction-file named on the command line by
// their whole names, or raises fatal 2, 3 or 8.
void open_named_files(Run& run, char** arguments) {
    name_file(run.from, arguments[1]);
    name_file(run.to, arguments[2]);
    name_file(run.instructions, arguments[3]);
    const char* from = run.from.whole_name();
    const char* to = run.to.whole_name();
    const char* instructions = run.instructions.whole_name();

    run.from.stream = stream_open(from, "r");
    if (run.from.stream == EMPTY_STREAM) {
        fatal_system_error(FATAL_FROM_FILE, from, "cannot open from-file", from, errno);
    }
    run.to.stream = stream_open(to, "w");
    if (run.to.stream == EMPTY_STREAM) {
        fatal_system_error(FATAL_TO_FILE, to, "cannot open to-file", to, errno);
    }
    if (stream_is_standard_output(run.to.stream)) console_to_standard_error();
    // The to-file may never be one of the inputs, whatever names lead to them.
    if (stream_same_file(run.to.stream, run.from.stream)) {
        fatal_system_error(FATAL_TO_FILE, to, "to-file", to, 0, " is the from-file");
    }
    run.instructions.stream = stream_open(instructions, "r");
    if (run.instructions.stream == EMPTY_STREAM) {
        fatal_system_error(FATAL_INSTRUCTION_FILE, instructions, "cannot open instruction-file",
                           instructions, errno);
    }
    if (stream_same_file(run.to.stream, run.instructions.stream)) {
        fatal_system_error(FATAL_TO_FILE, to, "to-file", to, 0, " is the instruction-file");
    }

    PosixTerminal terminal;
    clear_terminal_screen(terminal);
}

// The names swapped (rk customers.csv customers.txt customers.ins after rk customers.txt
// customers.csv customers.ins) would translate the old export into the data file: a to-file
// whose first lines have exactly the layout's width, while the from-file's do not, is refused
// with fatal 3. -f writes it all the same.
void refuse_swapped_names(const Run& run) {
    long width = 0;
    for (int16_t i = 0; i < run.fields.count; ++i) width += run.fields.fields[i].length;
    if (width <= 0 || stream_first_line_width(run.to.stream) != width) return;
    long from_width = stream_first_line_width(run.from.stream);
    if (from_width == LINE_WIDTH_UNKNOWN) return;  // a pipe or the console: cannot be told
    if (from_width == width) return;
    static char reason[160];
    format_text(reason, sizeof reason,
                " looks like the from-file of this layout (lines of %d characters); the names "
                "may be swapped; -f writes it all the same",
                static_cast<int>(width));
    fatal_system_error(FATAL_TO_FILE, run.to.whole_name(), "to-file", run.to.whole_name(), 0,
                       reason);
}

// Closes the three streams, the to-file first, and prints the completion line; gives the exit
// status. A completed run puts its to-file in place (or hands its print job over) only now; a
// failed one leaves the old to-file as it was and prints nothing. A to-file whose last block
// or whose replacement fails is a failed run, not a completed one; a run that already failed
// has said so.
int finish_run(Run& run, uint64_t lines, int status) {
    int to_result = status == 0 ? stream_close(run.to.stream) : stream_abandon(run.to.stream);
    stream_close(run.from.stream);
    stream_close(run.instructions.stream);
    if (to_result != 0 && status == 0) {
        if (stream_put_in_place(run.to.stream)) {
            print_reason("cannot sync the folder of to-file", run.to.whole_name(),
                         stream_error(run.to.stream), " after the new to-file took its place");
        } else {
            print_reason("cannot write to-file", run.to.whole_name(), stream_error(run.to.stream));
        }
        console_print("\n\r");
        print_write_error(run.to.name);
        status = FATAL_WRITE;
        lines = 0;
    }
    run.from.stream = run.to.stream = run.instructions.stream = EMPTY_STREAM;
    console_print("\n\rTranslation completed, %u lines written.\n\r", lines);
    return status;
}

// The run sequence; gives the number of from-file lines translated, or -1 when the usage text
// ended the run.
int64_t run_sequence(Run& run, int count, char** arguments) {
    const char* unknown = nullptr;
    int16_t result =
        parse_options(count, arguments, option_table, OPTION_ROWS, run.options, &unknown);
    // -h is --help: the help text alone, before the banner.
    if (run.options.show_help != 0) {
        print_help();
        return -1;
    }
    // When the to-file is the console, or the file that standard output writes to, the console
    // text goes to standard error, so that the data is not mixed with the log. The form tells
    // where the data goes only once it is done: until then the console text is held back.
    if (result == 4 && (is_console_name(arguments[2]) || names_standard_output(arguments[2]))) {
        console_to_standard_error();
    }
    if (result == 1 && run.options.show_usage == 0 && isatty(STDOUT_FILENO) == 0) console_hold();
    print_banner();
    if (run.options.show_usage != 0) {
        print_usage();
        return -1;
    }
    // A wrong value of an export option ends the run before any file is opened.
    if (run.options.export_texts.any()) {
        settle_export_options(run.options.export_texts, run.options.csv != 0, run.exports);
        run.options.exports = &run.exports;
    }
    if (result == 1) {
        PosixTerminal terminal;
        run_file_form(terminal, run.from, run.to, run.instructions);
        if (run.to.stream == console_stream || stream_is_standard_output(run.to.stream)) {
            console_to_standard_error();
        }
        console_release();
    } else if (result == 4) {
        open_named_files(run, arguments);
    } else if (result < 0 && unknown == nullptr) {
        // -j or --jobs= without its number of processors.
        fatal_system_error(FATAL_USAGE, COMMAND_NAME, "no number of processors in",
                           arguments[-result], 0, "; -j takes one from 1 to 32767");
    } else if (result < 0) {
        // The option is named on standard error, with where the list of options is.
        static char option[UNKNOWN_OPTION_SIZE];
        name_unknown_option(arguments[-result], unknown, option);
        fatal_system_error(FATAL_USAGE, COMMAND_NAME, "unknown option", option, 0,
                           "; rk --help lists the options");
    } else {
        fatal_error(FATAL_USAGE, COMMAND_NAME);
    }
    read_instructions(run.instructions, run.from, run.fields);
    if (run.fields.count == 0) {
        print_reason("warning: the instruction-file", run.instructions.whole_name(), 0,
                     " describes no fields");
    }
    if (run.options.force == 0) refuse_swapped_names(run);
    stream_set_sync(run.options.sync != 0);
    // Only now is the run sure to translate into the to-file: it gets a new file, which takes
    // the old one's place when the run completes (or, written in place, it is emptied).
    int started = stream_empty_file(run.to.stream);
    if (started == STREAM_NO_NEW_FILE) {
        fatal_system_error(FATAL_TO_FILE, run.to.whole_name(), "cannot make a new file for to-file",
                           run.to.whole_name(), errno);
    }
    if (started != 0) {
        fatal_system_error(FATAL_WRITE, run.to.name, "cannot write to-file", run.to.whole_name(),
                           errno);
    }
    // -j N: N helpers (1, the record loop alone); without it the run chooses.
    int helpers = run.options.jobs == 0 ? -1 : run.options.jobs == 1 ? 0 : run.options.jobs;
    return static_cast<int64_t>(
        translate_records(run.fields, run.options, run.from, run.to, helpers));
}

}  // namespace

int run_program(int count, char** arguments) {
    if (answer_long_option(count, arguments)) return 0;
    Run run;
    try {
        int64_t lines = run_sequence(run, count, arguments);
        if (lines < 0) return 0;
        return finish_run(run, static_cast<uint64_t>(lines), 0);
    } catch (const FatalError& fatal) {
        console_release();
        report_fatal(fatal);
        return finish_run(run, 0, fatal.code);
    } catch (const std::bad_alloc&) {
        // Memory that cannot be had at all ends the run as it ends at start-up, with its
        // status, the to-file left as it was.
        console_release();
        console_print("\n\rnot enough memory\n\r");
        return finish_run(run, 0, NO_MEMORY_STATUS);
    }
}
