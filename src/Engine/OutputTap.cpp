#include "Engine/OutputTap.h"

#include "Core/Uptime.h"
#include "Engine/FrameMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {
constexpr qint64 tapPieceFrames = 4096;
} // namespace

OutputTap::OutputTap(int rate, qint64 frames)
    : ring_(frames), rate_(rate), stretcher_(rate >= 8000 ? std::make_unique<TimeStretcher>(rate) : nullptr) {}

qint64 OutputTap::ringFramesFor(int rate, bool realtime) {
    const qint64 ms = realtime ? 600 : 1200;
    return std::max<qint64>(4096, qint64(std::max(rate, 0)) * ms / 1000);
}

bool OutputTap::render(float *dst, qint64 frames, qint64 nowNanos, qint64 *filled) {
    if (filled)
        *filled = 0;
    if (!dst || frames < 1)
        return false;
    // Requests first: a flush empties the stretcher and restarts the counts, normal speed switches it out.
    const unsigned flush = flush_.load(std::memory_order_acquire);
    if (flush != flushSeen_) {
        flushSeen_ = flush;
        if (stretching_) {
            stretcher_->reset();
            stretching_ = false;
        }
        now_ = Clock{};
        now_.flush = flush;
        primed_ = false;
        gap_ = 0;
        publish();
    }
    const double speed = speed_.load(std::memory_order_relaxed);
    if (speed == 1.0 && stretching_) {
        // What the stretcher still holds is dropped: normal speed resumes from the ring at once.
        stretcher_->reset();
        stretching_ = false;
        now_.released = now_.consumed;
    }
    if (!running_.load(std::memory_order_acquire)) {
        wasRunning_ = false;
        std::memset(dst, 0, size_t(frames) * 2 * sizeof(float));
        return true;
    }
    if (!wasRunning_) {
        // A fresh start: silence before its first audio is the start's, not a gap.
        wasRunning_ = true;
        primed_ = false;
        gap_ = 0;
    }
    now_.lastNanos = nowNanos > 0 ? nowNanos : uptimeNanos();
    now_.speed = speed;
    if (speed != 1.0 && stretcher_) {
        // The first frame of this buffer is the source frame the stretcher has not yet let out.
        now_.lastStart = std::max<qint64>(0, now_.consumed - stretcher_->heldSourceFrames());
        stretching_ = true;
        const qint64 out =
            stretcher_->render(dst, frames, speed, &OutputTap::pullRing, this, ending_.load(std::memory_order_acquire));
        now_.released = std::max<qint64>(0, now_.consumed - stretcher_->heldSourceFrames());
        publish();
        account(out, frames);
        if (filled)
            *filled = out;
        return false;
    }
    now_.speed = 1.0; // a tap without a stretcher plays at normal speed
    now_.lastStart = now_.consumed;
    qint64 done = 0;
    while (done < frames) {
        const qint64 want = std::min(frames - done, tapPieceFrames);
        const qint64 got = ring_.read(dst + 2 * done, want);
        done += got;
        now_.consumed += got;
        if (got < want)
            break;
    }
    if (done < frames)
        std::memset(dst + 2 * done, 0, size_t(frames - done) * 2 * sizeof(float));
    now_.released = now_.consumed;
    publish();
    account(done, frames);
    if (filled)
        *filled = done;
    return false;
}

void OutputTap::account(qint64 filled, qint64 frames) {
    if (filled > 0) {
        gap_ = 0; // audio came (back)
        primed_ = true;
    }
    if (filled >= frames || !primed_ || ending_.load(std::memory_order_acquire))
        return;
    if (gap_ == 0)
        dropCount_.fetch_add(1, std::memory_order_relaxed);
    gap_ += frames - filled;
    dropLast_.store(gap_, std::memory_order_relaxed);
    if (gap_ > dropLongest_.load(std::memory_order_relaxed))
        dropLongest_.store(gap_, std::memory_order_relaxed);
}

