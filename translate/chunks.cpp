#include "translate/chunks.h"

#include <cstring>
#include <memory>
#include <string>

#include "textio/format.h"
#include "textio/record_source.h"
#include "translate/check.h"
#include "translate/failures.h"

namespace {

// A progress line goes to the console before every hundredth line is looked at, empty lines
// counted; this gives the first line after the given one that has one.
constexpr uint64_t PROGRESS_EVERY = 100;
uint64_t next_progress_line(uint64_t after) {
    return (after / PROGRESS_EVERY + 1) * PROGRESS_EVERY;
}

// Ends the run with fatal 10 at the record that holds a tab (the console names its number);
// standard error tells where the tab stands, in the line of the file, and in which field of
// the layout: "a tab in field 'Name' (C22)".
[[noreturn]] void fatal_tab(const NamedFile& from, uint64_t record, uint64_t line_number,
                            size_t column, const FieldTable& table) {
    char number[NUMBER_TO_TEXT_SIZE];
    format_text(number, sizeof number, "%u", record);
    char message[PLACE_MESSAGE_SIZE];
    size_t start = 1;
    int i = 0;
    while (i < table.count && column >= start + static_cast<size_t>(table.fields[i].length)) {
        start += static_cast<size_t>(table.fields[i].length);
        ++i;
    }
    if (i == table.count) {
        format_text(message, sizeof message, "a tab after the last field, which ends at column %u",
                    start - 1);
    } else {
        const FieldSpec& field = table.fields[i];
        char name[PLACE_MESSAGE_SIZE / 2];
        if (field.name != nullptr && field.name[0] != '\0') {
            char quoted[PLACE_MESSAGE_SIZE / 2 - 2];
            copy_caret_visible(quoted, sizeof quoted, field.name, strlen(field.name));
            format_text(name, sizeof name, "'%s'", quoted);
        } else {
            format_text(name, sizeof name, "%u", i + 1u);
        }
        // The field as the layout writes it: C22, or N11.2 with its decimals.
        char decimals[8] = "";
        if (field.decimals >= 0) format_text(decimals, sizeof decimals, ".%u", field.decimals + 0u);
        format_text(message, sizeof message, "a tab in field %s (%c%u%s)", name, field.type,
                    static_cast<unsigned>(field.length), decimals);
    }
    fatal_error_at(FATAL_TAB, number, {from.whole_name(), line_number, column}, message);
}

// The columns that n bytes of a line take: one a byte, but in a UTF-8 from-file one a
// character, as the layout counts them.
size_t columns_of(const LayoutPlan& plan, const char* text, size_t n) {
    if (!plan.utf8_columns || ascii_prefix_length(text, n) == n) return n;
    size_t columns = 0;
    for (size_t i = 0; i < n; ++columns) {
        size_t bytes = utf8_sequence_length(text + i, text + n);
        i += bytes == 0 ? 1 : bytes;
    }
    return columns;
}

// Marks the chunk's last line cut as the one with a tab, and the column of its first tab.
void mark_tab(Chunk& chunk, const LayoutPlan& plan, const char* line, size_t stored) {
    chunk.tab_index = static_cast<long>(chunk.lines - 1);
    const void* found = memchr(line, '\t', stored);
    auto before = static_cast<size_t>(static_cast<const char*>(found) - line);
    chunk.tab_column = columns_of(plan, line, before) + 1;
}

// The room that the CSV rows of one line's problems take in a chunk's output: each row is
// put after the index of its line and its length.
constexpr size_t ROW_HEAD = 2 * sizeof(uint32_t);

// Checks a line that is not empty, notes what it finds in the chunk, and with CSV rows puts
// them at *out. Gives how many problems it found. plain says that the line's bytes are known
// to be plain (bytes_are_plain).
size_t check_one_line(Chunk& chunk, const LayoutPlan& plan, const LoopMode& mode, uint32_t index,
                      const char* line, size_t text_length, LineEnd end, char** out, bool plain,
                      uint32_t lone_cr = 0) {
    const LayoutPlan& check = plan;
    if (plan.blank_empty || plan.value_shapes) chunk.check.note_values(plan, line, text_length);
    if (lone_cr == 0 && (end == LineEnd::line_end || end == LineEnd::input_end)) {
        if (line_is_clean(check, line, text_length, plain)) return 0;
    }
    // The layout's width is told against the lines' lengths in its own columns.
    size_t columns = columns_of(check, line, text_length);
    if (columns != check.width) chunk.check.note_length(columns);
    Finding found[MAX_LINE_FINDINGS];
    size_t n = check_line(check, line, text_length, end, found);
    if (lone_cr > 0) {
        // In column order, before the findings of its column, which it may be the cause of.
        size_t at = n;
        while (at > 0 && found[at - 1].column >= lone_cr) {
            found[at] = found[at - 1];
            --at;
        }
        found[at] = {Problem::lone_cr, nullptr, -1, lone_cr, lone_cr - 1, 0};
        ++n;
    }
    chunk.check.note(check, index, found, n, line, mode.listed_full);
    if (mode.csv_rows) {
        for (size_t i = 0; i < n; ++i) {
            char* row = *out + ROW_HEAD;
            char* row_end = put_csv_row(row, check, found[i], line);
            auto head = static_cast<uint32_t>(index);
            auto length = static_cast<uint32_t>(row_end - row);
            memcpy(*out, &head, sizeof head);
            memcpy(*out + sizeof head, &length, sizeof length);
            *out = row_end;
        }
    }
    return n;
}

// Checks the usual lines of a batch that the records were put for, first the index of the
// first of them (at most 64); plain says that their bytes are plain. With --strict, gives how
// many lines are kept: those before the first with a problem, and that one. The lines whose bit
// is set in clean are clean when they are plain, and are not looked at again.
size_t check_usual_lines(Chunk& chunk, const LayoutPlan& plan, const LoopMode& mode,
                         const UsualLine* lines, size_t count, uint32_t first, char** out,
                         bool plain, uint64_t clean = 0) {
    uint64_t unclean = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    if (plain) unclean &= ~clean;
    for (; unclean != 0; unclean &= unclean - 1) {
        auto i = static_cast<size_t>(__builtin_ctzll(unclean));
        if (RecordSource::empty(lines[i])) {
            ++chunk.check.empty_lines;
            continue;
        }
        const char* line = chunk.input + lines[i].start;
        size_t text_length = RecordSource::text_length(lines[i]);
        // A line that --select passes over is not looked at.
        if (plan.exports != nullptr &&
            !line_is_selected(plan.exports->selection, line, text_length)) {
            continue;
        }
        size_t n = check_one_line(chunk, plan, mode, first + static_cast<uint32_t>(i), line,
                                  text_length, LineEnd::line_end, out, plain);
        if (n > 0 && mode.strict) return i + 1;
    }
    return count;
}

// The usual lines are found a batch at a time before their records are put: the writing of
// one record then never waits for the line scan to say where the next one starts.
constexpr size_t LINE_BATCH = 64;
static_assert(LINE_BATCH <= 64, "the bits of a batch's clean lines are one word");

}  // namespace

