#pragma once

#include <pthread.h>

#include <cstddef>

// The reads of a big file run on a helper thread, so that the copies from the system overlap
// with the translation. Small files never start one.

inline constexpr int READ_AHEAD_BLOCKS = 6;

// Reads a file ahead into a ring of blocks.
struct ReadAhead {
    bool running = false;
    int fd = -1;
    char* blocks[READ_AHEAD_BLOCKS] = {};
    size_t lengths[READ_AHEAD_BLOCKS] = {};
    size_t block_size = 0;
    int head = 0;          // the oldest filled block
    int ready = 0;         // filled blocks, from head on
    bool holding = false;  // whether the reader is still using the block at head
    bool at_end = false;
    int error = 0;  // errno of a read that failed: the input ends there, but not well
    bool stop = false;
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t changed;
};

// Starts reading fd into the blocks; false when no thread could be had.
bool read_ahead_start(ReadAhead& r, int fd, char* const blocks[READ_AHEAD_BLOCKS],
                      size_t block_size);
// Gives the next filled block and its length, or nullptr at the end of the input or after a
// failed read (then r.error is set). The block given before is handed back for reading again.
const char* read_ahead_next(ReadAhead& r, size_t* length);
// Stops the thread, even in the middle of a read that waits, and waits for it to end.
void read_ahead_stop(ReadAhead& r);
