#include "translate/record_pipeline.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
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

// More helpers than this gain nothing: the program's thread, which writes, is the limit then.
constexpr int MAX_WORKERS = 6;
// Each chunk in use takes up to a third of a megabyte: with ten (six helpers and four more),
// the peak memory of short records on many processors comes near 3.5 MiB; with nine it stays
// near 3.2, and the helpers hardly ever wait more (with eight they do).
constexpr size_t MAX_CHUNKS = 9;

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

class Pipeline {
  public:
    Pipeline(const RecordPlan& plan, const NamedFile& from, const NamedFile& to, int workers)
        : plan_(plan),
          reader_(from, plan.exports != nullptr ? plan.exports->selection.skip : 0),
          writer_(plan, from, to),
          // Four chunks more than helpers: one being written, and the rest let a helper go on
          // to its next chunk without waiting for the program's thread (on two processors, a
          // fifth of the time less than with two); but no more than MAX_CHUNKS.
          chunks_(std::min(static_cast<size_t>(workers) + 4, MAX_CHUNKS)),
          free_(chunks_.size()),
          done_(chunks_.size() + 1) {
        for (std::unique_ptr<Chunk>& chunk : chunks_) {
            // Not cleared: what is read past the bytes a chunk is given (the sixteen-byte
            // copies and scans read up to BUFFER_MARGIN further) never shows in the output,
            // and a page that is never written takes no memory. Fewer chunks than asked
            // for, when memory is short, only make the helpers wait more.
            chunk.reset(new (std::nothrow) Chunk);
            if (!chunk) break;
            free_.push(chunk.get());
        }
        if (!chunks_.front()) return;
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

    // Whether any helper runs: when none does, the from-file is still unread.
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
        return writer_.lines();
    }

    const ExportTotals& totals() const { return writer_.totals(); }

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
            translate_chunk(**chunk, plan_);
            if (!done_.push_numbered(number, *chunk, stop)) return;
        }
    }

    const RecordPlan& plan_;
    // The reader is used by the helper that holds read_lock_, the writer by the program's
    // thread.
    ChunkReader reader_;
    ChunkWriter writer_;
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

uint64_t translate_in_pipeline(const RecordPlan& plan, const NamedFile& from, const NamedFile& to,
                               int workers, ExportTotals* totals) {
    // Helpers, chunks or queues that cannot be had are no reason to fail: the record loop
    // gives the same bytes and console text on the program's thread alone.
    std::unique_ptr<Pipeline> pipeline;
    try {
        pipeline.reset(new Pipeline(plan, from, to, workers));
    } catch (const std::bad_alloc&) {
    }
    if (!pipeline || !pipeline->started()) {
        pipeline.reset();
        return translate_alone(plan, from, to, totals);
    }
    uint64_t lines = pipeline->write_all();
    if (totals != nullptr) *totals = pipeline->totals();
    return lines;
}
