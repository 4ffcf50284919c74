#include "Engine/OutputTap.h"

#include "Core/Uptime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr qint64 pieceFrames = 4096;

qint64 clampToInt64(__int128 v) {
    constexpr __int128 lo = std::numeric_limits<qint64>::min();
    constexpr __int128 hi = std::numeric_limits<qint64>::max();
    return qint64(std::clamp(v, lo, hi));
}
} // namespace

OutputTap::OutputTap(int rate, qint64 frames)
    : ring_(frames), rate_(rate), stretcher_(rate >= 8000 ? std::make_unique<TimeStretcher>(rate) : nullptr) {}

qint64 OutputTap::ringFramesFor(int rate) {
    return std::max<qint64>(4096, qint64(std::max(rate, 0)) * 600 / 1000);
}

bool OutputTap::render(float *dst, qint64 frames, qint64 nowNanos, qint64 *filled) {
    if (filled)
        *filled = 0;
    if (!dst || frames < 1)
        return false;
    UnfairGuard g(lock_);
    if (!running_) {
        std::memset(dst, 0, size_t(frames) * 2 * sizeof(float));
        return true;
    }
    lastNanos_ = nowNanos > 0 ? nowNanos : uptimeNanos();
    if (speedFactor_ != 1.0 && stretcher_) {
        // The first frame of this buffer is the source frame the stretcher has not yet let out.
        lastStart_ = std::max<qint64>(0, consumed_ - stretcher_->heldSourceFrames());
        stretching_ = true;
        const qint64 out = stretcher_->render(dst, frames, speedFactor_, &OutputTap::pullRing, this, ending_);
        released_ = std::max<qint64>(0, consumed_ - stretcher_->heldSourceFrames());
        if (filled)
            *filled = out;
        return false;
    }
    lastStart_ = consumed_;
    qint64 done = 0;
    while (done < frames) {
        const qint64 want = std::min(frames - done, pieceFrames);
        const qint64 got = ring_.read(dst + 2 * done, want);
        done += got;
        consumed_ += got;
        if (got < want)
            break;
    }
    if (done < frames)
        std::memset(dst + 2 * done, 0, size_t(frames - done) * 2 * sizeof(float));
    released_ = consumed_;
    if (filled)
        *filled = done;
    return false;
}

qint64 OutputTap::pullRing(void *self, float *dst, qint64 frames) {
    auto *tap = static_cast<OutputTap *>(self); // called from render(), under the tap's lock
    const qint64 got = tap->ring_.read(dst, frames);
    tap->consumed_ += got;
    return got;
}

qint64 OutputTap::presented(qint64 nowNanos, qint64 limit) const {
    UnfairGuard g(lock_);
    if (lastNanos_ == 0)
        return 0;
    const qint64 elapsed = running_ ? std::max<qint64>(0, nowNanos - lastNanos_) : 0;
    // 128-bit so that a long pause times a high rate cannot overflow.
    const __int128 product = (__int128(elapsed) - latencyNanos_) * rate_;
    const double scaled = speedFactor_ * double(product);
    __int128 frames = 0;
    if (std::isfinite(scaled) && std::fabs(scaled) < 1e37)
        frames = __int128(std::trunc(scaled)) / 1'000'000'000;
    const __int128 heard = std::min<__int128>(released_, __int128(lastStart_) + frames);
    return std::min(limit, clampToInt64(std::max<__int128>(0, heard)));
}

void OutputTap::flush() {
    UnfairGuard g(lock_);
    ring_.reset();
    if (stretching_) {
        stretcher_->reset();
        stretching_ = false;
    }
    lastStart_ = 0;
    lastNanos_ = 0;
    consumed_ = 0;
    released_ = 0;
    ending_ = false;
}

void OutputTap::setEnding() {
    UnfairGuard g(lock_);
    ending_ = true;
}

void OutputTap::setRunning(bool on) {
    UnfairGuard g(lock_);
    running_ = on;
}

bool OutputTap::running() const {
    UnfairGuard g(lock_);
    return running_;
}

void OutputTap::setLatencyNanos(qint64 nanos) {
    UnfairGuard g(lock_);
    latencyNanos_ = std::max<qint64>(0, nanos);
}

qint64 OutputTap::latencyNanos() const {
    UnfairGuard g(lock_);
    return latencyNanos_;
}

void OutputTap::setSpeedFactor(double speed) {
    UnfairGuard g(lock_);
    speedFactor_ = std::isfinite(speed) && speed > 0 ? speed : 1.0;
    if (speedFactor_ == 1.0 && stretching_) {
        // What the stretcher still holds is dropped: normal speed resumes from the ring at once.
        stretcher_->reset();
        stretching_ = false;
        released_ = consumed_;
    }
}

double OutputTap::speedFactor() const {
    UnfairGuard g(lock_);
    return speedFactor_;
}

qint64 OutputTap::consumed() const {
    UnfairGuard g(lock_);
    return consumed_;
}
