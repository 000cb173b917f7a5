#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

// The one way the program's threads hand work to each other: a bounded queue that gives its
// items out in the order of their numbers. Item n is taken only after item n - 1, whatever
// order they were put in, so helpers that finish out of turn still hand on their results in
// the order of the input. A producer that works in order pushes without a number and gets the
// next one.
//
// Every wait ends when the stop token asks for it: push then gives false and pop nothing. A
// closed queue takes no more items; pop gives the ones still in it, in order, then nothing.
// The slots are made once, when the queue is made: nothing is allocated per item.
template <typename T>
class OrderedQueue {
  public:
    explicit OrderedQueue(size_t capacity) : slots_(capacity) {}

    OrderedQueue(const OrderedQueue&) = delete;
    OrderedQueue& operator=(const OrderedQueue&) = delete;

    // Puts the item in as the next in order.
    bool push(T item, std::stop_token stop = {}) {
        std::unique_lock hold(lock_);
        return put(hold, next_number_++, std::move(item), stop);
    }

    // Puts the item in as number n, once the queue has room for it: n is within capacity of
    // the next item to be taken.
    bool push_numbered(uint64_t n, T item, std::stop_token stop = {}) {
        std::unique_lock hold(lock_);
        return put(hold, n, std::move(item), stop);
    }

    // Takes the next item in order, waiting until it is there.
    std::optional<T> pop(std::stop_token stop = {}) {
        std::unique_lock hold(lock_);
        // Other takers may take items while this one waits: the slot is looked up anew.
        auto next = [&]() -> std::optional<T>& { return slots_[next_out_ % slots_.size()]; };
        if (!ready_.wait(hold, stop, [&] { return next().has_value() || closed_; })) {
            // Stopped: a wake meant for the item goes on to another taker.
            if (next().has_value()) ready_.notify_one();
            return std::nullopt;
        }
        std::optional<T>& slot = next();
        if (!slot.has_value()) return std::nullopt;  // closed and drained
        std::optional<T> item = std::move(slot);
        slot.reset();
        ++next_out_;
        room_.notify_all();
        // The item after it may have come already, while other takers waited for this one:
        // one of them is woken for it, and it wakes the next in turn.
        if (slots_[next_out_ % slots_.size()].has_value()) ready_.notify_one();
        return item;
    }

    // No more items come: the takers get what is left, then nothing.
    void close() {
        std::lock_guard hold(lock_);
        closed_ = true;
        ready_.notify_all();
        room_.notify_all();
    }

  private:
    bool put(std::unique_lock<std::mutex>& hold, uint64_t n, T item, std::stop_token stop) {
        if (!room_.wait(hold, stop, [&] { return closed_ || n < next_out_ + slots_.size(); })) {
            return false;
        }
        if (closed_) return false;
        slots_[n % slots_.size()] = std::move(item);
        // One item is one taker's: waking every taker for it would send all but one back to
        // sleep.
        if (n == next_out_) ready_.notify_one();
        return true;
    }

    std::mutex lock_;
    std::condition_variable_any room_;   // a slot came free, or the queue closed
    std::condition_variable_any ready_;  // the next item in order came, or the queue closed
    std::vector<std::optional<T>> slots_;
    uint64_t next_number_ = 0;  // the number push gives
    uint64_t next_out_ = 0;     // the number pop takes next
    bool closed_ = false;
};
