#include "translate/record_pipeline.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>

#include "driver/fatal.h"
#include "textio/format.h"
#include "textio/lines.h"
#include "textio/stream.h"

namespace {

constexpr int MAX_WORKERS = 4;
constexpr int CHUNK_COUNT = MAX_WORKERS + 2;
constexpr size_t CHUNK_INPUT = 64 * 1024;
constexpr size_t CHUNK_OUTPUT = 128 * 1024;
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

Chunk chunks[CHUNK_COUNT];
// The bytes after the last line end of a chunk: the start of the next one.
char carry[LINE_BYTES];
size_t carry_length = 0;

// Chunks are numbered in the order of the from-file: a filler thread fills them, helpers
// translate them, and the program's thread writes them out in that order.
struct Pipeline {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work = PTHREAD_COND_INITIALIZER;  // a chunk to translate, or stop
    pthread_cond_t done = PTHREAD_COND_INITIALIZER;  // a chunk translated, or the input ended
    pthread_cond_t room = PTHREAD_COND_INITIALIZER;  // a chunk written out, or stop
    const RecordPlan* plan = nullptr;
    long filled = 0;   // chunks filled and handed to the helpers
    long taken = 0;    // chunks a helper has started on
    long written = 0;  // chunks written out
    bool finished[CHUNK_COUNT] = {};
    bool input_done = false;
    bool stop = false;
    pthread_t threads[MAX_WORKERS];
    int workers = 0;
    pthread_t filler;
    bool filler_running = false;
};
Pipeline pipeline;
int wanted_workers = -1;

// Cuts the chunk's lines and puts their output records, as the record loop does, until a
// tab, the end of the input, or an output that could not take one more record.
void translate_chunk(Chunk& chunk, const RecordPlan& plan) {
    char spare[MAX_LINE_LENGTH + BUFFER_MARGIN] = {};
    char* out = chunk.output;
    size_t position = chunk.start;
    chunk.lines = 0;
    chunk.tab_index = -1;
    chunk.input_ended = false;
    while (position < chunk.size) {
        if (static_cast<size_t>(chunk.output + CHUNK_OUTPUT - out) < plan.bound) break;
        int stored = 0;
        size_t used = 0;
        const char* line = cut_line(chunk.input + position, chunk.size - position, MAX_LINE_LENGTH,
                                    spare, &stored, &used);
        if (line == nullptr) {
            chunk.input_ended = true;
            break;
        }
        position += used;
        uint16_t& record_size = chunk.record_sizes[chunk.lines++];
        record_size = 0;
        if (line[0] == '\n') continue;
        if (has_tab(line, static_cast<size_t>(stored))) {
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

void* worker_main(void*) {
    Pipeline& p = pipeline;
    pthread_mutex_lock(&p.lock);
    for (;;) {
        while (!p.stop && p.taken == p.filled) pthread_cond_wait(&p.work, &p.lock);
        if (p.stop) break;
        long number = p.taken++;
        pthread_mutex_unlock(&p.lock);
        translate_chunk(chunks[number % CHUNK_COUNT], *p.plan);
        pthread_mutex_lock(&p.lock);
        p.finished[number % CHUNK_COUNT] = true;
        pthread_cond_broadcast(&p.done);
    }
    pthread_mutex_unlock(&p.lock);
    return nullptr;
}

// Stops the filler and the helpers and waits for them.
void stop_workers() {
    Pipeline& p = pipeline;
    pthread_mutex_lock(&p.lock);
    p.stop = true;
    pthread_cond_broadcast(&p.work);
    pthread_cond_broadcast(&p.room);
    pthread_mutex_unlock(&p.lock);
    if (p.filler_running) pthread_join(p.filler, nullptr);
    p.filler_running = false;
    for (int i = 0; i < p.workers; ++i) pthread_join(p.threads[i], nullptr);
    p.workers = 0;
}

int workers_for_this_machine() {
    if (wanted_workers >= 0) return wanted_workers > MAX_WORKERS ? MAX_WORKERS : wanted_workers;
    // The processors this process may run on, which may be fewer than the machine has.
    cpu_set_t set;
    long processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                  : sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 2) return 0;
    // As many helpers as there may be, even on two processors: the threads that read and
    // write spend their time in the system, and more helpers keep the processors busy.
    return MAX_WORKERS;
}

// Fills the chunk with the bytes carried over and what the from-file gives next, up to the
// end of its last whole line. false when there are no bytes left. Only the filler calls it.
bool fill_chunk(Chunk& chunk) {
    memcpy(chunk.input, carry, carry_length);
    chunk.start = 0;
    size_t used = carry_length;
    used += stream_read_bytes(chunk.input + used, CHUNK_INPUT - used, from_stream);
    carry_length = 0;
    chunk.size = used;
    if (used < CHUNK_INPUT) return used > 0;  // the input ends here

    // A line starts after every LF and every Ctrl-Z, and after every LINE_BYTES bytes that
    // hold neither; so fewer than LINE_BYTES bytes are carried over.
    const char* end = static_cast<const char*>(memrchr(chunk.input, '\n', used));
    size_t boundary = end != nullptr ? static_cast<size_t>(end - chunk.input) + 1 : 0;
    const char* ctrl_z =
        static_cast<const char*>(memrchr(chunk.input + boundary, 26, used - boundary));
    if (ctrl_z != nullptr) boundary = static_cast<size_t>(ctrl_z - chunk.input) + 1;
    boundary += (used - boundary) / LINE_BYTES * LINE_BYTES;
    carry_length = used - boundary;
    memcpy(carry, chunk.input + boundary, carry_length);
    chunk.size = boundary;
    return true;
}

bool fill_chunk(Chunk& chunk);

// Fills chunks while there is room for one more, until the input ends.
void* filler_main(void*) {
    Pipeline& p = pipeline;
    pthread_mutex_lock(&p.lock);
    for (;;) {
        while (!p.stop && p.filled - p.written == CHUNK_COUNT) pthread_cond_wait(&p.room, &p.lock);
        if (p.stop) break;
        long number = p.filled;
        pthread_mutex_unlock(&p.lock);
        bool more = fill_chunk(chunks[number % CHUNK_COUNT]);
        pthread_mutex_lock(&p.lock);
        if (!more) {
            p.input_done = true;
            pthread_cond_broadcast(&p.done);
            break;
        }
        p.finished[number % CHUNK_COUNT] = false;
        ++p.filled;
        pthread_cond_signal(&p.work);
    }
    pthread_mutex_unlock(&p.lock);
    return nullptr;
}

// Writes a translated chunk out, with the progress lines of its lines, and ends the run at a
// tab or a failed write once the helpers have stopped. When the chunk's output could not
// take all its records, the program's thread translates the rest and writes it in turn.
// false when the input ended in the chunk.
void write_output(const char* data, size_t length) {
    if (stream_write_raw(data, length, to_stream) != 0) {
        stop_workers();
        fatal_write_error();
    }
}

bool write_chunk(Chunk& chunk, const RecordPlan& plan, uint64_t* lines) {
    for (;;) {
        uint64_t first = *lines + 1;
        uint64_t last = *lines + chunk.lines;
        // The records before each progress line go out first, as in the record loop, so that
        // a write that fails stops the log at the same line.
        size_t written = 0;
        size_t offset = 0;
        uint64_t line = first;
        for (uint64_t progress = (first + 99) / 100 * 100; progress <= last; progress += 100) {
            for (; line < progress; ++line) offset += chunk.record_sizes[line - first];
            write_output(chunk.output + written, offset - written);
            written = offset;
            report_progress(progress);
        }
        write_output(chunk.output + written, chunk.output_length - written);
        *lines = last;
        if (chunk.tab_index >= 0) {
            stop_workers();
            format_text(detail_buffer, sizeof detail_buffer, "%u", last);
            fatal_error(10, detail_buffer);
        }
        if (chunk.input_ended || chunk.consumed == chunk.size) return !chunk.input_ended;
        chunk.start = chunk.consumed;
        translate_chunk(chunk, plan);
    }
}

}  // namespace

void set_pipeline_workers(int workers) { wanted_workers = workers; }

bool translate_in_pipeline(const RecordPlan& plan, uint64_t* lines) {
    *lines = 0;
    // Devices and pipes are read and written in turn: the console's lines and records
    // interleave, and a pipe may keep the reader waiting for ever.
    if (!stream_is_regular_file(from_stream) || to_stream < FIRST_FILE_STREAM) return false;
    if (plan.bound * 8 > CHUNK_OUTPUT) return false;
    int workers = workers_for_this_machine();
    if (workers == 0) return false;

    Pipeline& p = pipeline;
    p.plan = &plan;
    p.filled = p.taken = p.written = 0;
    p.input_done = p.stop = false;
    for (bool& f : p.finished) f = false;
    p.workers = 0;
    for (int i = 0; i < workers; ++i) {
        if (pthread_create(&p.threads[p.workers], nullptr, worker_main, nullptr) == 0) {
            ++p.workers;
        }
    }
    carry_length = 0;
    p.filler_running =
        p.workers > 0 && pthread_create(&p.filler, nullptr, filler_main, nullptr) == 0;
    if (!p.filler_running) {
        stop_workers();
        return false;
    }

    // Write the chunks out in their order as they are done, until the input has ended and
    // all are written.
    pthread_mutex_lock(&p.lock);
    for (;;) {
        while (!(p.written < p.filled && p.finished[p.written % CHUNK_COUNT]) &&
               !(p.input_done && p.written == p.filled)) {
            pthread_cond_wait(&p.done, &p.lock);
        }
        if (p.written == p.filled) break;
        Chunk& chunk = chunks[p.written % CHUNK_COUNT];
        pthread_mutex_unlock(&p.lock);
        bool go_on = write_chunk(chunk, plan, lines);
        pthread_mutex_lock(&p.lock);
        // After a Ctrl-Z that ended the input, what was read after it is not the from-file's.
        if (!go_on) break;
        ++p.written;
        pthread_cond_signal(&p.room);
    }
    pthread_mutex_unlock(&p.lock);
    stop_workers();
    return true;
}