namespace {

// Whether the record at a position of the chunk goes on with the line of the record before it.
bool continues_line(const Chunk& chunk, size_t at) {
    return at == 0 ? !chunk.starts_line : !RecordSource::starts_line(chunk.input[at - 1]);
}
void note_continued(Chunk& chunk, size_t at, uint64_t index) {
    if (continues_line(chunk, at)) {
        chunk.continued[chunk.continued_count++] = static_cast<uint32_t>(index);
    }
}

// The sinks of the chunk loop: the loop finds the records, and a sink makes of them what the
// run asks. A batch of usual records goes to batch(), which gives how many it took (fewer
// when the output has no room for more) and sets *stop when the loop ends after them; a record
// of another kind, not empty, chosen by --select, goes to one(), which gives false to end the
// loop. A sink that writes records ends the loop at a tab.

// The translation: the records written, each line checked on the way when the layout has
// fields (the record writer tells which lines are clean), what is found noted; with strict,
// the loop ends at the first line with a problem, whose record and those after it are not
// written.
template <bool strict>
struct WriteSink {
    static constexpr bool writes = true;
    Chunk& chunk;
    const LayoutPlan& plan;
    const LoopMode& mode;

    bool whole() const { return plan.exports != nullptr; }
    bool room(size_t left) const { return left >= plan.bound; }

