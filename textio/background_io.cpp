#include "textio/background_io.h"

#include <unistd.h>

#include <cerrno>

#include "textio/console.h"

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

void* write_behind_main(void* argument) {
    auto& w = *static_cast<WriteBehind*>(argument);
    pthread_mutex_lock(&w.lock);
    for (;;) {
        while (w.queued == 0 && !w.stop) pthread_cond_wait(&w.changed, &w.lock);
        if (w.queued == 0) break;
        const char* job = w.jobs[w.head];
        size_t length = w.lengths[w.head];
        bool skip = w.failed;
        pthread_mutex_unlock(&w.lock);
        // After a failure nothing more is written, so that the file never has a hole.
        bool ok = !skip && write_all(w.fd, job, length);
        int error = ok ? 0 : errno;
        pthread_mutex_lock(&w.lock);
        if (!ok && !w.failed) {
            w.failed = true;
            w.error = error;
        }
        w.head = (w.head + 1) % WRITE_BEHIND_DEPTH;
        --w.queued;
        pthread_cond_broadcast(&w.changed);
    }
    pthread_mutex_unlock(&w.lock);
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

bool write_behind_start(WriteBehind& w, int fd) {
    w.fd = fd;
    w.head = w.queued = 0;
    w.failed = w.stop = false;
    w.error = 0;
    pthread_mutex_init(&w.lock, nullptr);
    pthread_cond_init(&w.changed, nullptr);
    w.running = pthread_create(&w.thread, nullptr, write_behind_main, &w) == 0;
    if (!w.running) {
        pthread_cond_destroy(&w.changed);
        pthread_mutex_destroy(&w.lock);
    }
    return w.running;
}

bool write_behind_hand_over(WriteBehind& w, const char* block, size_t length) {
    pthread_mutex_lock(&w.lock);
    while (w.queued == WRITE_BEHIND_DEPTH) pthread_cond_wait(&w.changed, &w.lock);
    bool ok = !w.failed;
    if (ok) {
        int slot = (w.head + w.queued) % WRITE_BEHIND_DEPTH;
        w.jobs[slot] = block;
        w.lengths[slot] = length;
        ++w.queued;
        pthread_cond_broadcast(&w.changed);
    }
    pthread_mutex_unlock(&w.lock);
    return ok;
}

bool write_behind_stop(WriteBehind& w) {
    if (!w.running) return true;
    pthread_mutex_lock(&w.lock);
    while (w.queued > 0) pthread_cond_wait(&w.changed, &w.lock);
    w.stop = true;
    pthread_cond_broadcast(&w.changed);
    bool ok = !w.failed;
    pthread_mutex_unlock(&w.lock);
    pthread_join(w.thread, nullptr);
    pthread_cond_destroy(&w.changed);
    pthread_mutex_destroy(&w.lock);
    w.running = false;
    return ok;
}
