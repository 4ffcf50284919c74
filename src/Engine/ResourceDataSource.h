#pragma once
// Adapts a cached resource's blocking reads to the decoder: reads retried with growing pauses, the last
// failure kept for the decoder's messages, and a close that runs the owner's release once.
// readAt/size on the decoder thread; close and the accessors from any thread.
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class CachedResource;

class ResourceDataSource {
public:
    static constexpr int retries = 8;

    // `onClose` runs once, on the thread that closes the source (the player releases the cache entry).
    ResourceDataSource(std::shared_ptr<CachedResource> res, std::function<void()> onClose);
    ~ResourceDataSource();
    ResourceDataSource(const ResourceDataSource &) = delete;
    ResourceDataSource &operator=(const ResourceDataSource &) = delete;

    // Bytes read at `offset` (0 at the end of the file); retried `retries` times after attempt x pause.
    // Throws the resource's error when every attempt failed or the source was closed meanwhile.
    qint64 readAt(qint64 offset, char *dst, qint64 count);
    // The file's length in bytes, -1 when it could not be learnt (the failure is kept).
    qint64 size();
    void close();

    bool isClosed() const;
    // The last read failure (null after a successful read).
    std::exception_ptr failure() const;
    // The pause unit between attempts (250 ms; tests shorten it).
    void setRetryPause(std::chrono::milliseconds pause);

private:
    std::shared_ptr<CachedResource> res_;
    std::function<void()> onClose_;
    mutable std::mutex lock_;
    std::condition_variable closedCv_; // ends a retry pause at once on close
    std::exception_ptr failure_;
    bool closed_ = false;
    std::chrono::milliseconds pause_{250};
};
