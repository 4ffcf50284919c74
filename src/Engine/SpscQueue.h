#pragma once
// A bounded queue of values from one producer thread to one consumer thread, preallocated: push() and
// pop() move values in and out of fixed slots and never allocate or wait. A popped slot is emptied on
// the consumer's side, so whatever a value held dies there. push(): the producer; pop(): the consumer.
#include <atomic>
#include <cstddef>
#include <vector>

template <typename T>
class SpscQueue {
public:
    explicit SpscQueue(std::size_t capacity) : slots_(capacity + 1) {}
    SpscQueue(const SpscQueue &) = delete;
    SpscQueue &operator=(const SpscQueue &) = delete;

    // False when full: `value` is left as it was.
    bool push(T &value) {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        const std::size_t next = w + 1 == slots_.size() ? 0 : w + 1;
        if (next == read_.load(std::memory_order_acquire))
            return false;
        slots_[w] = std::move(value);
        write_.store(next, std::memory_order_release);
        return true;
    }

    bool pop(T &out) {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire))
            return false;
        out = std::move(slots_[r]);
        slots_[r] = T{};
        read_.store(r + 1 == slots_.size() ? 0 : r + 1, std::memory_order_release);
        return true;
    }

private:
    std::vector<T> slots_;
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
};