OutputTap::Dropouts OutputTap::dropouts() const {
    return {dropCount_.load(std::memory_order_relaxed), dropLongest_.load(std::memory_order_relaxed),
            dropLast_.load(std::memory_order_relaxed)};
}

qint64 OutputTap::pullRing(void *self, float *dst, qint64 frames) {
    auto *tap = static_cast<OutputTap *>(self); // called from render(), on the output thread
    const qint64 got = tap->ring_.read(dst, frames);
    tap->now_.consumed += got;
    return got;
}

void OutputTap::publish() {
    const unsigned s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    pubFlush_.store(now_.flush, std::memory_order_relaxed);
    pubStart_.store(now_.lastStart, std::memory_order_relaxed);
    pubReleased_.store(now_.released, std::memory_order_relaxed);
    pubNanos_.store(now_.lastNanos, std::memory_order_relaxed);
    pubConsumed_.store(now_.consumed, std::memory_order_relaxed);
    pubSpeed_.store(now_.speed, std::memory_order_relaxed);
    seq_.store(s + 2, std::memory_order_release);
}

OutputTap::Clock OutputTap::clock() const {
    for (;;) {
        const unsigned s0 = seq_.load(std::memory_order_acquire);
        if (s0 & 1) {
            std::this_thread::yield(); // the output is mid-publish: a few stores
            continue;
        }
        Clock c;
        c.flush = pubFlush_.load(std::memory_order_relaxed);
        c.lastStart = pubStart_.load(std::memory_order_relaxed);
        c.released = pubReleased_.load(std::memory_order_relaxed);
        c.lastNanos = pubNanos_.load(std::memory_order_relaxed);
        c.consumed = pubConsumed_.load(std::memory_order_relaxed);
        c.speed = pubSpeed_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq_.load(std::memory_order_relaxed) == s0)
            return c;
    }
}

qint64 OutputTap::presented(qint64 nowNanos, qint64 limit) const {
    const unsigned flush = flush_.load(std::memory_order_relaxed); // written by this thread only
    if (floorFlush_ != flush) {
        floorFlush_ = flush;
        floor_ = 0;
    }
    const Clock c = clock();
    if (c.flush != flush || c.lastNanos == 0)
        return 0; // nothing pulled since the last flush
    const qint64 elapsed = running() ? std::max<qint64>(0, nowNanos - c.lastNanos) : 0;
    // 128-bit so that a long pause times a high rate cannot overflow.
    const __int128 frames = FrameMath::framesIn(__int128(elapsed) - latencyNanos(), rate_, c.speed);
    const __int128 heard = std::min<__int128>(c.released, __int128(c.lastStart) + frames);
    floor_ = std::max(floor_, FrameMath::saturate(std::max<__int128>(0, heard)));
    return std::min(limit, floor_);
}

void OutputTap::flush() {
    ring_.reset();
    ending_.store(false, std::memory_order_relaxed);
    flush_.fetch_add(1, std::memory_order_release);
}

void OutputTap::setEnding() { ending_.store(true, std::memory_order_release); }

void OutputTap::setRunning(bool on) { running_.store(on, std::memory_order_release); }

bool OutputTap::running() const { return running_.load(std::memory_order_acquire); }

void OutputTap::setLatencyNanos(qint64 nanos) { latencyNanos_.store(std::max<qint64>(0, nanos)); }

qint64 OutputTap::latencyNanos() const { return latencyNanos_.load(); }

void OutputTap::setSpeedFactor(double speed) {
    speed_.store(std::isfinite(speed) && speed > 0 ? speed : 1.0, std::memory_order_relaxed);
}

double OutputTap::speedFactor() const { return speed_.load(std::memory_order_relaxed); }

qint64 OutputTap::consumed() const {
    const Clock c = clock();
    return c.flush == flush_.load(std::memory_order_acquire) ? c.consumed : 0;
}
