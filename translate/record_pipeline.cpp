#include "translate/record_pipeline.h"

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "textio/ordered_queue.h"
#include "translate/chunks.h"

namespace {

// The most helpers a run takes (bench/README.md tells why): the program's thread, which
// writes, is the limit beyond them, and each takes two chunks more of memory.
constexpr int MAX_WORKERS = 3;

// When the number of helpers is left to the run, the first megabyte is translated by the
// record loop: a small file needs no helper, and the runs that were started together (a
// fan-out over files) are all running by then, when the tasks running are counted.
constexpr size_t ALONE_FIRST = 1024 * 1024;

class Pipeline {
  public:
    // Goes on with the reader and the writer of a run and with its chunk (the record loop's,
    // once it has been written out), which stays the caller's.
    Pipeline(const LayoutPlan& plan, const LoopMode& mode, ChunkReader& reader, ChunkWriter& writer,
             int workers, Chunk& first)
        : plan_(plan),
          mode_(mode),
          reader_(reader),
          writer_(writer),
          // Two chunks more than helpers: one being written, and one that lets a helper go
          // on to its next chunk without waiting for the program's thread. More gained
          // nothing that the memory allowed.
          chunks_(static_cast<size_t>(workers) + 1),
          free_(chunks_.size() + 1),
          done_(chunks_.size() + 2) {
        free_.push(&first);
        for (std::unique_ptr<Chunk>& chunk : chunks_) {
            // Not cleared: what is read past the bytes a chunk is given (the sixteen-byte
            // copies and scans read up to BUFFER_MARGIN further) never shows in the output,
            // and a page that is never written takes no memory. Fewer chunks than asked
            // for, when memory is short, only make the helpers wait more.
            chunk.reset(new (std::nothrow) Chunk);
            if (!chunk) break;
            free_.push(chunk.get());
        }
        threads_.reserve(static_cast<size_t>(workers));
        // A helper that the system cannot start (a limit on threads or on memory) is done
        // without: the helpers started do the work, or none started and no byte was read.
        for (int i = 0; i < workers; ++i) {
            try {
                threads_.emplace_back([this](std::stop_token stop) { translate_chunks(stop); });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }

    // Whether any helper runs: when none does, the reader has not been used.
    bool started() const { return !threads_.empty(); }

    // Writes the chunks out in their order as they are done, until the input has ended. The
    // threads are stopped and waited for when the pipeline goes, a fatal error included.
    uint64_t write_all() {
        while (std::optional<Chunk*> chunk = done_.pop()) {
            if (*chunk == nullptr) break;
            // After a Ctrl-Z that ended the input, what was read after it is not the
            // from-file's.
            if (!writer_.write(**chunk)) break;
            free_.push(*chunk);
        }
        // The helpers stop reading (the input has ended, or what follows a Ctrl-Z that ended
        // it is not the from-file's), and then the bytes they read are known.
        for (std::jthread& thread : threads_) thread.request_stop();
        for (std::jthread& thread : threads_) thread.join();
        return writer_.lines();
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
                if (!reader_.fill(**chunk, stop)) {
                    input_done_ = true;
                    done_.push_numbered(number, nullptr, stop);
                    return;
                }
            }
            translate_chunk(**chunk, plan_, mode_);
            if (!done_.push_numbered(number, *chunk, stop)) return;
        }
    }

    const LayoutPlan& plan_;
    const LoopMode& mode_;
    // The reader is used by the helper that holds read_lock_, the writer by the program's
    // thread.
    ChunkReader& reader_;
    ChunkWriter& writer_;
    std::mutex read_lock_;
    uint64_t next_number_ = 0;
    bool input_done_ = false;
    std::vector<std::unique_ptr<Chunk>> chunks_;  // those besides the first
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
    if (helpers < 0) return -1;
    return helpers > MAX_WORKERS ? MAX_WORKERS : helpers;
}

uint64_t translate_in_pipeline(const LayoutPlan& plan, const LoopMode& mode, const NamedFile& from,
                               const NamedFile& to, int workers, ExportTotals* totals,
                               bool* threaded, int (*count_idle)(), LoopReport* report) {
    if (threaded != nullptr) *threaded = false;
    ChunkReader reader(from, plan.exports != nullptr ? plan.exports->selection.skip : 0,
                       report != nullptr ? report->place : nullptr);
    std::unique_ptr<ChunkWriter> own_writer(new ChunkWriter(plan, mode, from, to, report));
    ChunkWriter& writer = *own_writer;
    // What the export options counted and the check found, whatever way the run ends
    // normally; the reading is over by then.
    auto lines = [&] {
        writer.finish(reader.bytes_read());
        if (totals != nullptr) *totals = writer.totals();
        return writer.lines();
    };
    std::unique_ptr<Chunk> chunk(new Chunk);
    if (workers < 0) {
        for (size_t read = 0; read < ALONE_FIRST; read += chunk->size) {
            if (!reader.fill(*chunk, {})) return lines();
            translate_chunk(*chunk, plan, mode);
            if (!writer.write(*chunk)) return lines();
        }
        // A helper for each processor that no other task is running on, this thread's
        // included: it mostly waits for the system. On one, the record loop goes on alone.
        int idle = count_idle();
        workers = idle < 2 ? 0 : idle < MAX_WORKERS ? idle : MAX_WORKERS;
    }
    if (workers > 0) {
        // Helpers, chunks or queues that cannot be had are no reason to fail: the record loop
        // goes on with the same reader and writer, and gives the same bytes and console text.
        std::unique_ptr<Pipeline> pipeline;
        try {
            pipeline.reset(new Pipeline(plan, mode, reader, writer, workers, *chunk));
        } catch (const std::bad_alloc&) {
        }
        if (pipeline && pipeline->started()) {
            if (threaded != nullptr) *threaded = true;
            pipeline->write_all();
            return lines();
        }
    }
    while (reader.fill(*chunk, {})) {
        translate_chunk(*chunk, plan, mode);
        if (!writer.write(*chunk)) break;
    }
    return lines();
}