    size_t batch(char** out, const char* out_end, const UsualLine* lines, size_t count, bool plain,
                 bool* stop) {
        uint64_t clean = 0;
        size_t put = put_records(out, out_end, plan, chunk.input, lines, count,
                                 chunk.record_sizes + chunk.lines, &chunk.counts, chunk.lines,
                                 mode.check ? &clean : nullptr);
        if (!mode.check) return put;
        size_t kept = check_usual_lines(chunk, plan, mode, lines, put,
                                        static_cast<uint32_t>(chunk.lines), out, plain, clean);
        if (strict && (kept < put || chunk.check.first_problem >= 0)) {
            // The records from the line with a problem on are not written.
            char* end = chunk.output;
            for (size_t i = 0; i + 1 < kept; ++i) end += chunk.record_sizes[chunk.lines + i];
            for (size_t i = 0; i < chunk.lines; ++i) end += chunk.record_sizes[i];
            chunk.record_sizes[chunk.lines + kept - 1] = 0;
            *out = end;
            *stop = true;
            return kept;
        }
        return put;
    }

    bool one(char** out, const CutRecord& record, LineEnd end, uint32_t lone_cr,
             uint16_t& record_size) {
        auto index = static_cast<uint32_t>(chunk.lines - 1);
        if (mode.check) {
            size_t n = check_one_line(chunk, plan, mode, index, record.bytes, record.text_length,
                                      end, out, false, lone_cr);
            if (strict && n > 0) return false;
        }
        char* start = *out;
        if (plan.exports != nullptr) {
            *out =
                put_exported_record(*out, plan, record.bytes, record.stored, chunk.counts, index);
        } else {
            *out = put_record(*out, plan, record.bytes, record.stored);
        }
        record_size = static_cast<uint16_t>(*out - start);
        return true;
    }
};

// rk --check: no records; every line checked, and with CSV rows the rows of its problems are
// the output, while it has room for a line's.
struct CheckSink {
    static constexpr bool writes = false;
    Chunk& chunk;
    const LayoutPlan& plan;
    const LoopMode& mode;

    // The check wants a line with a tab whole.
    bool whole() const { return true; }
    bool room(size_t left) const {
        return left >= plan.bound && (!mode.csv_rows || left >= mode.check_bound);
    }

    size_t batch(char** out, const char* out_end, const UsualLine* lines, size_t count, bool plain,
                 bool*) {
        size_t put = 0;
        for (; put < count; ++put) {
            if (mode.csv_rows && static_cast<size_t>(out_end - *out) < mode.check_bound) break;
            check_usual_lines(chunk, plan, mode, lines + put, 1,
                              static_cast<uint32_t>(chunk.lines + put), out, plain);
        }
        return put;
    }

