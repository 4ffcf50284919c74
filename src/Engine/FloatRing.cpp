#include "Engine/FloatRing.h"

#include <algorithm>
#include <cstring>

FloatRing::FloatRing(qint64 capacityFrames)
    : buf_(new float[size_t(std::max<qint64>(1, capacityFrames) * 2)]), cap_(std::max<qint64>(1, capacityFrames) * 2) {}

void FloatRing::copyIn(const float *src, qint64 n) {
    const qint64 at = writePos_ % cap_;
    const qint64 first = std::min(n, cap_ - at);
    std::memcpy(buf_.get() + at, src, size_t(first) * sizeof(float));
    if (n > first)
        std::memcpy(buf_.get(), src + first, size_t(n - first) * sizeof(float));
    writePos_ += n;
}

qint64 FloatRing::read(float *dst, qint64 frames) {
    if (frames < 1)
        return 0;
    lock_.lock();
    const qint64 n = std::min(writePos_ - readPos_, 2 * frames) & ~qint64(1);
    if (n > 0) {
        const qint64 at = readPos_ % cap_;
        const qint64 first = std::min(n, cap_ - at);
        std::memcpy(dst, buf_.get() + at, size_t(first) * sizeof(float));
        if (n > first)
            std::memcpy(dst + first, buf_.get(), size_t(n - first) * sizeof(float));
        readPos_ += n;
    }
    bool wake = false;
    if (writerWaiting_ && cap_ - (writePos_ - readPos_) >= cap_ / 4) {
        writerWaiting_ = false;
        wake = true;
    }
    lock_.unlock();
    if (wake)
        notFull_.release();
    return n / 2;
}

void FloatRing::reset(bool clearWriterWaiting) {
    {
        UnfairGuard g(lock_);
        readPos_ = writePos_;
        eos_ = false;
        if (clearWriterWaiting)
            writerWaiting_ = false;
    }
    notFull_.release();
}

qint64 FloatRing::unwrite(qint64 keepFrames, float *saved, qint64 savedFrames) {
    UnfairGuard g(lock_);
    const qint64 drop = std::max<qint64>(0, (writePos_ - readPos_) / 2 - std::max<qint64>(0, keepFrames));
    writePos_ -= 2 * drop;
    const qint64 n = saved ? 2 * std::clamp<qint64>(savedFrames, 0, drop) : 0;
    for (qint64 done = 0; done < n;) {
        const qint64 at = (writePos_ + done) % cap_;
        const qint64 m = std::min(n - done, cap_ - at);
        std::memcpy(saved + done, buf_.get() + at, size_t(m) * sizeof(float));
        done += m;
    }
    return drop;
}

qint64 FloatRing::freeFrames() const {
    UnfairGuard g(lock_);
    return (cap_ - (writePos_ - readPos_)) / 2;
}

void FloatRing::setEndOfStream() {
    UnfairGuard g(lock_);
    eos_ = true;
}

FloatRing::Status FloatRing::status() const {
    UnfairGuard g(lock_);
    return {(writePos_ - readPos_) / 2, eos_};
}
