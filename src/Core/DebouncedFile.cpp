#include "Core/DebouncedFile.h"
#include "Core/AtomicFile.h"
#include "Core/Log.h"

#include <QFileInfo>

DebouncedFile::DebouncedFile(QString path, const QString &threadName, std::chrono::milliseconds delay)
    : path_(std::move(path)), delay_(delay), writer_(threadName, 1) {}

DebouncedFile::~DebouncedFile() { flush(); }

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
    }
    if (!encode)
        return;
    QString error;
    if (AtomicFile::write(path_, encode(), &error))
        ++writes_;
    else // the values stay in memory; the next change tries again
        Log::e(QStringLiteral("save"), QStringLiteral("cannot write %1: %2").arg(QFileInfo(path_).fileName(), error));
}
