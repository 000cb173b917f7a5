#include "driver/run.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "driver/command_line.h"
#include "driver/help.h"
#include "driver/layout_from.h"
#include "driver/report.h"
#include "driver/schema.h"
#include "driver/split.h"
#include "driver/swapped_names.h"
#include "form/file_form.h"
#include "form/screen.h"
#include "form/terminal_posix.h"
#include "textio/console.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "textio/progress.h"
#include "translate/check_report.h"
#include "translate/failures.h"
#include "translate/framed_records.h"
#include "translate/preview.h"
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

// Memory that cannot be had ends the run as it ends at start-up, with its status: "not enough
// memory" on the console, and its reason on standard error, whatever -q says.
int report_no_memory() {
    console_silence(false);
    console_set_quiet(false);
    console_release();
    console_print("\n\rnot enough memory\n\r");
    const char reason[] = "rk: not enough memory\n";
    write_all(STDERR_FILENO, reason, sizeof reason - 1);
    return NO_MEMORY_STATUS;
}

// The file's name as messages show it (cut after 64 characters) and its whole name.
void name_file(NamedFile& file, const char* name) {
    strncpy(file.name, name, NAME_SIZE - 1);
    file.name[NAME_SIZE - 1] = '\0';
    file.path = name;
}

// With --range, makes the from-file's stream read the lines of the range; fatal 2 when the
// from-file is no regular file or cannot be read.
void choose_range(Run& run) {
    if (!run.options.has_range) return;
    const char* from = run.from.whole_name();
    if (stream_read_range(run.from.stream, run.options.range_start, run.options.range_end,
                          &run.range) != 0) {
        if (errno == ESPIPE) {
            fatal_system_error(FATAL_FROM_FILE, from, "from-file", from, 0,
                               " is not a regular file, which --range needs");
        }
        if (errno == ENODATA) {
            fatal_system_error(FATAL_FROM_FILE, from, "from-file", from, 0,
                               " says its size is 0 but holds bytes (a file of /proc?), which "
                               "--split and --range need");
        }
        fatal_system_error(FATAL_FROM_FILE, from, "cannot read from-file", from, errno);
    }
    run.place.length = run.range.end - run.range.first;
}

// With --range, where in the whole from-file the translation stopped, on standard error: a
// driver that joins the parts knows the line by its byte offset. A fault told at a place in
// the file (a tab) is told here instead, since the range's line numbers are not the file's.
void report_range_stop(const Run& run, FatalError& fatal) {
    if (!run.options.has_range || !run.translating) return;
    uint64_t offset = run.range.first + run.place.line;
    char after[PLACE_MESSAGE_SIZE + 96];
    if (fatal.place.file != nullptr) {
        format_text(after, sizeof after, ": %s, in the line at byte %u, column %u",
                    fatal.place_message, offset, fatal.place.column);
        fatal.place.file = nullptr;
    } else {
        format_text(after, sizeof after, ": the translation stopped in the line at byte %u",
                    offset);
    }
    print_reason("from-file", run.from.whole_name(), 0, after);
}

