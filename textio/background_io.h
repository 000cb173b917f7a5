#pragma once

#include <pthread.h>

#include <cstddef>

// The system calls of a big file run on a helper thread, so that the copies between the
// program and the system overlap with the translation. Small files never start one.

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

// Writes blocks behind the program: one block is in the thread's hands while the next one
// fills. Handing over the next waits for the one before to be written, so a failed block
// always shows at the same point of the output: when the block after it falls due, or at the
// close.
inline constexpr int WRITE_BEHIND_DEPTH = 1;

struct WriteBehind {
    bool running = false;
    int fd = -1;
    const char* jobs[WRITE_BEHIND_DEPTH] = {};
    size_t lengths[WRITE_BEHIND_DEPTH] = {};
    int head = 0;    // the oldest block not yet written
    int queued = 0;  // blocks handed over and not yet written
    bool failed = false;
    int error = 0;  // errno of the failed write
    bool stop = false;
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t changed;
};

bool write_behind_start(WriteBehind& w, int fd);
// Hands the block over once the thread has room for it; the block stays the thread's until
// WRITE_BEHIND_DEPTH more have been handed over, or the thread is stopped. false when a block
// failed before, and then the new one is not written.
bool write_behind_hand_over(WriteBehind& w, const char* block, size_t length);
// Waits for the last block, ends the thread; false when any block failed.
bool write_behind_stop(WriteBehind& w);