    bool one(char** out, const CutRecord& record, LineEnd end, uint32_t lone_cr, uint16_t&) {
        check_one_line(chunk, plan, mode, static_cast<uint32_t>(chunk.lines - 1), record.bytes,
                       record.text_length, end, out, false, lone_cr);
        return true;
    }
};

// The chunk loop: cuts the chunk's records from chunk.start on and hands them to the sink,
// until a tab (for a sink that writes), the end of the input, the sink's end, or an output
// that has no room for one more record.
template <class Sink>
void cut_records(Chunk& chunk, Sink& sink) {
    const RecordSource source;
    const LayoutPlan& plan = sink.plan;
    const LoopMode& mode = sink.mode;
    char spare[RecordSource::SPARE_BYTES + BUFFER_MARGIN] = {};
    char* out = chunk.output;
    size_t position = chunk.start;
    chunk.lines = 0;
    chunk.tab_index = -1;
    chunk.input_ended = false;
    chunk.stop_continues = false;
    chunk.counts = ExportCounts{};
    // The records the reader passed over give no output, and those among them that go on
    // with a line are noted already.
    chunk.continued_count = chunk.skipped_continued;
    for (; chunk.lines < chunk.skipped; ++chunk.lines) chunk.record_sizes[chunk.lines] = 0;
    if (chunk.skip_ended_input) {
        chunk.input_ended = true;
        // Where the record that ended the input begins and where its bytes end, for a range.
        CutRecord record;
        InputStop stop;
        source.cut(chunk.input + chunk.start, chunk.size - chunk.start, spare, false, &record,
                   &stop);
        chunk.stop = chunk.start;
        chunk.stop_end = chunk.start + stop.used;
        chunk.stop_by_ctrl_z = stop.by_ctrl_z;
        chunk.stop_at_ctrl_z = stop.ctrl_z_first;
        chunk.stop_continues = continues_line(chunk, chunk.start);
        position = chunk.size;
    }
    chunk.ctrl_z_at_end = false;
    if (mode.check) chunk.check.clear();
    char* const out_end = chunk.output + CHUNK_OUTPUT;
    UsualLine batch[LINE_BATCH];
    while (position < chunk.size) {
        size_t next = position;
        // The check learns from the same scan whether the lines' bytes are plain.
        bool plain = false;
        size_t count = source.find_usual(chunk.input, chunk.size, position, batch, LINE_BATCH,
                                         &next, mode.check ? &plain : nullptr, plan.width);
        bool stop = false;
        size_t put = count > 0 ? sink.batch(&out, out_end, batch, count, plain, &stop) : 0;
        // Of a run of usual records, only the first may go on with a line: the others follow
        // a line end.
        if (put > 0) note_continued(chunk, batch[0].start, chunk.lines);
        chunk.lines += put;
        if (stop) {
            position = chunk.size;
            break;
        }
        if (put < count) {
            position = batch[put].start;  // the output has no room for this line
            break;
        }
        position = next;
        if (count == LINE_BATCH) continue;
        if (position >= chunk.size) break;
        // The next record is not a usual one, or holds a tab.
        if (!sink.room(static_cast<size_t>(out_end - out))) break;
        char* data = chunk.input + position;
        // A record that --select may pass over is needed whole.
        CutRecord record;
        InputStop input_stop;
        if (!source.cut(data, chunk.size - position, spare, sink.whole(), &record, &input_stop)) {
            chunk.stop = position;
            if (!input_stop.by_ctrl_z) {
                position += input_stop.used;  // CRs alone up to the chunk's end: no record
                continue;
            }
            chunk.input_ended = true;
            chunk.stop_end = position + input_stop.used;
            chunk.stop_by_ctrl_z = input_stop.by_ctrl_z;
            chunk.stop_at_ctrl_z = input_stop.ctrl_z_first;
            chunk.stop_continues = continues_line(chunk, position);
            break;
        }
        chunk.stop = position;
        note_continued(chunk, position, chunk.lines);
        position += record.used;
        uint16_t& record_size = chunk.record_sizes[chunk.lines++];
        record_size = 0;
        if (record.empty()) {
            if (mode.check) ++chunk.check.empty_lines;
            continue;
        }
        // A line that --select passes over is not looked at, a tab in it included.
        if (plan.exports != nullptr &&
            !line_is_selected(plan.exports->selection, record.bytes, record.text_length)) {
            ++chunk.counts.passed_over;
            continue;
        }
        if (record.tab && Sink::writes) {
            mark_tab(chunk, plan, record.bytes, record.stored);
            break;
        }
        LineEnd end = record.end;
        // The last record of the input left nothing of its line however many bytes it used.
        if (end == LineEnd::cut && position == chunk.size && chunk.input_over) {
            end = LineEnd::input_end;
        }
        uint32_t lone_cr = 0;
        if (mode.check) {
            // A Ctrl-Z that is the chunk's last byte may be the file's too.
            if (end == LineEnd::ctrl_z && position == chunk.size) {
                end = LineEnd::input_end;
                chunk.ctrl_z_at_end = true;
                chunk.ctrl_z_column = static_cast<uint32_t>(record.text_length + 1);
            }
            lone_cr = RecordSource::lone_cr_column(data, record.used,
                                                   chunk.size - (position - record.used));
        }
        if (!sink.one(&out, record, end, lone_cr, record_size)) break;
    }
    chunk.consumed = position;
    chunk.output_length = static_cast<size_t>(out - chunk.output);
}

}  // namespace

void translate_chunk(Chunk& chunk, const LayoutPlan& plan, const LoopMode& mode) {
    if (mode.check_only) {
        CheckSink sink{chunk, plan, mode};
        cut_records(chunk, sink);
    } else if (mode.strict) {
        WriteSink<true> sink{chunk, plan, mode};
        cut_records(chunk, sink);
    } else {
        WriteSink<false> sink{chunk, plan, mode};
        cut_records(chunk, sink);
    }
}