// Opens the from-file, the to-file and the instruction-file named on the command line by
// their whole names, or raises fatal 2, 3 or 8.
void open_named_files(Run& run, const std::vector<const char*>& names) {
    name_file(run.from, names[0]);
    name_file(run.to, names[1]);
    name_file(run.instructions, names[2]);
    const char* from = run.from.whole_name();
    const char* to = run.to.whole_name();
    const char* instructions = run.instructions.whole_name();

    run.from.stream = stream_open(from, "r");
    if (run.from.stream == EMPTY_STREAM) {
        fatal_system_error(FATAL_FROM_FILE, from, "cannot open from-file", from, errno);
    }
    choose_range(run);
    run.to.stream = stream_open(to, "w");
    if (run.to.stream == EMPTY_STREAM) {
        fatal_system_error(FATAL_TO_FILE, to, "cannot open to-file", to, errno);
    }
    if (stream_is_standard_output(run.to.stream)) console_to_standard_error();
    // The to-file may never be one of the inputs, whatever names lead to them.
    if (stream_same_file(run.to.stream, run.from.stream)) {
        fatal_system_error(FATAL_TO_FILE, to, "to-file", to, 0, " is the from-file");
    }
    run.instructions.stream = stream_open(instruction_file_to_open(instructions), "r");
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

// What is told when the to-file's name no longer leads to the file that the run opened.
constexpr char NAME_MOVED[] =
    " no longer names the file that was opened (moved or replaced meanwhile); it is left as "
    "it is";

// Starts the to-file afresh (a new file, or emptied when written in place), or raises fatal 3
// when its new file cannot be made (or its name leads elsewhere now), 12 when it cannot be
// emptied.
void start_to_file(Run& run) {
    const char* to = run.to.whole_name();
    int started = stream_empty_file(run.to.stream);
    if (started == STREAM_NO_NEW_FILE) {
        fatal_system_error(FATAL_TO_FILE, to, "cannot make a new file for to-file", to, errno);
    }
    if (started == STREAM_NAME_MOVED) {
        fatal_system_error(FATAL_TO_FILE, to, "to-file", to, 0, NAME_MOVED);
    }
    if (started != 0)
        fatal_system_error(FATAL_WRITE, run.to.name, "cannot write to-file", to, errno);
}

// The option is named on standard error, with where the list of options is.
[[noreturn]] void fatal_unknown_option(const char* argument, const char* unknown) {
    char option[UNKNOWN_OPTION_SIZE];
    name_unknown_option(argument, unknown, option);
    fatal_system_error(FATAL_USAGE, COMMAND_NAME, "unknown option", option, 0,
                       "; rk --help lists the options");
}

// The argument that the command line's reader refused, told with what is wrong with it.
[[noreturn]] void fatal_refused(const CommandLine& line) {
    const char* argument = line.refused;
    switch (line.refusal) {
        case Refusal::no_jobs_number:
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "no number of processors in", argument, 0,
                               "; -j takes one from 1 to 32767");
        case Refusal::lone_minus:
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "argument", argument, 0,
                               " is neither an option nor a name: CON: is standard input or "
                               "output, ./- a file named -");
        case Refusal::no_value_wanted:
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", argument, 0, " takes no value");
        case Refusal::wrong_value:
            // A value that a long option refuses is told with the form it wants.
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", argument, 0,
                               line.option->wants);
        default:
            fatal_unknown_option(argument, line.letter);
    }
}

// rk --layout-from=KIND:FILE [--record=NAME] [--redefine=NAME]...: no banner and no
// completion line, standard output holds the layout alone. Gives the exit status.
int run_layout_from(const CommandLine& line) {
    if (line.refusal != Refusal::none) {
        try {
            fatal_refused(line);
        } catch (const FatalError& fatal) {
            print_reason(fatal.what, fatal.path, fatal.error, fatal.after);
        }
        return FATAL_USAGE;
    }
    if (!line.names.empty() || line.options.check || line.options.preview != 0) {
        const char text[] =
            "rk: usage: rk --layout-from=KIND:FILE [--record=NAME] [--redefine=NAME]..., no "
            "file names\n";
        write_all(STDERR_FILENO, text, sizeof text - 1);
        return FATAL_USAGE;
    }
    return write_layout_from(line.options.layout_from, line.options.import_choices);
}

// Opens an input named on the command line (the file that opened names), or raises the fatal
// error of its kind.
void open_input(NamedFile& file, const char* name, int16_t code, const char* what,
                const char* opened = nullptr) {
    name_file(file, name);
    file.stream = stream_open(opened != nullptr ? opened : name, "r");
    if (file.stream == EMPTY_STREAM) fatal_system_error(code, name, what, name, errno);
}

// A report that failed leaves the old copy of its CSV file as it was.
void close_all(Run& run, bool completed) {
    stream_close(run.from.stream);
    if (completed) {
        stream_close(run.to.stream);
    } else {
        stream_abandon(run.to.stream);
    }
    stream_close(run.instructions.stream);
    run.from.stream = run.to.stream = run.instructions.stream = EMPTY_STREAM;
}

// How wide the preview may be: the terminal's width, else 80; and whether it has colours.
PreviewStyle preview_style() {
    PreviewStyle style;
    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        style.width = size.ws_col;
    }
    const char* no_colour = getenv("NO_COLOR");
    style.colour = isatty(STDOUT_FILENO) && (no_colour == nullptr || no_colour[0] == '\0');
    return style;
}

