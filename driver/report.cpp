/*
 * Puts the outcome of a run into words. For a failed run, report_fatal prints what the FatalError
 * carries: first the reason, the place and any ready-made text on standard error, then the fixed
 * message of its code through console_print. print_reason and print_place each build a whole line
 * in a local buffer and write it straight to the descriptor, apart from the console's own output.
 * export_notes serves completed runs and prints nothing: it returns its lines for the caller to
 * show.
 */
#include "driver/report.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "textio/console.h"
#include "textio/format.h"
#include "translate/failures.h"
#include "translate/translate.h"

void print_reason(const char* what, const char* path, int error, const char* after) {
    char line[4096];
    // A name shown on a terminal cannot drive it: its control bytes are made visible.
    char shown[2048];
    // isatty may itself set errno when standard error is no terminal; the reason is not lost,
    // because the caller's errno came in by value as error.
    copy_visible(shown, sizeof shown, path, isatty(STDERR_FILENO) != 0);
    format_text(line, sizeof line, "rk: %s '", what);
    size_t n = strlen(line);
    // With error 0 the line ends after the caller's own words: what "to-file", path "x" and after
    // " is the from-file" give "rk: to-file 'x' is the from-file".
    snprintf(line + n, sizeof line - n, "%s'%s%s%s\n", shown, after, error != 0 ? ": " : "",
             error != 0 ? strerror(error) : "");
    // The length is measured again because snprintf returns the length the full text would have
    // had, which exceeds the buffer when the text was cut.
    write_all(STDERR_FILENO, line, strlen(line));
}

void print_place(const FilePlace& place, const char* message) {
    char shown[2048];
    copy_visible(shown, sizeof shown, place.file, isatty(STDERR_FILENO) != 0);
    char line[4096];
    snprintf(line, sizeof line, "rk: %s:%llu:%llu: %s\n", shown,
             static_cast<unsigned long long>(place.line),
             static_cast<unsigned long long>(place.column), message);
    write_all(STDERR_FILENO, line, strlen(line));
}

void print_write_error(const char* to_name) {
    console_print("%s: Error writing to %s\n\r", PROGRAM_NAME, to_name);
}

void report_fatal(const FatalError& fatal) {
    if (fatal.what != nullptr) print_reason(fatal.what, fatal.path, fatal.error, fatal.after);
    // A null file means that there is no place to tell. The run clears it for a --range fault that
    // it has already told by byte offset, so that the place is not told twice.
    if (fatal.place.file != nullptr) print_place(fatal.place, fatal.place_message);
    if (fatal.told[0] != '\0') write_all(STDERR_FILENO, fatal.told, strlen(fatal.told));
    const char* detail = fatal.detail;
    console_print("\n\r");
    // What detail holds depends on the code: a file name, a line or record number as text, the
    // command's name for the usage line, or a field type of which only the first character is
    // shown.
    switch (fatal.code) {
        case FATAL_USAGE:
            console_print("Usage: %s from-file to-file instruction-file\n\r", detail);
            break;
        case FATAL_FROM_FILE:
            console_print("Can't open from-file: %s\n\r - translation ended\n\r", detail);
            break;
        case FATAL_TO_FILE:
            console_print("Can't open to-file: %s\n\r - translation ended\n\r", detail);
            break;
        case FATAL_FIELD_TYPE:
            console_print("Bad field TYPE in instruction-file: %c\n\r - must be N, B, S or C\n\r",
                          detail[0]);
            break;
        case FATAL_FIELD_LENGTH:
            console_print("Bad field LENGTH in instruction-file: %s\n\r - must be a number\n\r",
                          detail);
            break;
        case FATAL_LINE_LENGTH:
            console_print("Line length from instruction-file is too big: %s\n\r", detail);
            console_print(" - exceeds maximum of %d characters.\n\r", MAX_LINE_LENGTH);
            break;
        case FATAL_FIELD_COUNT:
            console_print("Too many fields per line: %s\n\r", detail);
            console_print(" - exceeds maximum of %d\n\r", MAX_FIELDS);
            break;
        case FATAL_INSTRUCTION_FILE:
            console_print("Can't open instruction-file: %s\n\r - translation ended", detail);
            break;
        case FATAL_MEMORY:
            console_print("Ran out of memory\n\r - translation ended.\n\r");
            break;
        case FATAL_TAB:
            console_print("Found tabs in from-file\n\r - translation ended in line %s\n\r", detail);
            break;
        case FATAL_ESC:
            console_print("%s terminated voluntarily\n\r", PROGRAM_NAME);
            break;
        case FATAL_WRITE:
            print_write_error(detail);
            break;
        case FATAL_PROBLEMS:
            console_print("Found bad data in from-file\n\r - translation ended in line %s\n\r",
                          detail);
            break;
        case FATAL_RECORD_LOST:
            console_print(
                "Found a bad descriptor word in from-file\n\r - translation ended in record "
                "%s\n\r",
                detail);
            break;
        // A code with no fixed message adds nothing to the line end printed above.
        default:
            break;
    }
}

std::string export_notes(const ExportSettings& exports, const RunReport& report) {
    const ExportTotals& totals = report.totals;
    uint64_t title_replaced = report.title_replaced;
    bool visible = isatty(STDERR_FILENO) != 0;
    char line[CONSOLE_FORMAT_SIZE];
    std::string notes;
    // Copies the text into notes at once, since the next message is formatted into the same
    // buffer.
    auto say = [&](const char* text) { notes += text; };
    const LineSelection& selection = exports.selection;
    if (selection.skip > 0) {
        // The count of lines really passed over is told beside the number asked for, as the two
        // can differ: 3 lines passed over with --skip=5 read "the first 3 lines (--skip=5)".
        if (totals.skipped == 1) {
            say(format_text(line, sizeof line, "rk: passed over the first line (--skip=%u)\n",
                            selection.skip));
        } else {
            say(format_text(line, sizeof line, "rk: passed over the first %u lines (--skip=%u)\n",
                            totals.skipped, selection.skip));
        }
    }
    // Column 0 means that no --select was given. The column and the text are each passed twice,
    // once for the sentence and once to repeat the option.
    if (selection.column > 0) {
        say(format_visible(line, sizeof line, visible,
                           "rk: passed over %u %s without '%s' at column %u (--select=%u:%s)\n",
                           totals.passed_over, totals.passed_over == 1 ? "line" : "lines",
                           selection.shown_text, selection.column, selection.column,
                           selection.shown_text));
    }
    const char* code_page = exports.encoding.name();
    // Bytes replaced in the field names are counted apart from those in the records, and their
    // message names no line of the from-file.
    if (title_replaced == 1) {
        say(format_visible(line, sizeof line, visible,
                           "rk: 1 byte of the field names, not valid in %s, was written as "
                           "U+FFFD\n",
                           code_page));
    } else if (title_replaced > 1) {
        say(format_visible(line, sizeof line, visible,
                           "rk: %u bytes of the field names, not valid in %s, were written as "
                           "U+FFFD\n",
                           title_replaced, code_page));
    }
    if (totals.replaced == 1) {
        say(format_visible(line, sizeof line, visible,
                           "rk: 1 byte not valid in %s was written as U+FFFD, in line %u\n",
                           code_page, totals.first_replaced_line));
    } else if (totals.replaced > 1) {
        say(format_visible(line, sizeof line, visible,
                           "rk: %u bytes not valid in %s were written as U+FFFD, the first in "
                           "line %u\n",
                           totals.replaced, code_page, totals.first_replaced_line));
    }
    // Empty when there was nothing to tell, so the caller can join it to other warnings without a
    // test.
    return notes;
}
