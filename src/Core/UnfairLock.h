#pragma once
// A small non-recursive lock for short sections without waits or callbacks. Any thread.
#include <mutex>

class UnfairLock {
public:
    UnfairLock() = default;
    UnfairLock(const UnfairLock &) = delete;
    UnfairLock &operator=(const UnfairLock &) = delete;
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

private:
    std::mutex m_; // futex-based: no allocation, cheap when uncontended
};

// Scoped holder: `UnfairLock::Guard g(lock);`
struct UnfairGuard {
    explicit UnfairGuard(UnfairLock &l) : l_(l) { l_.lock(); }
    ~UnfairGuard() { l_.unlock(); }
    UnfairGuard(const UnfairGuard &) = delete;
    UnfairGuard &operator=(const UnfairGuard &) = delete;

private:
    UnfairLock &l_;
};
