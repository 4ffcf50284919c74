#include "Core/DebouncedFile.h"
#include "Core/AtomicFile.h"
#include "Core/Log.h"

#include <QFileInfo>

DebouncedFile::DebouncedFile(QString path, const QString &threadName, std::chrono::milliseconds delay)
    : path_(std::move(path)), delay_(delay), writer_(threadName, 1) {}

DebouncedFile::~DebouncedFile() {
    {
        std::lock_guard g(mutex_);
        stopping_ = true; // a write failing now is not tried again: nothing would wait for it
    }
    flush();
}

void DebouncedFile::setRetryDelay(std::chrono::milliseconds delay) {
    std::lock_guard g(mutex_);
    retryDelay_ = delay;
}

void DebouncedFile::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard g(mutex_);
    delay_ = delay;
}

void DebouncedFile::save(Encode snapshot) {
    bool post = false;
    {
        std::lock_guard g(mutex_);
        const Clock::time_point now = Clock::now();
        pending_ = std::move(snapshot);
        due_ = now + delay_;
        if (!queued_) {
            latest_ = now + 5 * delay_;
            queued_ = post = true;
        }
    }
    // Hand-off to the writer thread; it re-reads `due_`, which only moves later, so no wake is needed.
    if (post)
        writer_.post([this] { drain(); });
}

void DebouncedFile::flush() {
    {
        std::lock_guard g(mutex_);
        if (queued_)
            now_ = true;
    }
    wake_.notify_all();
    writer_.waitIdle();
    // A write that failed while flushing is tried again later; flush itself waits for one try only.
    bool post = false;
    {
        std::lock_guard g(mutex_);
        if (pending_ && !queued_ && !stopping_) {
            due_ = latest_ = retryAt_;
            queued_ = post = true;
        }
    }
    if (post)
        writer_.post([this] { drain(); });
}

void DebouncedFile::drain() {
    Encode encode;
    bool forced = false;
    {
        std::unique_lock lk(mutex_);
        while (!now_) {
            const Clock::time_point until = std::min(due_, latest_);
            if (Clock::now() >= until)
                break;
            wake_.wait_until(lk, until);
        }
        forced = now_;
        encode = std::move(pending_);
        pending_ = nullptr;
        queued_ = now_ = false;
    }
    if (!encode)
        return;
    QString error;
    const QString name = QFileInfo(path_).fileName();
    if (AtomicFile::write(path_, encode(), &error)) {
        ++writes_;
        if (failures_ > 0)
            Log::i(QStringLiteral("save"),
                   QStringLiteral("%1 written again after %2 failed tries").arg(name).arg(failures_));
        failures_ = 0;
        return;
    }
    // The old file stays whole and the values in memory; a full disk frees up, so the snapshot is tried
    // again later, less often the longer it fails, unless a newer one takes its place.
    ++failedWrites_;
    if (++failures_ == 1)
        Log::e(QStringLiteral("save"), QStringLiteral("cannot write %1: %2; trying again").arg(name, error));
    bool post = false;
    {
        std::lock_guard g(mutex_);
        if (!pending_) {
            pending_ = std::move(encode);
            retryAt_ = Clock::now() + std::min(maxRetryDelay, retryDelay_ * (1 << std::min(failures_ - 1, 10)));
            if (!forced && !queued_ && !stopping_) { // flush() posts it once it has seen this try
                due_ = latest_ = retryAt_;
                queued_ = post = true;
            }
        }
    }
    if (post)
        writer_.post([this] { drain(); });
}
