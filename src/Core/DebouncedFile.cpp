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

void DebouncedFile::post() {
    queued_ = true;
    // Hand-off to the writer thread; the drain re-reads the times under the mutex.
    writer_.post([this] { drain(); });
}

void DebouncedFile::save(Encode snapshot) {
    std::lock_guard g(mutex_);
    const Clock::time_point now = Clock::now();
    pending_ = std::move(snapshot);
    due_ = now + delay_;
    if (!queued_) {
        latest_ = now + 5 * delay_;
        post();
    }
}

bool DebouncedFile::flush() {
    std::unique_lock lk(mutex_);
    // The try to wait for: the pending snapshot's, else the one under way. Only that one: the retry of a
    // refused write may be due in a minute, and the disk may stay full for longer.
    std::uint64_t target = taken_;
    if (pending_) {
        target = taken_ + 1;
        now_ = true;
        if (!queued_)
            post();
        wake_.notify_all();
    }
    tried_.wait(lk, [&] { return ended_ >= target; });
    return lastOk_;
}

void DebouncedFile::drain() {
    Encode encode;
    {
        std::unique_lock lk(mutex_);
        while (!now_) {
            const Clock::time_point until = std::min(due_, latest_);
            if (Clock::now() >= until)
                break;
            wake_.wait_until(lk, until);
        }
        encode = std::move(pending_);
        pending_ = nullptr;
        queued_ = now_ = false;
        if (!encode)
            return;
        ++taken_;
    }
    QString error;
    const QString name = QFileInfo(path_).fileName();
    const bool ok = AtomicFile::write(path_, encode(), &error);
    if (ok) {
        ++writes_;
        if (failures_ > 0)
            Log::i(QStringLiteral("save"),
                   QStringLiteral("%1 written again after %2 failed tries").arg(name).arg(failures_));
        failures_ = 0;
    } else {
        ++failedWrites_;
        if (++failures_ == 1)
            Log::e(QStringLiteral("save"), QStringLiteral("cannot write %1: %2; trying again").arg(name, error));
    }
    bool lost = false;
    {
        std::lock_guard g(mutex_);
        ++ended_;
        lastOk_ = ok;
        lost = !ok && stopping_;
        // The old file stays whole and the values in memory; a full disk frees up, so the snapshot is tried
        // again later, less often the longer it fails, unless a newer one takes its place.
        if (!ok && !pending_) {
            pending_ = std::move(encode);
            retryAt_ = Clock::now() + std::min(maxRetryDelay, retryDelay_ * (1 << std::min(failures_ - 1, 10)));
            if (!queued_ && !stopping_) {
                due_ = latest_ = retryAt_;
                post();
            }
        }
    }
    tried_.notify_all();
    if (lost)
        Log::e(QStringLiteral("save"),
               QStringLiteral("%1 not written before closing: its last changes are lost").arg(name));
}
