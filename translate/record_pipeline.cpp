#include "translate/record_pipeline.h"

#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "textio/console.h"
#include "textio/lines.h"
#include "textio/number_form.h"
#include "textio/ordered_queue.h"

namespace {

// More helpers than this gain nothing: the program's thread, which writes, is the limit then.
constexpr int MAX_WORKERS = 6;
constexpr size_t CHUNK_INPUT = 64 * 1024;
constexpr size_t CHUNK_OUTPUT = 128 * 1024;
// The longest record that a layout can give (2,050 bytes of doubled quotes, 100 numbers of 69
// bytes) is far below an eighth of the output: every chunk takes several.
static_assert(2 * MAX_LINE_LENGTH + MAX_FIELDS * (NUMBER_TEXT_SIZE + 5) < CHUNK_OUTPUT / 8);
// One call of the line reader consumes at most this many bytes.
constexpr size_t LINE_BYTES = MAX_LINE_LENGTH - 1;

// A run of the from-file's bytes that starts at the start of a line and ends at the end of
// one (or of the input), and the output records made of it.
struct Chunk {
    char input[CHUNK_INPUT + BUFFER_MARGIN];
    size_t start;  // where the lines not yet translated begin
    size_t size;
    char output[CHUNK_OUTPUT + BUFFER_MARGIN];
    size_t output_length;
    // The bytes of output that each line cut gave (0 for an empty line), so that the
    // progress lines can be printed between the records, where the record loop prints them.
    // A record takes at most CHUNK_OUTPUT / 8 bytes, and a line at least one byte of input.
    uint16_t record_sizes[CHUNK_INPUT];
    size_t consumed;   // bytes cut into lines; fewer than size when the output filled up
    uint64_t lines;    // lines cut
    long tab_index;    // the first line that holds a tab, or -1
    bool input_ended;  // a Ctrl-Z at the start of a line ended the input
};

// The usual lines are found a batch at a time before their records are put: the writing of
// one record then never waits for the line scan to say where the next one starts.
constexpr size_t LINE_BATCH = 64;

// Cuts the chunk's lines and puts their output records, as the record loop does, until a
// tab, the end of the input, or an output that could not take one more record.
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
            break;
        }
        char* start = out;
        out = put_record(out, plan, line, static_cast<size_t>(stored));
        record_size = static_cast<uint16_t>(out - start);
    }
    chunk.consumed = position;
    chunk.output_length = static_cast<size_t>(out - chunk.output);
}

int workers_for_this_machine(int helpers) {
    if (helpers >= 0) return helpers > MAX_WORKERS ? MAX_WORKERS : helpers;
    // The processors this process may run on, which may be fewer than the machine has.
    cpu_set_t set;
    long processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                  : sysconf(_SC_NPROCESSORS_ONLN);
    // On one processor the record loop alone; on more, a helper for each: the program's
    // thread mostly waits for the system.
    if (processors < 2) return 0;
    return processors < MAX_WORKERS ? static_cast<int>(processors) : MAX_WORKERS;
}

// The two ends of the translation, shared by the record loop and the helpers: the reading
// end cuts the from-file into chunks of whole lines, the writing end puts the translated
// chunks out in order with the progress lines between their records.
class ChunkEnds {
  public:
    ChunkEnds(const RecordPlan& plan, const NamedFile& from, const NamedFile& to)
        : plan_(plan), from_(from), to_(to) {}

    // Fills the chunk with the bytes carried over and what the from-file gives next, up to
    // the end of its last whole line: a pipe's lines are handed on as they come. false when
    // there are no bytes left.
    bool fill(Chunk& chunk, std::stop_token stop) {
        memcpy(chunk.input, carry_, carry_length_);
        chunk.start = 0;
        size_t used = carry_length_;
        carry_length_ = 0;
        for (;;) {
            size_t got =
                stream_read_bytes(chunk.input + used, CHUNK_INPUT - used, from_.stream, stop);
            used += got;
            if (got == 0) {
                chunk.size = used;  // the input ends here: the last line is what is left
                return used > 0;
            }
            // A line starts after every LF and every Ctrl-Z, and after every LINE_BYTES bytes
            // that hold neither; so fewer than LINE_BYTES bytes are carried over.
            const char* end = static_cast<const char*>(memrchr(chunk.input, '\n', used));
            size_t boundary = end != nullptr ? static_cast<size_t>(end - chunk.input) + 1 : 0;
            const char* ctrl_z =
                static_cast<const char*>(memrchr(chunk.input + boundary, 26, used - boundary));
            if (ctrl_z != nullptr) boundary = static_cast<size_t>(ctrl_z - chunk.input) + 1;
            boundary += (used - boundary) / LINE_BYTES * LINE_BYTES;
            if (boundary == 0) continue;  // not one whole line yet
            carry_length_ = used - boundary;
            memcpy(carry_, chunk.input + boundary, carry_length_);
            chunk.size = boundary;
            return true;
        }
    }