// Passes over the lines at the start of the chunk that --skip still asks for, as the line
// reader cuts them; a Ctrl-Z at the start of one of them ends the input.
void ChunkReader::skip_lines(Chunk& chunk) {
    const RecordSource source;
    char spare[RecordSource::SPARE_BYTES + BUFFER_MARGIN];
    while (skip_ > 0 && chunk.start < chunk.size) {
        CutRecord record;
        InputStop stop;
        if (!source.cut(chunk.input + chunk.start, chunk.size - chunk.start, spare, true, &record,
                        &stop)) {
            if (!stop.by_ctrl_z) {
                chunk.start += stop.used;  // CRs alone up to the chunk's end: no record
                continue;
            }
            chunk.skip_ended_input = true;
            skip_ = 0;
            return;
        }
        bool continued = chunk.start == 0
                             ? !chunk.starts_line
                             : !RecordSource::starts_line(chunk.input[chunk.start - 1]);
        if (continued) {
            chunk.continued[chunk.skipped_continued++] = static_cast<uint32_t>(chunk.skipped);
        }
        chunk.start += record.used;
        ++chunk.skipped;
        --skip_;
    }
}

bool ChunkReader::fill(Chunk& chunk, std::stop_token stop) {
    bool filled = fill_bytes(chunk, stop);
    chunk.skipped = 0;
    chunk.skipped_continued = 0;
    chunk.skip_ended_input = false;
    if (filled && skip_ > 0) skip_lines(chunk);
    return filled;
}

bool ChunkReader::fill_bytes(Chunk& chunk, std::stop_token stop) {
    memcpy(chunk.input, carry_, carry_length_);
    chunk.start = 0;
    chunk.starts_line = starts_line_;
    chunk.offset = read_ - carry_length_;
    chunk.base = filled_;
    size_t used = carry_length_;
    carry_length_ = 0;
    for (;;) {
        size_t got = stream_read_bytes(chunk.input + used, CHUNK_INPUT - used, from_.stream, stop);
        used += got;
        read_ += got;
        if (got == 0) {
            chunk.size = used;  // the input ends here: the last line is what is left
            chunk.input_over = true;
            filled_ += used;
            // The line in which the input ended, by its end or by a failed read.
            if (place_ != nullptr && !input_over_) place_->read_stop = chunk.base;
            input_over_ = true;
            return used > 0;
        }
        // Fewer than RECORD_BYTES bytes are carried over.
        size_t boundary = RecordSource().whole_records_end(chunk.input, used);
        if (boundary == 0) continue;  // not one whole line yet
        if (boundary == used && used < CHUNK_INPUT &&
            !RecordSource::starts_line(chunk.input[used - 1])) {
            // A record that used up its bytes is cut only when its line goes on after it: while
            // there is room, it ends no chunk before the byte after it is read, or the input
            // is seen to end.
            continue;
        }
        starts_line_ = RecordSource::starts_line(chunk.input[boundary - 1]);
        carry_length_ = used - boundary;
        memcpy(carry_, chunk.input + boundary, carry_length_);
        chunk.size = boundary;
        chunk.input_over = false;
        filled_ += boundary;
        return true;
    }
}

ChunkWriter::ChunkWriter(const LayoutPlan& plan, const LoopMode& mode, const NamedFile& from,
                         const NamedFile& to, LoopReport* report)
    : plan_(plan),
      mode_(mode),
      from_(from),
      to_(to),
      report_(report),
      place_(report != nullptr ? report->place : nullptr),
      terminal_(!mode.check_only && mode.progress != nullptr && mode.progress->redrawn() &&
                !stream_writes_at_once(to.stream)),
      size_(terminal_ ? stream_input_size(from.stream) : -1) {}

