#include "translate/translate.h"

#include <cstring>
#include <string>

#include "textio/fatal.h"
#include "textio/format.h"
#include "textio/number_form.h"
#include "translate/check.h"
#include "translate/check_report.h"
#include "translate/chunks.h"
#include "translate/failures.h"
#include "translate/record_pipeline.h"
#include "translate/records.h"

namespace {

// The from-file's bytes after a Ctrl-Z at the given offset that ended the input: what was
// read after it, and when the size is not known (a pipe), what is still to be read; -1 when
// they are not counted.
int64_t bytes_after(const NamedFile& from, const LoopReport& report, bool count_the_rest) {
    int64_t size = stream_input_size(from.stream);
    if (size >= 0) return size - report.ctrl_z_offset - 1;
    if (!count_the_rest) return -1;
    uint64_t total = report.bytes_read;
    char block[64 * 1024];
    while (size_t got = stream_read_bytes(block, sizeof block, from.stream)) total += got;
    return static_cast<int64_t>(total) - report.ctrl_z_offset - 1;
}

// What was not read after a Ctrl-Z that ended the input: "2 lines and 40 bytes", "40 bytes"
// when the lines cannot be counted (a pipe), or nothing when neither can.
void put_not_read(char* out, size_t size, int64_t lines, int64_t bytes) {
    out[0] = '\0';
    if (bytes < 0) return;
    const char* byte_unit = bytes == 1 ? "byte" : "bytes";
    if (lines < 0) {
        format_text(out, size, "%u %s", static_cast<uint64_t>(bytes), byte_unit);
    } else {
        format_text(out, size, "%u %s and %u %s", static_cast<uint64_t>(lines),
                    lines == 1 ? "line" : "lines", static_cast<uint64_t>(bytes), byte_unit);
    }
}

// A Ctrl-Z at the start of a line that ended the input with bytes after it: a problem of the
// check, told in the summary and the CSV rows, and after an ordinary run in a warning of its
// own; with --strict the end of the run. The lines after it are counted in an ordinary file
// (count_lines), read apart from the translation's reads.
void note_ctrl_z_end(const NamedFile& from, const NamedFile& to, const LoopReport& report,
                     CheckSummary& summary, bool csv_rows, bool strict, bool count_lines) {
    if (report.ctrl_z_offset < 0) return;
    int64_t after = bytes_after(from, report, csv_rows || strict || to.stream == EMPTY_STREAM);
    if (after == 0) return;
    int64_t lines = -1;
    if (count_lines && after > 0) {
        lines =
            stream_count_lines_from(from.stream, static_cast<uint64_t>(report.ctrl_z_offset) + 1);
    }
    char not_read[96];
    put_not_read(not_read, sizeof not_read, lines, after);
    char problem[160];
    if (after > 0) {
        format_text(problem, sizeof problem, "%s (it ends the input: %s after it %s not read)",
                    problem_name(Problem::ctrl_z), not_read,
                    lines < 0 && after == 1 ? "is" : "are");
    } else {
        format_text(problem, sizeof problem, "%s (it ends the input: what follows is not read)",
                    problem_name(Problem::ctrl_z));
    }
    char warning[256];
    if (after > 0) {
        format_text(warning, sizeof warning,
                    "rk: warning: a Ctrl-Z in line %u ended the input: %s after it %s not "
                    "read\n",
                    report.ctrl_z_line, not_read, lines < 0 && after == 1 ? "was" : "were");
    } else {
        format_text(warning, sizeof warning,
                    "rk: warning: a Ctrl-Z in line %u ended the input: what followed it was "
                    "not read\n",
                    report.ctrl_z_line);
    }
    summary.input_ended = warning;
    char line[512];
    format_visible(line, sizeof line, true, "%s:%u:1: %s\n", from.name, report.ctrl_z_line,
                   problem);
    summary.add(Problem::ctrl_z, report.ctrl_z_line, line);
    if (csv_rows) {
        char row[512];
        format_text(row, sizeof row, "%u,1,,,\"%s\",\r\n", report.ctrl_z_line, problem);
        emit_raw(row, strlen(row), to);
    }
    if (strict) {
        char number[NUMBER_TO_TEXT_SIZE];
        format_text(number, sizeof number, "%u", report.ctrl_z_record);
        fatal_error_telling(FATAL_PROBLEMS, number, line, strlen(line));
    }
}

void fatal_if_read_failed(const NamedFile& from) {
    // A read that failed is no end of the from-file: what it held is lost.
    if (stream_read_failed(from.stream)) {
        fatal_system_error(FATAL_FROM_FILE, from.whole_name(), "cannot read from-file",
                           from.whole_name(), stream_error(from.stream));
    }
}

}  // namespace