    // Writes a translated chunk out, with the progress lines of its lines, and ends the run
    // at a tab or a failed write. When the chunk's output could not take all its records,
    // the program's thread translates the rest and writes it in turn. false when the input
    // ended in the chunk.
    bool write(Chunk& chunk) {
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
            if (chunk.tab_index >= 0) fatal_tab(last);
            if (chunk.input_ended || chunk.consumed == chunk.size) return !chunk.input_ended;
            chunk.start = chunk.consumed;
            translate_chunk(chunk, plan_);
        }
    }

    uint64_t lines() const { return lines_; }

  private:
    // The progress lines of a chunk go to the console together, in one write, once its
    // records are out; a write that fails lets out the ones before it first, so the console
    // text is the same as when each goes out at once.
    void hold_progress(uint64_t line) {
        char text[CONSOLE_FORMAT_SIZE];
        size_t n = format_progress(text, sizeof text, line, to_);
        if (held_ + n > sizeof held_text_) release_progress();
        memcpy(held_text_ + held_, text, n);
        held_ += n;
    }
    void release_progress() {
        if (held_ > 0) console_put_bytes(held_text_, held_);
        held_ = 0;
    }
    void put_output(const char* data, size_t length) {
        try {
            emit_raw(data, length, to_);
        } catch (...) {
            release_progress();
            throw;
        }
    }

    const RecordPlan& plan_;
    const NamedFile& from_;
    const NamedFile& to_;
    // The bytes after the last line end of a chunk: the start of the next one.
    char carry_[LINE_BYTES];
    size_t carry_length_ = 0;
    uint64_t lines_ = 0;
    char held_text_[16 * 1024];
    size_t held_ = 0;
};

class Pipeline {
  public:
    Pipeline(const RecordPlan& plan, const NamedFile& from, const NamedFile& to, int workers)
        : plan_(plan),
          ends_(plan, from, to),
          // Four chunks more than helpers: one being written, and the rest let a helper go on
          // to its next chunk without waiting for the program's thread (on two processors, a
          // fifth of the time less than with two).
          chunks_(static_cast<size_t>(workers) + 4),
          free_(chunks_.size()),
          done_(chunks_.size() + 1) {
        for (std::unique_ptr<Chunk>& chunk : chunks_) {
            // Not cleared: only the bytes a chunk is given are ever read, and a page that is
            // never written takes no memory.
            chunk.reset(new Chunk);
            free_.push(chunk.get());
        }
        for (int i = 0; i < workers; ++i) {
            threads_.emplace_back([this](std::stop_token stop) { translate_chunks(stop); });
        }
    }

    // Writes the chunks out in their order as they are done, until the input has ended. The
    // threads are stopped and waited for when the pipeline goes, a fatal error included.
    uint64_t write_all() {
        while (std::optional<Chunk*> chunk = done_.pop()) {
            if (*chunk == nullptr) break;
            // After a Ctrl-Z that ended the input, what was read after it is not the
            // from-file's.
            if (!ends_.write(**chunk)) break;
            free_.push(*chunk);
        }
        return ends_.lines();
    }

  private:
    // Each helper reads the next chunk itself, one helper at a time, and translates it while
    // the others read theirs: the bytes are translated by the processor that read them, from
    // its own cache. No chunk marks the end of the input.
    void translate_chunks(std::stop_token stop) {
        while (std::optional<Chunk*> chunk = free_.pop(stop)) {
            uint64_t number = 0;
            {
                std::lock_guard<std::mutex> hold(read_lock_);
                if (input_done_ || stop.stop_requested()) return;
                number = next_number_++;
                if (!ends_.fill(**chunk, stop)) {
                    input_done_ = true;
                    done_.push_numbered(number, nullptr, stop);
                    return;
                }
            }
            translate_chunk(**chunk, plan_);
            if (!done_.push_numbered(number, *chunk, stop)) return;
        }
    }

    const RecordPlan& plan_;
    // The reading end is used by the helper that holds read_lock_, the writing end by the
    // program's thread.
    ChunkEnds ends_;
    std::mutex read_lock_;
    uint64_t next_number_ = 0;
    bool input_done_ = false;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    // Empty chunks for the helpers; translated ones for the program's thread, in the order of
    // the from-file whatever helper finished first.
    OrderedQueue<Chunk*> free_;
    OrderedQueue<Chunk*> done_;
    // Last, so that they are stopped and joined before anything they use goes.
    std::vector<std::jthread> threads_;
};

}  // namespace

int pipeline_workers(const NamedFile& from, const NamedFile& to, int helpers) {
    // Records that show on a terminal as they are made are translated in turn.
    if (!stream_is_readable(from.stream) || stream_writes_at_once(to.stream)) return 0;
    return workers_for_this_machine(helpers);
}

uint64_t translate_alone(const RecordPlan& plan, const NamedFile& from, const NamedFile& to) {
    ChunkEnds ends(plan, from, to);
    std::unique_ptr<Chunk> chunk(new Chunk);
    while (ends.fill(*chunk, {})) {
        translate_chunk(*chunk, plan);
        if (!ends.write(*chunk)) break;
    }
    return ends.lines();
}

uint64_t translate_in_pipeline(const RecordPlan& plan, const NamedFile& from, const NamedFile& to,
                               int workers) {
    Pipeline pipeline(plan, from, to, workers);
    return pipeline.write_all();
}