bool ChunkWriter::write(Chunk& chunk) {
    // A Ctrl-Z that ended the last chunk was not the end of the from-file.
    if (pending_ctrl_z_line_ > 0) add_pending_ctrl_z();
    for (;;) {
        // A write that fails is told at the first line of what is being written.
        mark(chunk, chunk.start);
        uint64_t first = lines_ + 1;
        uint64_t last = lines_ + chunk.lines;
        // The lines of the file the chunk's records stand in.
        const RecordLines places{file_lines_, chunk.continued, chunk.continued_count};
        if (mode_.check_only) {
            put_check_rows(chunk, places);
        } else if (terminal_) {
            put_output(chunk.output, chunk.output_length);
        } else {
            // The records before each progress line go out first, so that a write that fails
            // stops the log at the same line on every path.
            size_t written = 0;
            size_t offset = 0;
            uint64_t line = first;
            for (uint64_t progress = next_progress_line(lines_); progress <= last;
                 progress = next_progress_line(progress)) {
                for (; line < progress; ++line) offset += chunk.record_sizes[line - first];
                put_output(chunk.output + written, offset - written);
                written = offset;
                hold_progress(progress);
            }
            put_output(chunk.output + written, chunk.output_length - written);
        }
        totals_.skipped += chunk.skipped;
        totals_.passed_over += chunk.counts.passed_over;
        totals_.replaced += chunk.counts.replaced;
        if (totals_.first_replaced_line == 0 && chunk.counts.first_replaced >= 0) {
            totals_.first_replaced_line =
                places.line(static_cast<uint64_t>(chunk.counts.first_replaced));
        }
        lines_ = last;
        file_lines_ += chunk.lines - chunk.continued_count;
        release_progress();
        if (mode_.check && report_ != nullptr) note_check(chunk, first, places);
        if (chunk.tab_index >= 0) {
            mark(chunk, chunk.stop);
            fatal_tab(from_, last, places.line(chunk.lines - 1), chunk.tab_column, *plan_.table);
        }
        if (chunk.input_ended && report_ != nullptr && chunk.stop_at_ctrl_z) {
            report_->ctrl_z_offset = static_cast<int64_t>(chunk.offset + chunk.stop);
            report_->ctrl_z_line = places.line(chunk.lines) - (chunk.stop_continues ? 1 : 0);
            report_->ctrl_z_record = last + 1;
        }
        if (terminal_) show_progress(chunk.offset + chunk.consumed, false);
        if (chunk.input_ended) {
            note_end(chunk);
            return false;
        }
        if (chunk.consumed == chunk.size) {
            mark(chunk, chunk.size);
            return true;
        }
        chunk.start = chunk.consumed;
        chunk.skipped = 0;
        chunk.skip_ended_input = false;
        translate_chunk(chunk, plan_, mode_);
    }
}

// The end of the loop: the terminal's progress line shows where it ended, and the report
// learns how much was read.
void ChunkWriter::finish(uint64_t bytes) {
    if (terminal_ && (drawn_ || lines_ >= PROGRESS_EVERY)) show_progress(bytes, true);
    if (report_ != nullptr) report_->bytes_read = bytes;
}

void ChunkWriter::show_progress(uint64_t bytes, bool last) {
    if (!last && !clock_.due()) return;
    ProgressState state;
    state.lines = lines_;
    state.bytes = bytes;
    state.total = size_;
    state.seconds = clock_.seconds();
    state.done = last;
    mode_.progress->draw(state);
    drawn_ = true;
}

// What the check found in the chunk, its records in the lines places says: into the summary, and
// with --strict the end of the translation at the first line with a problem.
void ChunkWriter::note_check(const Chunk& chunk, uint64_t first, const RecordLines& places) {
    CheckSummary& summary = *report_->summary;
    summary.add_chunk(chunk.check, places, from_.name);
    if (chunk.ctrl_z_at_end) {
        pending_ctrl_z_line_ = places.line(chunk.lines - 1);
        pending_ctrl_z_record_ = first + chunk.lines - 1;
        pending_ctrl_z_column_ = chunk.ctrl_z_column;
    }
    if (mode_.strict && chunk.check.first_problem >= 0) {
        fatal_problem(first + static_cast<uint64_t>(chunk.check.first_problem));
    }
}

void ChunkWriter::fatal_problem(uint64_t record) {
    // Standard error tells the first problem listed, as the report line says it.
    const char* report = report_->summary->first_listed();
    size_t n = 0;
    if (report != nullptr) {
        const char* end = strchr(report, '\n');
        n = end != nullptr ? static_cast<size_t>(end - report) + 1 : strlen(report);
    }
    char number[NUMBER_TO_TEXT_SIZE];
    format_text(number, sizeof number, "%u", record);
    if (n == 0) fatal_error(FATAL_PROBLEMS, number);
    fatal_error_telling(FATAL_PROBLEMS, number, report, n);
}

