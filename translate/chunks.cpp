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
        format_text(message, sizeof message, "a tab in field %s (%c%u)", name, field.type,
                    static_cast<unsigned>(field.length));
    }
    fatal_error_at(FATAL_TAB, number, {from.whole_name(), line_number, column}, message);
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
    UsualLine batch[LINE_BATCH];
    while (position < chunk.size) {
        size_t next = position;
        size_t count = find_usual_lines(chunk.input, chunk.size, position, LINE_BYTES, batch,
                                        LINE_BATCH, &next);
        size_t put = put_records(&out, chunk.output + CHUNK_OUTPUT, plan, chunk.input, batch, count,
                                 chunk.record_sizes + chunk.lines);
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
        position += used;
        uint16_t& record_size = chunk.record_sizes[chunk.lines++];
        record_size = 0;
        if (line[0] == '\n') continue;
        if (tab) {
            chunk.tab_index = static_cast<long>(chunk.lines - 1);
            const void* found = memchr(line, '\t', static_cast<size_t>(stored));
            chunk.tab_column = static_cast<size_t>(static_cast<const char*>(found) - line) + 1;
            break;
        }
        char* start = out;
        out = put_record(out, plan, line, static_cast<size_t>(stored));
        record_size = static_cast<uint16_t>(out - start);
    }
    chunk.consumed = position;
    chunk.output_length = static_cast<size_t>(out - chunk.output);
}

bool ChunkReader::fill(Chunk& chunk, std::stop_token stop) {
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
        lines_ = last;
        release_progress();
        if (chunk.tab_index >= 0) fatal_tab(from_, last, chunk.tab_column, *plan_.table);
        if (chunk.input_ended || chunk.consumed == chunk.size) return !chunk.input_ended;
        chunk.start = chunk.consumed;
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

uint64_t translate_alone(const RecordPlan& plan, const NamedFile& from, const NamedFile& to) {
    ChunkReader reader(from);
    ChunkWriter writer(plan, from, to);
    std::unique_ptr<Chunk> chunk(new Chunk);
    while (reader.fill(*chunk, {})) {
        translate_chunk(*chunk, plan);
        if (!writer.write(*chunk)) break;
    }
    return writer.lines();
}