// Reads the layout and tells the console what it holds; the lines name the from-file.
void read_layout(Run& run) {
    console_print("\nReading %s for instructions", run.instructions.name);
    const RecordFraming& framing = run.options.framing;
    int16_t total =
        read_instructions_or_import(run.instructions, run.options.import_choices, run.fields,
                                    framing.lines() ? LayoutLimits{} : LayoutLimits::records());
    // A record length that the layout does not fit in ends the run before the to-file is
    // touched.
    static char reason[160];
    if (framing_problem(framing, static_cast<size_t>(total), reason, sizeof reason)) {
        static char option[64];
        if (framing.end_offset > MOST_TRAILER) {
            format_text(option, sizeof option, "--end-offset=%u", framing.end_offset);
        } else if (framing.length > 0) {
            format_text(option, sizeof option, "--records=fixed:%u",
                        static_cast<uint64_t>(framing.length));
        } else {
            format_text(option, sizeof option, "--records=fixed");
        }
        fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", option, 0, reason);
    }
    console_print("\n\t- OK, looking for %d %s in %s", run.fields.count,
                  run.fields.count == 1 ? "field" : "fields", run.from.name);
    console_print("\n\t- Total length of fields in %s is %d\n", run.from.name, total);
}

// rk --check FROM INSTRUCTIONS and rk --preview FROM INSTRUCTIONS: the from-file read with the
// layout, no to-file; the report alone on standard output (standard error when the CSV copy
// is the console). Gives the exit status: 13 when the check found a problem.
int run_report(Run& run, const CommandLine& line) {
    try {
        if (line.refusal != Refusal::none) fatal_refused(line);
        if (!run.options.framing.lines()) {
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", "--records", 0,
                               " does not go with --check or --preview, which read lines");
        }
        // The check and the preview read the whole from-file.
        if (run.options.has_range) {
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", "--range", 0,
                               " does not go with --check or --preview, which read the whole "
                               "from-file");
        }
        if (line.names.size() != 2 || (run.options.check && run.options.preview != 0)) {
            const char hint[] = "rk: --check and --preview take two names: FROM INSTRUCTIONS\n";
            write_all(STDERR_FILENO, hint, sizeof hint - 1);
            fatal_error(FATAL_USAGE, COMMAND_NAME);
        }
        // The export options that change how the from-file is read are the translation's.
        if (run.options.export_texts.any()) {
            settle_export_options(run.options.export_texts, run.options.csv != 0, run.exports);
            run.options.exports = &run.exports;
        }
        open_input(run.from, line.names[0], FATAL_FROM_FILE, "cannot open from-file");
        open_input(run.instructions, line.names[1], FATAL_INSTRUCTION_FILE,
                   "cannot open instruction-file", instruction_file_to_open(line.names[1]));
        const char* csv = run.options.check_file;
        int report = STDOUT_FILENO;
        if (csv != nullptr) {
            if (is_console_name(csv)) {
                console_to_standard_error();
                report = STDERR_FILENO;
            }
            name_file(run.to, csv);
            run.to.stream = stream_open(csv, "w");
            if (run.to.stream == EMPTY_STREAM) {
                fatal_system_error(FATAL_TO_FILE, csv, "cannot open to-file", csv, errno);
            }
            if (stream_same_file(run.to.stream, run.from.stream)) {
                fatal_system_error(FATAL_TO_FILE, csv, "to-file", csv, 0, " is the from-file");
            }
            if (stream_same_file(run.to.stream, run.instructions.stream)) {
                fatal_system_error(FATAL_TO_FILE, csv, "to-file", csv, 0,
                                   " is the instruction-file");
            }
        }
        // The instruction-file's report is not part of these.
        read_instructions_or_import(run.instructions, run.options.import_choices, run.fields);
        if (run.options.preview != 0) {
            std::string shown = make_preview(run.fields, run.options, run.from, run.options.preview,
                                             preview_style());
            write_all(STDOUT_FILENO, shown.data(), shown.size());
            close_all(run, true);
            return 0;
        }
        start_to_file(run);
        CheckSummary summary;
        check_records(run.fields, run.options, run.from, run.to, run.instructions, summary);
        std::string text = summary.listed;
        text += format_summary(summary, run.from.name);
        write_all(report, text.data(), text.size());
        stream_close(run.from.stream);
        stream_close(run.instructions.stream);
        int to_result = stream_close(run.to.stream);
        if (to_result != 0) {
            if (stream_name_moved(run.to.stream)) {
                print_reason("to-file", run.to.whole_name(), 0, NAME_MOVED);
            } else {
                print_reason("cannot write to-file", run.to.whole_name(),
                             stream_error(run.to.stream));
            }
            console_print("\n\r");
            print_write_error(run.to.name);
        }
        run.from.stream = run.to.stream = run.instructions.stream = EMPTY_STREAM;
        if (to_result != 0) return FATAL_WRITE;
        return summary.total() > 0 ? FATAL_PROBLEMS : 0;
    } catch (const FatalError& fatal) {
        console_silence(false);
        report_fatal(fatal);
        close_all(run, false);
        return fatal.code;
    } catch (const std::bad_alloc&) {
        close_all(run, false);
        return report_no_memory();
    }
}