uint64_t translate_records(const FieldTable& table, const OutputOptions& options,
                           const NamedFile& from, const NamedFile& to, int helpers, bool* threaded,
                           RunReport* run_report, ProgressSink* progress) {
    RunReport own_report;
    RunReport& told = run_report != nullptr ? *run_report : own_report;
    const ExportSettings* exports = options.exports;
    // The byte order mark that spreadsheets look for, before the title line.
    if (exports != nullptr && exports->bom && options.csv != 0 && options.starts_file) {
        emit_raw("\xEF\xBB\xBF", 3, to);
    }
    if (options.title_mode != 0) told.title_replaced = write_title(table, options, to);

    const LayoutPlan plan = make_layout_plan(table, options);
    // The check goes with every translation, for the warnings after it and for --strict. A
    // layout with no fields is told on its own, before the translation: its lines are not
    // checked against it.
    LoopReport report;
    report.summary = &told.summary;
    report.place = options.place;
    LoopMode mode;
    mode.check = plan.entry_count > 0;
    mode.strict = options.strict != 0 && mode.check;
    mode.listed_full = report.summary->listed_full;
    mode.progress = progress;
    int workers = pipeline_workers(from, to, helpers);
    if (threaded != nullptr) *threaded = false;
    uint64_t lines = workers != 0
                         ? translate_in_pipeline(plan, mode, from, to, workers, &told.totals,
                                                 threaded, idle_processors, &report)
                         : translate_alone(plan, mode, from, to, &told.totals, &report);
    told.lines = lines;
    if (options.place != nullptr && stream_read_failed(from.stream)) {
        options.place->line = options.place->read_stop;
    }
    fatal_if_read_failed(from);
    report.summary->lines = lines;
    note_ctrl_z_end(from, to, report, *report.summary, false, mode.strict,
                    options.place == nullptr);
    if (mode.check) report.summary->add_layout_problems(plan, "");
    bool ended_early = options.place != nullptr && options.place->ended_early;
    if (options.csv == 0 && !options.jsonl && (options.end_mark || ended_early)) {
        stream_write_char(26, to.stream);
    }
    return lines;
}

uint64_t check_records(const FieldTable& table, const OutputOptions& options, const NamedFile& from,
                       const NamedFile& to, const NamedFile& instructions, CheckSummary& summary,
                       int helpers, bool* threaded) {
    const LayoutPlan plan = make_layout_plan(table, options);
    bool csv_rows = to.stream != EMPTY_STREAM;
    if (csv_rows) emit_raw(CSV_HEADER, strlen(CSV_HEADER), to);
    if (plan.entry_count == 0) {
        summary.add_layout_problems(plan, instructions.name);
        return 0;
    }
    // No record is put: the plan's export options say only which lines are read (--skip,
    // --select).
    LoopMode mode;
    mode.check = true;
    mode.check_only = true;
    mode.csv_rows = csv_rows;
    mode.check_bound = csv_row_bound(plan) + BUFFER_MARGIN;
    mode.listed_full = summary.listed_full;
    LoopReport report;
    report.summary = &summary;
    // Nothing is written as the lines are read, so the helpers may read every kind of input.
    int workers = pipeline_workers(from, NamedFile{}, helpers);
    if (threaded != nullptr) *threaded = false;
    uint64_t lines = workers != 0 ? translate_in_pipeline(plan, mode, from, to, workers, nullptr,
                                                          threaded, idle_processors, &report)
                                  : translate_alone(plan, mode, from, to, nullptr, &report);
    fatal_if_read_failed(from);
    summary.lines = lines;
    note_ctrl_z_end(from, to, report, summary, mode.csv_rows, false, true);
    summary.add_layout_problems(plan, instructions.name);
    return lines;
}
