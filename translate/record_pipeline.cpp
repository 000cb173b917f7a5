#include "translate/record_pipeline.h"

#include <pthread.h>
#include <unistd.h>

#include <cstring>

#include "driver/fatal.h"
#include "textio/format.h"
#include "textio/stream.h"

namespace {

constexpr int MAX_WORKERS = 4;
constexpr int CHUNK_COUNT = MAX_WORKERS + 2;
constexpr size_t CHUNK_INPUT = 32 * 1024;
constexpr size_t CHUNK_OUTPUT = 64 * 1024;
constexpr int CHUNK_LINES = 2048;

// A run of from-file lines as they were read, and the output records made of them.
struct Chunk {
    char input[CHUNK_INPUT + MAX_LINE_LENGTH + BUFFER_MARGIN];
    uint16_t lengths[CHUNK_LINES];
    int lines;
    uint64_t first_line;  // the number of the first line
    char output[CHUNK_OUTPUT + BUFFER_MARGIN];
    size_t output_length;
    int tab_index;  // the first line that holds a tab, or -1
};

Chunk chunks[CHUNK_COUNT];

// Chunks are numbered in the order of the from-file: the program's thread fills them,
// helpers take them in that order, and the program's thread writes them out in it.
struct Pipeline {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work = PTHREAD_COND_INITIALIZER;
    pthread_cond_t done = PTHREAD_COND_INITIALIZER;
    const RecordPlan* plan = nullptr;
    long filled = 0;  // chunks handed to the helpers
    long taken = 0;   // chunks a helper has started on
    bool finished[CHUNK_COUNT] = {};
    bool stop = false;
    pthread_t threads[MAX_WORKERS];
    int workers = 0;
};
Pipeline pipeline;
int wanted_workers = -1;

void translate_chunk(Chunk& chunk, const RecordPlan& plan) {
    const char* record = chunk.input;
    char* out = chunk.output;
    chunk.tab_index = -1;
    for (int i = 0; i < chunk.lines; ++i) {
        size_t length = chunk.lengths[i];
        if (record[0] != '\n') {
            if (has_tab(record, length)) {
                chunk.tab_index = i;
                break;
            }
            out = put_record(out, plan, record, length);
        }
        record += length;
    }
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

void stop_workers() {
    Pipeline& p = pipeline;
    pthread_mutex_lock(&p.lock);
    p.stop = true;
    pthread_cond_broadcast(&p.work);
    pthread_mutex_unlock(&p.lock);
    for (int i = 0; i < p.workers; ++i) pthread_join(p.threads[i], nullptr);
    p.workers = 0;
}

int workers_for_this_machine() {
    if (wanted_workers >= 0) return wanted_workers > MAX_WORKERS ? MAX_WORKERS : wanted_workers;
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 2) return 0;
    return processors - 1 > MAX_WORKERS ? MAX_WORKERS : static_cast<int>(processors - 1);
}

// Reads lines into the chunk until it is full or the input ends; false at the end.
bool fill_chunk(Chunk& chunk, const RecordPlan& plan, uint64_t* lines) {
    chunk.lines = 0;
    chunk.first_line = *lines + 1;
    size_t used = 0;
    size_t bound = 0;
    while (chunk.lines < CHUNK_LINES && used <= CHUNK_INPUT &&
           bound + plan.bound <= CHUNK_OUTPUT) {
        int stored = 0;
        if (stream_read_line(chunk.input + used, MAX_LINE_LENGTH, from_stream, &stored) ==
            nullptr) {
            return false;
        }
        chunk.lengths[chunk.lines++] = static_cast<uint16_t>(stored);
        used += static_cast<size_t>(stored);
        bound += plan.bound - BUFFER_MARGIN;
        ++*lines;
    }
    return true;
}

// Writes a translated chunk out, with the progress lines of its lines; ends the run at a tab
// or a failed write, once the helpers have stopped.
void write_chunk(const Chunk& chunk) {
    uint64_t last = chunk.first_line + static_cast<uint64_t>(chunk.lines) - 1;
    if (chunk.tab_index >= 0) last = chunk.first_line + static_cast<uint64_t>(chunk.tab_index);
    for (uint64_t line = (chunk.first_line + 99) / 100 * 100; line <= last; line += 100) {
        report_progress(line);
    }
    if (stream_write_raw(chunk.output, chunk.output_length, to_stream) != 0) {
        stop_workers();
        fatal_error(12, to_name);
    }
    if (chunk.tab_index >= 0) {
        stop_workers();
        format_text(detail_buffer, sizeof detail_buffer, "%u", last);
        fatal_error(10, detail_buffer);
    }
}

}  // namespace

void set_pipeline_workers(int workers) { wanted_workers = workers; }

bool translate_in_pipeline(const RecordPlan& plan, uint64_t* lines) {
    *lines = 0;
    // Devices are read and written in turn: the console's lines and records interleave.
    if (from_stream < FIRST_FILE_STREAM || to_stream < FIRST_FILE_STREAM) return false;
    if (plan.bound * 8 > CHUNK_OUTPUT) return false;
    int workers = workers_for_this_machine();
    if (workers == 0) return false;

    Pipeline& p = pipeline;
    p.plan = &plan;
    p.filled = p.taken = 0;
    p.stop = false;
    for (bool& f : p.finished) f = false;
    p.workers = 0;
    for (int i = 0; i < workers; ++i) {
        if (pthread_create(&p.threads[p.workers], nullptr, worker_main, nullptr) == 0) {
            ++p.workers;
        }
    }
    if (p.workers == 0) return false;

    long written = 0;
    bool more = true;
    while (more || written < p.filled) {
        // Fill the next chunk while one is free, else write out the oldest once it is done.
        if (more && p.filled - written < CHUNK_COUNT) {
            Chunk& chunk = chunks[p.filled % CHUNK_COUNT];
            more = fill_chunk(chunk, plan, lines);
            if (chunk.lines > 0) {
                pthread_mutex_lock(&p.lock);
                p.finished[p.filled % CHUNK_COUNT] = false;
                ++p.filled;
                pthread_cond_signal(&p.work);
                pthread_mutex_unlock(&p.lock);
            }
        }
        for (;;) {
            pthread_mutex_lock(&p.lock);
            bool must_wait = !more || p.filled - written == CHUNK_COUNT;
            while (must_wait && written < p.filled && !p.finished[written % CHUNK_COUNT]) {
                pthread_cond_wait(&p.done, &p.lock);
            }
            bool ready = written < p.filled && p.finished[written % CHUNK_COUNT];
            pthread_mutex_unlock(&p.lock);
            if (!ready) break;
            write_chunk(chunks[written % CHUNK_COUNT]);
            ++written;
        }
    }
    stop_workers();
    return true;
}