// Opens the file of --schema, which must be none of the run's other files; fatal 3 when it
// cannot be opened. It is made anew only once the run completes (write_schema).
void open_schema(Run& run) {
    const char* name = run.options.schema;
    name_file(run.schema, name);
    run.schema.stream = stream_open(name, "w");
    if (run.schema.stream == EMPTY_STREAM) {
        fatal_system_error(FATAL_TO_FILE, name, "cannot open schema file", name, errno);
    }
    const char* same = stream_same_file(run.schema.stream, run.from.stream)   ? " is the from-file"
                       : stream_same_output(run.schema.stream, run.to.stream) ? " is the to-file"
                       : stream_same_file(run.schema.stream, run.instructions.stream)
                           ? " is the instruction-file"
                           : nullptr;
    if (same != nullptr) fatal_system_error(FATAL_TO_FILE, name, "schema file", name, 0, same);
}

// Writes the statement into the schema file, a new file that takes the old one's place;
// false, told, when it cannot.
bool write_schema(Run& run) {
    const char* name = run.schema.whole_name();
    int started = stream_empty_file(run.schema.stream);
    int written = started == 0 ? stream_write_raw(run.schema_text.data(), run.schema_text.size(),
                                                  run.schema.stream)
                               : -1;
    if (started != 0 || written != 0) {
        int error = errno;
        stream_abandon(run.schema.stream);
        run.schema.stream = EMPTY_STREAM;
        print_reason(started == 0 ? "cannot write schema file" : "cannot make a new schema file",
                     name, error);
        return false;
    }
    int closed = stream_close(run.schema.stream);
    run.schema.stream = EMPTY_STREAM;
    if (closed != 0) {
        print_reason("cannot write schema file", name, errno);
        return false;
    }
    return true;
}

