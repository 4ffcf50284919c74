/*
 * Reads a cached resource by offset, waiting and trying again when a read throws, and keeps the
 * exception until a later read succeeds. One lock guards the closed flag, that exception and the
 * pause. The resource is called outside it, so a slow read does not hold up close().
 */
#include "Engine/ResourceDataSource.h"

#include "Cache/CachedResource.h"

ResourceDataSource::ResourceDataSource(std::shared_ptr<CachedResource> res, std::function<void()> onClose)
    : res_(std::move(res)), onClose_(std::move(onClose)) {}

ResourceDataSource::~ResourceDataSource() { close(); }

qint64 ResourceDataSource::readAt(qint64 offset, char *dst, qint64 count) {
    for (int attempt = 0;; ++attempt) {
        try {
            const qint64 n = res_->readAt(offset, dst, count);
            {
                std::lock_guard g(lock_);
                failure_ = nullptr;
            }
            // Read-ahead follows a healthy read head; after a retried read the network is suspect.
            if (attempt == 0 && n >= 1)
                res_->prefetch();
            return n < 0 ? 0 : n;
        } catch (...) {
            std::unique_lock g(lock_);
            if (closed_ || attempt >= retries) {
                failure_ = std::current_exception();
                throw;
            }
            // Pauses grow with each try: a pause_ of 100 ms waits 100, then 200, then 300. The
            // wait lets go of the lock, so close() can get in and end it early.
            const auto pause = pause_ * (attempt + 1);
            if (closedCv_.wait_for(g, pause, [this] { return closed_; })) {
                failure_ = std::current_exception();
                throw;
            }
        }
    }
}

qint64 ResourceDataSource::size() {
    try {
        return res_->totalLength();
    } catch (...) {
        std::lock_guard g(lock_);
        failure_ = std::current_exception();
        return -1;
    }
}

void ResourceDataSource::close() {
    std::function<void()> run;
    {
        std::lock_guard g(lock_);
        if (closed_)
            return;
        closed_ = true;
        // Moved out under the lock but run after it is released, so the callback can call
        // isClosed() without deadlock.
        run = std::move(onClose_);
        onClose_ = nullptr;
    }
    closedCv_.notify_all();
    if (run)
        run();
}

bool ResourceDataSource::isClosed() const {
    std::lock_guard g(lock_);
    return closed_;
}

std::exception_ptr ResourceDataSource::failure() const {
    std::lock_guard g(lock_);
    return failure_;
}

void ResourceDataSource::setRetryPause(std::chrono::milliseconds pause) {
    std::lock_guard g(lock_);
    pause_ = pause;
}
