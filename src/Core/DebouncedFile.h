#pragma once
// One file kept by a serial writer: `save` hands over the newest snapshot and returns at once; the
// writer replaces the file atomically once changes pause for `delay` (and at least every `maxDelay`
// while they never pause), skipping snapshots a newer one has overtaken. A write that fails (a full disk)
// leaves the old file whole and is tried again later, ever less often, until it succeeds or a newer
// snapshot takes its place. Any thread.
#include "Core/TaskQueue.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class DebouncedFile {
public:
    using Clock = std::chrono::steady_clock;
    using Encode = std::function<QByteArray()>; // runs on the writer thread

    DebouncedFile(QString path, const QString &threadName, std::chrono::milliseconds delay);
    // Tries once more what is still pending; what that try can't write is logged as lost.
    ~DebouncedFile();
    DebouncedFile(const DebouncedFile &) = delete;
    DebouncedFile &operator=(const DebouncedFile &) = delete;

    // Never touches the disk: the snapshot replaces any pending one.
    void save(Encode snapshot);
    // Writes a pending snapshot now and returns after that one try (shutdown, tests): true when the file
    // holds it. A refused write stays queued for its retry; flush never waits for the disk to take it.
    bool flush();

    void setDelay(std::chrono::milliseconds delay);
    // The wait before the first new try of a failed write; it doubles with each failure up to a minute.
    void setRetryDelay(std::chrono::milliseconds delay);
    QString path() const { return path_; }
    // Completed replacements of the file.
    int writes() const { return writes_.load(); }
    // Tries that failed (a full disk), counted over the object's life.
    int failedWrites() const { return failedWrites_.load(); }

private:
    void drain(); // writer thread
    void post();  // mutex_ held: queues a drain for the pending snapshot

    const QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;  // the queued drain's pause ends early (flush)
    std::condition_variable tried_; // a try has ended (flush)
    Encode pending_;                // mutex_
    Clock::time_point due_;         // mutex_: the pause after the last change
    Clock::time_point latest_;      // mutex_: the bound for a burst that never pauses
    Clock::time_point retryAt_;     // mutex_: when a failed snapshot is tried again
    std::chrono::milliseconds delay_;
    std::chrono::milliseconds retryDelay_{1000}; // mutex_
    static constexpr std::chrono::milliseconds maxRetryDelay{60000};
    bool stopping_ = false;   // mutex_: destruction has begun, a failure is not tried again
    int failures_ = 0;        // writer thread: writes failed in a row
    bool queued_ = false;     // mutex_: a drain is posted and has not taken the snapshot yet
    bool now_ = false;        // mutex_: flush asked the queued drain not to wait
    std::uint64_t taken_ = 0; // mutex_: snapshots the writer has taken
    std::uint64_t ended_ = 0; // mutex_: of those, tries that have ended
    bool lastOk_ = true;      // mutex_: whether the last try wrote the file
    std::atomic<int> writes_{0};
    std::atomic<int> failedWrites_{0};
    TaskQueue writer_; // last: joined before the state above goes
};