// Closes the three streams, the to-file first, and prints the completion line; gives the exit
// status. A completed run puts its to-file in place (or hands its print job over) only now; a
// failed one leaves the old to-file as it was and prints nothing. A to-file whose last block
// or whose replacement fails is a failed run, not a completed one; a run that already failed
// has said so.
int finish_run(Run& run, uint64_t lines, int status) {
    console_set_quiet(false);
    // A range whose input ended early is a completed translation all the same.
    bool completed = status == 0 || status == RANGE_INPUT_ENDED;
    int to_result = completed ? stream_close(run.to.stream) : stream_abandon(run.to.stream);
    stream_close(run.from.stream);
    stream_close(run.instructions.stream);
    if (run.schema.stream != EMPTY_STREAM && (!completed || to_result != 0)) {
        stream_abandon(run.schema.stream);
        run.schema.stream = EMPTY_STREAM;
    }
    if (to_result == 0 && completed && run.schema.stream != EMPTY_STREAM && !write_schema(run)) {
        console_print("\n\r");
        print_write_error(run.schema.name);
        status = FATAL_WRITE;
        lines = 0;
    }
    if (to_result != 0 && completed) {
        if (stream_name_moved(run.to.stream)) {
            print_reason("to-file", run.to.whole_name(), 0, NAME_MOVED);
        } else if (stream_put_in_place(run.to.stream)) {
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
int64_t run_sequence(Run& run, const CommandLine& line, RunReport& report) {
    // When the to-file is the console, or the file that standard output writes to, the console
    // text goes to standard error, so that the data is not mixed with the log. The form tells
    // where the data goes only once it is done: until then the console text is held back.
    bool refused = line.refusal != Refusal::none;
    bool named = !refused && line.names.size() == 3;
    bool form = !refused && line.names.empty();
    if (named && (is_console_name(line.names[1]) || names_standard_output(line.names[1]))) {
        console_to_standard_error();
    }
    if (form && !run.options.show_usage && isatty(STDOUT_FILENO) == 0) console_hold();
    // -q is quiet from the start: no banner.
    if (run.options.quiet == 0) print_banner();
    if (run.options.show_usage != 0) {
        print_usage();
        return -1;
    }
    if (!run.options.framing.lines()) {
        // Records that are no lines are read whole, by the options that they know.
        const char* other = run.options.has_range ? "--range"
                            : run.options.schema  ? "--schema"
                            : run.options.jsonl   ? "--format=jsonl"
                                                  : nullptr;
        if (other != nullptr) {
            static char reason[64];
            format_text(reason, sizeof reason, " does not go with %s", other);
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", "--records", 0, reason);
        }
    } else if (run.options.framing.start_offset > 0 || run.options.framing.end_offset > 0) {
        fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option",
                           run.options.framing.start_offset > 0 ? "--start-offset" : "--end-offset",
                           0, " goes with --records=fixed, v or vb, not with lines");
    }
    if (run.options.jsonl) {
        // A JSON object holds the whole record, its keys name the fields, and it has no
        // separator of its own.
        const char* other = run.options.field_per_line           ? "-w"
                            : run.options.title_mode != 0        ? "-t"
                            : run.options.export_texts.bom       ? "--bom"
                            : run.options.export_texts.separator ? "--separator"
                            : run.options.schema != nullptr      ? "--schema"
                            : !run.options.framing.lines()       ? "--records"
                                                                 : nullptr;
        if (other != nullptr) {
            char reason[200];
            format_text(reason, sizeof reason,
                        " does not go with %s: each record is one JSON object on a line, its "
                        "keys the field names, and no table of CSV",
                        other);
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", "--format=jsonl", 0, reason);
        }
    }
    if (run.options.table != nullptr && run.options.schema == nullptr) {
        fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", "--table", 0,
                           " names the table of --schema=FILE, which is not given");
    }
    if (run.options.schema != nullptr) {
        // The statement describes standard CSV, one record a line, of the whole file.
        const char* other = !run.options.csv               ? "without -c"
                            : run.options.field_per_line   ? "with -w"
                            : run.options.has_range        ? "with --range"
                            : !run.options.framing.lines() ? "with records that are no lines"
                                                           : nullptr;
        if (other != nullptr) {
            char reason[160];
            format_text(reason, sizeof reason,
                        " describes a table of standard CSV, one record a line, and is not "
                        "written %s",
                        other);
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "option", "--schema", 0, reason);
        }
    }
    // A wrong value of an export option ends the run before any file is opened.
    if (run.options.export_texts.any()) {
        settle_export_options(run.options.export_texts, run.options.csv != 0, run.exports,
                              !run.options.framing.lines());
        run.options.exports = &run.exports;
    }
    if (form) {
        PosixTerminal terminal;
        run_file_form(terminal, run.from, run.to, run.instructions, instruction_file_to_open);
        if (run.to.stream == console_stream || stream_is_standard_output(run.to.stream)) {
            console_to_standard_error();
        }
        console_release();
        choose_range(run);
    } else if (named) {
        open_named_files(run, line.names);
    } else if (refused) {
        fatal_refused(line);
    } else {
        const char hint[] =
            "rk: a translation takes three names: FROM TO INSTRUCTIONS (none opens "
            "the form)\n";
        write_all(STDERR_FILENO, hint, sizeof hint - 1);
        fatal_error(FATAL_USAGE, COMMAND_NAME);
    }
    if (run.options.schema != nullptr) open_schema(run);
    // With -q the console says nothing more until the run's end or its failure.
    if (run.options.quiet != 0) console_set_quiet(true);
    read_layout(run);
    if (run.fields.count == 0) {
        print_reason("warning: the instruction-file", run.instructions.whole_name(), 0,
                     " describes no fields");
    }
    if (run.options.force == 0) {
        refuse_swapped_names(run.fields, run.from, run.to, run.options.exports,
                             run.options.framing);
    }
    stream_set_sync(run.options.sync != 0);
    // Only now is the run sure to translate into the to-file: it gets a new file, which takes
    // the old one's place when the run completes (or, written in place, it is emptied).
    start_to_file(run);
    OutputOptions output = run.options;
    output.value_shapes = run.schema.stream != EMPTY_STREAM;
    if (run.options.has_range) {
        // The title belongs to the range that holds the file's first byte, the end mark to
        // the one that holds its last (in an empty file, the first range holds both): of
        // ranges that follow one another, one writes each.
        bool first = run.options.range_start == 0 && run.options.range_end > 0;
        bool last = run.range.end == run.range.size && (run.range.first < run.range.size || first);
        if (!first) output.title_mode = 0;
        output.starts_file = first;
        output.end_mark = last;
        output.place = &run.place;
        // --skip passes over the first lines of the file, which the first range holds.
        if (!first) run.exports.selection.skip = 0;
    }
    run.translating = true;
    // -j N: N helpers (1, the record loop alone); without it the run chooses.
    int helpers = run.options.jobs == 0 ? -1 : run.options.jobs == 1 ? 0 : run.options.jobs;
    console_print("\nReading %s...", run.from.name);
    ConsoleProgress progress(run.to.name);
    auto lines = output.framing.lines()
                     ? static_cast<int64_t>(translate_records(run.fields, output, run.from, run.to,
                                                              helpers, nullptr, &report, &progress))
                     : static_cast<int64_t>(translate_framed_records(run.fields, output, run.from,
                                                                     run.to, &report, &progress));
    run.translating = false;
    // A first range with fewer lines than --skip passes over: one run of the whole file
    // would pass over lines of the next range too, which that range cannot know.
    uint64_t skip = run.exports.selection.skip;
    if (run.options.has_range && output.starts_file && !output.end_mark &&
        static_cast<uint64_t>(lines) < skip && !run.place.ended_early) {
        char reason[96];
        format_text(reason, sizeof reason, " holds %u %s, fewer than --skip=%u passes over",
                    static_cast<uint64_t>(lines), lines == 1 ? "line" : "lines", skip);
        fatal_system_error(FATAL_USAGE, COMMAND_NAME, "the range of from-file",
                           run.from.whole_name(), 0, reason);
    }
    return lines;
}

