/*
 * Reads a descriptor ahead on a helper thread into a ring of blocks while the caller works on
 * blocks already filled. The helper fills the slot behind the last filled one, and read_ahead_next
 * gives out the slot at head. Once the thread runs, the ring's counters and flags change only
 * under the lock, and one condition wakes both sides. A successful start comes first, then the
 * calls for blocks from one reader, and stop comes last.
 */
#include "textio/background_io.h"

#include <unistd.h>

#include <cerrno>

namespace {

void* read_ahead_main(void* argument) {
    auto& r = *static_cast<ReadAhead*>(argument);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    pthread_mutex_lock(&r.lock);
    for (;;) {
        while (!r.stop && r.ready == READ_AHEAD_BLOCKS) {
            pthread_cond_wait(&r.changed, &r.lock);
        }
        if (r.stop) break;
        // With head 4 and 3 blocks ready, the slot is (4 + 3) % 6 = 1. It stays right while the
        // lock is open: handing a block back raises head and lowers ready by one each.
        int slot = (r.head + r.ready) % READ_AHEAD_BLOCKS;
        pthread_mutex_unlock(&r.lock);
        ssize_t n;
        // Only a read that waits can be cancelled: the lock is never held then.
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
        do {
            n = read(r.fd, r.blocks[slot], r.block_size);
        } while (n < 0 && errno == EINTR);
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        int error = n < 0 ? errno : 0;
        pthread_mutex_lock(&r.lock);
        // Blocks filled earlier may still be ready here; the reader gets those before it sees the
        // end.
        if (n <= 0) {
            r.error = error;
            r.at_end = true;
            pthread_cond_broadcast(&r.changed);
            break;
        }
        r.lengths[slot] = static_cast<size_t>(n);
        ++r.ready;
        pthread_cond_broadcast(&r.changed);
    }
    pthread_mutex_unlock(&r.lock);
    return nullptr;
}

}  // namespace

bool read_ahead_start(ReadAhead& r, int fd, char* const blocks[READ_AHEAD_BLOCKS],
                      size_t block_size) {
    r.fd = fd;
    for (int i = 0; i < READ_AHEAD_BLOCKS; ++i) r.blocks[i] = blocks[i];
    r.block_size = block_size;
    r.head = r.ready = 0;
    r.holding = r.at_end = r.stop = false;
    r.error = 0;
    pthread_mutex_init(&r.lock, nullptr);
    pthread_cond_init(&r.changed, nullptr);
    r.running = pthread_create(&r.thread, nullptr, read_ahead_main, &r) == 0;
    if (!r.running) {
        pthread_cond_destroy(&r.changed);
        pthread_mutex_destroy(&r.lock);
    }
    return r.running;
}

const char* read_ahead_next(ReadAhead& r, size_t* length) {
    pthread_mutex_lock(&r.lock);
    // A block in use still counts in ready, so the helper cannot read over it before this call.
    if (r.holding) {
        r.holding = false;
        r.head = (r.head + 1) % READ_AHEAD_BLOCKS;
        --r.ready;
        pthread_cond_broadcast(&r.changed);
    }
    while (r.ready == 0 && !r.at_end) pthread_cond_wait(&r.changed, &r.lock);
    const char* block = nullptr;
    if (r.ready > 0) {
        block = r.blocks[r.head];
        *length = r.lengths[r.head];
        r.holding = true;
    }
    pthread_mutex_unlock(&r.lock);
    return block;
}

void read_ahead_stop(ReadAhead& r) {
    if (!r.running) return;
    pthread_mutex_lock(&r.lock);
    // A helper that waits for a free block has cancellation disabled, so this flag is what ends
    // it.
    r.stop = true;
    pthread_cond_broadcast(&r.changed);
    pthread_mutex_unlock(&r.lock);
    // A read of a pipe or a terminal may wait for ever; the thread is cancelled there.
    pthread_cancel(r.thread);
    pthread_join(r.thread, nullptr);
    pthread_cond_destroy(&r.changed);
    pthread_mutex_destroy(&r.lock);
    r.running = false;
}
