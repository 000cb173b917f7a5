#include "translate/chunks.h"

#include <cstring>
#include <memory>

#include "textio/console.h"
#include "textio/format.h"
#include "textio/lines.h"

namespace {

// A progress line goes to the console before every hundredth line is looked at, empty lines
// counted; this gives the first line after the given one that has one.
constexpr uint64_t PROGRESS_EVERY = 100;
uint64_t next_progress_line(uint64_t after) {
    return (after / PROGRESS_EVERY + 1) * PROGRESS_EVERY;
}

// The text of that progress line (before the console turns each LF into CR LF), into buffer,
// which holds size bytes; gives its length.
size_t format_progress(char* buffer, size_t size, uint64_t line_number, const NamedFile& to) {
    format_visible(buffer, size, console_is_terminal(), "\n\t%u lines written in %s", line_number,
                   to.name);
    return strlen(buffer);
}

// Ends the run with fatal 10 at the line that holds a tab; standard error tells where the
// tab stands and in which field of the layout: "a tab in field 'Name' (C22)".
[[noreturn]] void fatal_tab(const NamedFile& from, uint64_t line_number, size_t column,
                            const FieldTable& table) {
    char number[NUMBER_TO_TEXT_SIZE];
    format_text(number, sizeof number, "%u", line_number);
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

// Cuts the next line whole, as the line reader does, whether it holds a tab or not (cut_line
// stops looking at a line at its tab); gives nullptr when no byte is stored.
const char* cut_whole_line(char* data, size_t available, char* spare, int* stored, size_t* used) {
    size_t budget = LINE_BYTES;
    *stored = 0;
    *used = 0;
    take_line_bytes(data, available, spare, stored, &budget, used);
    spare[*stored] = '\0';
    return *stored > 0 ? spare : nullptr;
}

// Marks the chunk's last line cut as the one with a tab, and where in it the first tab stands.
void mark_tab(Chunk& chunk, const char* line, size_t stored) {
    chunk.tab_index = static_cast<long>(chunk.lines - 1);
    const void* found = memchr(line, '\t', stored);
    chunk.tab_column = static_cast<size_t>(static_cast<const char*>(found) - line) + 1;
}

// The usual lines are found a batch at a time before their records are put: the writing of
// one record then never waits for the line scan to say where the next one starts.
constexpr size_t LINE_BATCH = 64;

}  // namespace

void translate_chunk(Chunk& chunk, const RecordPlan& plan) {
    char spare[MAX_LINE_LENGTH + BUFFER_MARGIN] = {};
    char* out = chunk.output;
    size_t position = chunk.start;
    chunk.lines = 0;
    chunk.tab_index = -1;
    chunk.input_ended = false;
    chunk.counts = ExportCounts{};
    // The lines the reader passed over give no record.
    for (; chunk.lines < chunk.skipped; ++chunk.lines) chunk.record_sizes[chunk.lines] = 0;
    if (chunk.skip_ended_input) {
        chunk.input_ended = true;
        position = chunk.size;
    }
    UsualLine batch[LINE_BATCH];
    while (position < chunk.size) {
        size_t next = position;
        size_t count = find_usual_lines(chunk.input, chunk.size, position, LINE_BYTES, batch,
                                        LINE_BATCH, &next);
        size_t put = put_records(&out, chunk.output + CHUNK_OUTPUT, plan, chunk.input, batch, count,
                                 chunk.record_sizes + chunk.lines, &chunk.counts, chunk.lines);
        chunk.lines += put;
        if (put < count) {
            position = batch[put].start;  // the output has no room for this line
            break;
        }
        position = next;
        if (count == LINE_BATCH) continue;
        if (position >= chunk.size) break;
        // The next line is not a usual one, or holds a tab.
        if (static_cast<size_t>(chunk.output + CHUNK_OUTPUT - out) < plan.bound) break;
        int stored = 0;
        size_t used = 0;
        bool tab = false;
        const char* line = cut_line(chunk.input + position, chunk.size - position, MAX_LINE_LENGTH,
                                    spare, &stored, &used, &tab);
        if (line == nullptr) {
            chunk.input_ended = true;
            break;
        }
        // A line that --select may pass over is needed whole.
        if (tab && plan.exports != nullptr) {
            line = cut_whole_line(chunk.input + position, chunk.size - position, spare, &stored,
                                  &used);
        }
        position += used;
        uint16_t& record_size = chunk.record_sizes[chunk.lines++];
        record_size = 0;
        if (line[0] == '\n') continue;
        char* start = out;
        if (plan.exports != nullptr) {
            // A line that --select passes over is not looked at, a tab in it included.
            size_t length = static_cast<size_t>(stored);
            size_t text_length = line[length - 1] == '\n' ? length - 1 : length;
            if (!line_is_selected(plan.exports->selection, line, text_length)) {
                ++chunk.counts.passed_over;
                continue;
            }
            if (tab) {
                mark_tab(chunk, line, length);
                break;
            }
            out = put_exported_record(out, plan, line, length, chunk.counts, chunk.lines - 1);
        } else {
            if (tab) {
                mark_tab(chunk, line, static_cast<size_t>(stored));
                break;
            }
            out = put_record(out, plan, line, static_cast<size_t>(stored));
        }
        record_size = static_cast<uint16_t>(out - start);
    }
    chunk.consumed = position;
    chunk.output_length = static_cast<size_t>(out - chunk.output);
}

// Passes over the lines at the start of the chunk that --skip still asks for, as the line
// reader cuts them; a Ctrl-Z at the start of one of them ends the input.
void ChunkReader::skip_lines(Chunk& chunk) {
    char spare[MAX_LINE_LENGTH + BUFFER_MARGIN];
    while (skip_ > 0 && chunk.start < chunk.size) {
        int stored = 0;
        size_t used = 0;
        if (cut_whole_line(chunk.input + chunk.start, chunk.size - chunk.start, spare, &stored,
                           &used) == nullptr) {
            chunk.skip_ended_input = true;
            skip_ = 0;
            return;
        }
        chunk.start += used;
        ++chunk.skipped;
        --skip_;
    }
}

bool ChunkReader::fill(Chunk& chunk, std::stop_token stop) {
    bool filled = fill_bytes(chunk, stop);
    chunk.skipped = 0;
    chunk.skip_ended_input = false;
    if (filled && skip_ > 0) skip_lines(chunk);
    return filled;
}

bool ChunkReader::fill_bytes(Chunk& chunk, std::stop_token stop) {
    memcpy(chunk.input, carry_, carry_length_);
    chunk.start = 0;
    size_t used = carry_length_;
    carry_length_ = 0;
    for (;;) {
        size_t got = stream_read_bytes(chunk.input + used, CHUNK_INPUT - used, from_.stream, stop);
        used += got;
        if (got == 0) {
            chunk.size = used;  // the input ends here: the last line is what is left
            return used > 0;
        }
        // Fewer than LINE_BYTES bytes are carried over.
        size_t boundary = whole_lines_end(chunk.input, used, LINE_BYTES);
        if (boundary == 0) continue;  // not one whole line yet
        carry_length_ = used - boundary;
        memcpy(carry_, chunk.input + boundary, carry_length_);
        chunk.size = boundary;
        return true;
    }
}

bool ChunkWriter::write(Chunk& chunk) {
    for (;;) {
        uint64_t first = lines_ + 1;
        uint64_t last = lines_ + chunk.lines;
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
        totals_.skipped += chunk.skipped;
        totals_.passed_over += chunk.counts.passed_over;
        totals_.replaced += chunk.counts.replaced;
        if (totals_.first_replaced_line == 0 && chunk.counts.first_replaced >= 0) {
            totals_.first_replaced_line =
                first + static_cast<uint64_t>(chunk.counts.first_replaced);
        }
        lines_ = last;
        release_progress();
        if (chunk.tab_index >= 0) fatal_tab(from_, last, chunk.tab_column, *plan_.table);
        if (chunk.input_ended || chunk.consumed == chunk.size) return !chunk.input_ended;
        chunk.start = chunk.consumed;
        chunk.skipped = 0;
        chunk.skip_ended_input = false;
        translate_chunk(chunk, plan_);
    }
}

// The progress lines of a chunk go to the console together, in one write, once its records
// are out; a write that fails lets out the ones before it first, so the console text is the
// same as when each goes out at once.
void ChunkWriter::hold_progress(uint64_t line) {
    char text[CONSOLE_FORMAT_SIZE];
    size_t n = format_progress(text, sizeof text, line, to_);
    if (held_ + n > sizeof held_text_) release_progress();
    memcpy(held_text_ + held_, text, n);
    held_ += n;
}

void ChunkWriter::release_progress() {
    if (held_ > 0) console_put_bytes(held_text_, held_);
    held_ = 0;
}

void ChunkWriter::put_output(const char* data, size_t length) {
    try {
        emit_raw(data, length, to_);
    } catch (...) {
        release_progress();
        throw;
    }
}

uint64_t translate_alone(const RecordPlan& plan, const NamedFile& from, const NamedFile& to,
                         ExportTotals* totals) {
    ChunkReader reader(from, plan.exports != nullptr ? plan.exports->selection.skip : 0);
    ChunkWriter writer(plan, from, to);
    std::unique_ptr<Chunk> chunk(new Chunk);
    while (reader.fill(*chunk, {})) {
        translate_chunk(*chunk, plan);
        if (!writer.write(*chunk)) break;
    }
    if (totals != nullptr) *totals = writer.totals();
    return writer.lines();
}