int run_options(int count, char** arguments) {
    CommandLine line = read_command_line(count, arguments);
    switch (line.action) {
        case Action::help:
            print_help();  // before the banner, whatever else the command line holds
            return 0;
        case Action::version:
            print_version();
            return 0;
        case Action::split:
            return run_split(line);
        case Action::layout_from:
            return run_layout_from(line);
        default:
            break;
    }
    // The run state holds a field table for the longest records (a quarter of a megabyte):
    // it is had from the heap, where its lack is told as memory that cannot be had.
    std::unique_ptr<Run> held(new (std::nothrow) Run);
    if (held == nullptr) return report_no_memory();
    Run& run = *held;
    run.options = line.options;
    if (line.action == Action::check || line.action == Action::preview) {
        return run_report(run, line);
    }
    try {
        RunReport report;
        int64_t lines = run_sequence(run, line, report);
        if (lines < 0) return 0;
        int status = 0;
        if (run.place.ended_early) {
            // The input of the range ended where one run of the whole file ends: the parts
            // after this one are no part of the translation.
            char after[96];
            format_text(after, sizeof after, ": a Ctrl-Z ends the input in the line at byte %u",
                        run.range.first + run.place.line);
            print_reason("from-file", run.from.whole_name(), 0, after);
            status = RANGE_INPUT_ENDED;
        }
        // A translation that completed tells what the check would find, on standard error
        // (made before the to-file takes its place: memory it cannot have fails the run).
        std::string warnings = report.record_notes + format_warnings(report.summary);
        if (run.options.exports != nullptr) {
            warnings = export_notes(*run.options.exports, report) + warnings;
        }
        if (run.schema.stream != EMPTY_STREAM) {
            std::string name = run.options.table != nullptr ? std::string(run.options.table)
                                                            : default_table_name(run.to.name);
            const TextEncoding* encoding =
                run.options.exports != nullptr ? &run.options.exports->encoding : nullptr;
            run.schema_text = create_table(run.fields, report.summary, name, encoding);
        }
        status = finish_run(run, static_cast<uint64_t>(lines), status);
        if (status == 0 || status == RANGE_INPUT_ENDED) {
            write_all(STDERR_FILENO, warnings.data(), warnings.size());
        }
        return status;
    } catch (FatalError& fatal) {
        console_set_quiet(false);
        console_release();
        report_range_stop(run, fatal);
        report_fatal(fatal);
        return finish_run(run, 0, fatal.code);
    } catch (const std::bad_alloc&) {
        // The to-file is left as it was.
        return finish_run(run, 0, report_no_memory());
    }
}

}  // namespace

int run_program(int count, char** arguments) {
    try {
        return run_options(count, arguments);
    } catch (const std::bad_alloc&) {
        return report_no_memory();  // before any file was opened
    }
}
