#include "translate/translate.h"

#include <unistd.h>

#include <cstring>

#include "textio/console.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "translate/chunks.h"
#include "translate/record_pipeline.h"
#include "translate/records.h"

namespace {

// Standard error says at the end how many lines the export options passed over and why, and
// how many bytes the code page could not give as they were.
void report_export_totals(const ExportSettings& exports, const ExportTotals& totals,
                          uint64_t title_replaced) {
    bool visible = isatty(STDERR_FILENO) != 0;
    char line[CONSOLE_FORMAT_SIZE];
    auto say = [&](const char* text) { write_all(STDERR_FILENO, text, strlen(text)); };
    const LineSelection& selection = exports.selection;
    if (selection.skip > 0) {
        if (totals.skipped == 1) {
            say(format_text(line, sizeof line, "rk: passed over the first line (--skip=%u)\n",
                            selection.skip));
        } else {
            say(format_text(line, sizeof line, "rk: passed over the first %u lines (--skip=%u)\n",
                            totals.skipped, selection.skip));
        }
    }
    if (selection.column > 0) {
        say(format_visible(line, sizeof line, visible,
                           "rk: passed over %u %s without '%s' at column %u (--select=%u:%s)\n",
                           totals.passed_over, totals.passed_over == 1 ? "line" : "lines",
                           selection.shown_text, selection.column, selection.column,
                           selection.shown_text));
    }
    const char* code_page = exports.encoding.name();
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
}

}  // namespace

uint64_t translate_records(const FieldTable& table, const OutputOptions& options,
                           const NamedFile& from, const NamedFile& to, int helpers,
                           bool* threaded) {
    console_print("\nReading %s...", from.name);
    const ExportSettings* exports = options.exports;
    // The byte order mark that spreadsheets look for, before the title line.
    if (exports != nullptr && exports->bom && options.csv != 0) emit_raw("\xEF\xBB\xBF", 3, to);
    uint64_t title_replaced = 0;
    if (options.title_mode != 0) title_replaced = write_title(table, options, to);

    RecordPlan plan;
    make_record_plan(plan, table, options);
    // A record of ASCII alone, in a code page that writes ASCII as it stands, is written by
    // the plan without the code page.
    RecordPlan ascii_plan;
    if (exports != nullptr && exports->encoding.keeps_ascii()) {
        make_record_plan(ascii_plan, table, options, true);
        plan.ascii_plan = &ascii_plan;
    }
    int workers = pipeline_workers(from, to, helpers);
    if (threaded != nullptr) *threaded = false;
    ExportTotals totals;
    uint64_t lines = workers != 0
                         ? translate_in_pipeline(plan, from, to, workers, &totals, threaded)
                         : translate_alone(plan, from, to, &totals);
    // A read that failed is no end of the from-file: what it held is lost.
    if (stream_read_failed(from.stream)) {
        fatal_system_error(FATAL_FROM_FILE, from.whole_name(), "cannot read from-file",
                           from.whole_name(), stream_error(from.stream));
    }
    if (options.csv == 0) stream_write_char(26, to.stream);
    if (exports != nullptr) report_export_totals(*exports, totals, title_replaced);
    return lines;
}
