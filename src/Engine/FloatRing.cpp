/*
 * Passes floats from writer to reader using running positions that are not wrapped here; Circle
 * gets them together with the buffer size. What is queued is writePos_ minus readPos_, so taking
 * audio back or dropping it only moves a position under the lock. The sleeping half of the
 * handshake is write() in the header: it sets writerWaiting_, and read() clears the flag and
 * releases the semaphore.
 */
#include "Engine/FloatRing.h"

#include "Engine/Circle.h"

#include <algorithm>

FloatRing::FloatRing(qint64 capacityFrames, qint64 rereadFrames)
    : cap_(std::max<qint64>(1, capacityFrames) * 2), reread_(std::max<qint64>(0, rereadFrames) * 2),
      size_(cap_ + reread_) {
    buf_.reset(new float[size_t(size_)]);
}

void FloatRing::copyIn(const float *src, qint64 n) {
    Circle::put(buf_.get(), size_, writePos_, src, n);
    writePos_ += n;
}

qint64 FloatRing::limit() const {
    // With a first fill of 8000 floats the limit stays 8000 until the reader has taken 4000, then
    // becomes cap_.
    return firstFill_ > 0 && 2 * takenSinceReset_ < firstFill_ ? std::min(cap_, firstFill_) : cap_;
}

qint64 FloatRing::read(float *dst, qint64 frames) {
    if (frames < 1)
        return 0;
    lock_.lock();
    // Clearing the lowest bit keeps the count even, so a left sample never goes out without its
    // right one.
    const qint64 n = std::min(writePos_ - readPos_, 2 * frames) & ~qint64(1);
    if (n > 0) {
        Circle::get(dst, buf_.get(), size_, readPos_, n);
        readPos_ += n;
        takenSinceReset_ += n;
    }
    bool wake = false;
    // Asked after the taken count has moved, so the read that passes half of the first fill
    // already measures room against the whole ring.
    const qint64 room = limit();
    if (writerWaiting_ && room - (writePos_ - readPos_) >= room / 4) {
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
        // Stops unread() from bringing back audio taken before the reset.
        readFloor_ = readPos_;
        eos_ = false;
        takenSinceReset_ = 0;
        if (clearWriterWaiting)
            writerWaiting_ = false;
    }
    // If no writer sleeps, the permit stays and ends a later wait early; harmless, as write()
    // checks the room again after every wait.
    notFull_.release();
}

qint64 FloatRing::unwrite(qint64 keepFrames, float *saved, qint64 savedFrames) {
    UnfairGuard g(lock_);
    const qint64 drop = std::max<qint64>(0, (writePos_ - readPos_) / 2 - std::max<qint64>(0, keepFrames));
    dropNewest(drop, saved, savedFrames);
    return drop;
}

bool FloatRing::unwriteNewest(qint64 frames, qint64 leaveFrames, float *saved, qint64 savedFrames) {
    UnfairGuard g(lock_);
    if (frames < 0 || (writePos_ - readPos_) / 2 - frames < std::max<qint64>(0, leaveFrames))
        return false;
    dropNewest(frames, saved, savedFrames);
    return true;
}

void FloatRing::dropNewest(qint64 frames, float *saved, qint64 savedFrames) {
    // Moving the position back leaves the samples in the buffer, so they can still be copied out
    // below while the lock is held.
    writePos_ -= 2 * frames;
    const qint64 n = saved ? 2 * std::clamp<qint64>(savedFrames, 0, frames) : 0;
    if (n > 0)
        Circle::get(saved, buf_.get(), size_, writePos_, n);
}

// The writer never queues more than cap_ floats ahead of the reader, so the reread_ floats behind the
// reader stay as they were read, however far back the reader has gone since.
qint64 FloatRing::rereadableFrames() const {
    UnfairGuard g(lock_);
    return std::min(reread_, readPos_ - readFloor_) / 2;
}

qint64 FloatRing::unread(qint64 frames) {
    UnfairGuard g(lock_);
    const qint64 n = std::min({2 * std::max<qint64>(0, frames), reread_, readPos_ - readFloor_});
    readPos_ -= n;
    takenSinceReset_ -= n;
    return n / 2;
}

qint64 FloatRing::freeFrames() const {
    UnfairGuard g(lock_);
    return std::max<qint64>(0, cap_ - (writePos_ - readPos_)) / 2;
}

void FloatRing::setEndOfStream() {
    UnfairGuard g(lock_);
    eos_ = true;
}

FloatRing::Status FloatRing::status() const {
    UnfairGuard g(lock_);
    return {(writePos_ - readPos_) / 2, eos_};
}