void ChunkWriter::add_pending_ctrl_z() {
    Finding finding{
        Problem::ctrl_z, nullptr, -1, pending_ctrl_z_column_, pending_ctrl_z_column_ - 1, 0};
    char text[LISTED_TEXT_SIZE];
    put_finding_text(text, sizeof text, plan_, finding, "");
    char line[LISTED_TEXT_SIZE + 128];
    format_visible(line, sizeof line, true, "%s:%u:", from_.name, pending_ctrl_z_line_);
    std::string listed = std::string(line) + text + "\n";
    report_->summary->add(Problem::ctrl_z, pending_ctrl_z_line_, listed.c_str());
    if (mode_.csv_rows) {
        char row[512];
        format_text(row, sizeof row, "%u,", pending_ctrl_z_line_);
        char* end = put_csv_row(row + strlen(row), plan_, finding, "");
        emit_raw(row, static_cast<size_t>(end - row), to_);
    }
    uint64_t at = pending_ctrl_z_record_;
    pending_ctrl_z_line_ = 0;
    if (mode_.strict) {
        report_->summary->listed = listed;
        fatal_problem(at);
    }
}

// The CSV rows of the chunk's problems, each after its line's number.
void ChunkWriter::put_check_rows(const Chunk& chunk, const RecordLines& places) {
    if (!mode_.csv_rows) return;
    size_t staged = 0;
    for (size_t at = 0; at < chunk.output_length;) {
        uint32_t index;
        uint32_t length;
        memcpy(&index, chunk.output + at, sizeof index);
        memcpy(&length, chunk.output + at + sizeof index, sizeof length);
        at += ROW_HEAD;
        if (staged + length + NUMBER_TO_TEXT_SIZE > sizeof staging_) {
            emit_raw(staging_, staged, to_);
            staged = 0;
        }
        format_text(staging_ + staged, NUMBER_TO_TEXT_SIZE + 1, "%u,", places.line(index));
        staged += strlen(staging_ + staged);
        memcpy(staging_ + staged, chunk.output + at, length);
        staged += length;
        at += length;
    }
    emit_raw(staging_, staged, to_);
}

void ChunkWriter::mark(const Chunk& chunk, size_t position) {
    if (place_ != nullptr) place_->line = chunk.base + position;
}

// The input ended at the start of a line: early when bytes of the range follow.
void ChunkWriter::note_end(const Chunk& chunk) {
    if (place_ == nullptr) return;
    place_->line = chunk.base + chunk.stop;
    place_->ended_early = chunk.base + chunk.stop_end < place_->length;
    place_->by_ctrl_z = chunk.stop_end > chunk.stop && chunk.stop_by_ctrl_z;
}

// The progress lines of a chunk go to the console together, in one write, once its records
// are out; a write that fails lets out the ones before it first, so the console text is the
// same as when each goes out at once.
void ChunkWriter::hold_progress(uint64_t line) {
    if (mode_.progress != nullptr) mode_.progress->hold(line);
}

void ChunkWriter::release_progress() {
    if (mode_.progress != nullptr) mode_.progress->release();
}

void ChunkWriter::put_output(const char* data, size_t length) {
    try {
        emit_raw(data, length, to_);
    } catch (...) {
        release_progress();
        throw;
    }
}

uint64_t translate_alone(const LayoutPlan& plan, const LoopMode& mode, const NamedFile& from,
                         const NamedFile& to, ExportTotals* totals, LoopReport* report) {
    ChunkReader reader(from, plan.exports != nullptr ? plan.exports->selection.skip : 0,
                       report != nullptr ? report->place : nullptr);
    std::unique_ptr<ChunkWriter> writer(new ChunkWriter(plan, mode, from, to, report));
    std::unique_ptr<Chunk> chunk(new Chunk);
    while (reader.fill(*chunk, {})) {
        translate_chunk(*chunk, plan, mode);
        if (!writer->write(*chunk)) break;
    }
    writer->finish(reader.bytes_read());
    if (totals != nullptr) *totals = writer->totals();
    return writer->lines();
}
