#include "Engine/OutputTap.h"

#include "Core/Uptime.h"
#include "Engine/Circle.h"
#include "Engine/FrameMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {
constexpr qint64 tapPieceFrames = 4096;
} // namespace

OutputTap::OutputTap(int rate, qint64 frames) : ring_(frames), rate_(rate), stretchable_(rate >= 8000) {
    if (stretchable_) {
        // The ring at the fastest speed, what the stretcher holds and a backlog: a second more covers both.
        sourceFrames_ = qint64(std::ceil(double(ring_.capacityFrames()) * TimeStretcher::kMaxSpeed)) + rate;
        source_.assign(size_t(2 * sourceFrames_), 0.f);
        piece_.assign(size_t(2 * tapPieceFrames), 0.f);
        spliceOld_.assign(size_t(2 * kSpliceFrames), 0.f);
    }
}

qint64 OutputTap::ringFramesFor(int rate, bool realtime) {
    const qint64 ms = realtime ? 600 : 1200;
    return std::max<qint64>(4096, qint64(std::max(rate, 0)) * ms / 1000);
}

// ---- Output thread

bool OutputTap::render(float *dst, qint64 frames, qint64 nowNanos, qint64 *filled) {
    if (filled)
        *filled = 0;
    if (!dst || frames < 1)
        return false;
    // A flush restarts the counts.
    const unsigned flush = flush_.load(std::memory_order_acquire);
    if (flush != flushSeen_) {
        flushSeen_ = flush;
        now_ = Clock{};
        now_.flush = flush;
        primed_ = false;
        gap_ = 0;
        publish();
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
    pulls_[size_t(pullAt_)] = frames;
    pullAt_ = (pullAt_ + 1) % kPullsKept;
    largestPull_.store(*std::max_element(pulls_.cbegin(), pulls_.cend()), std::memory_order_relaxed);
    const Clock before = now_;
    now_.lastNanos = nowNanos > 0 ? nowNanos : uptimeNanos();
    now_.lastStart = now_.consumed;
    // The ring holds audio at the playback speed already: a copy is all this thread does.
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
    if (done == 0 && before.lastNanos != 0) {
        // Nothing taken: the clock stays with the last audio taken, which the listener hears out as the
        // server plays what it holds (a track's run-out reaches its last frame).
        now_.lastNanos = before.lastNanos;
        now_.lastStart = before.lastStart;
    }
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

void OutputTap::publish() {
    const unsigned s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    pubFlush_.store(now_.flush, std::memory_order_relaxed);
    pubStart_.store(now_.lastStart, std::memory_order_relaxed);
    pubNanos_.store(now_.lastNanos, std::memory_order_relaxed);
    pubConsumed_.store(now_.consumed, std::memory_order_relaxed);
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
        c.lastNanos = pubNanos_.load(std::memory_order_relaxed);
        c.consumed = pubConsumed_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq_.load(std::memory_order_relaxed) == s0)
            return c;
    }
}

// ---- Writer (engine thread)

qint64 OutputTap::write(const float *src, qint64 frames) {
    if (!src || frames < 1)
        return 0;
    if (!stretchable_) {
        addAnchor(outWritten_, srcWritten_, 1.0, srcWritten_ + frames);
        ring_.write(src, 2 * frames);
        outWritten_ += frames;
        srcWritten_ += frames;
        srcFed_ = srcWritten_;
        return frames;
    }
    const qint64 n = std::min(frames, sourceFrames_ - backlogFrames());
    if (n > 0)
        Circle::put(source_.data(), 2 * sourceFrames_, 2 * srcWritten_, src, 2 * n);
    srcWritten_ += n;
    pump(backlogFrames());
    return n;
}

qint64 OutputTap::pullSource(void *self, float *dst, qint64 frames) {
    auto *tap = static_cast<OutputTap *>(self); // called from pump(), on the writer's thread
    const qint64 n = std::min({frames, tap->feedBudget_, tap->backlogFrames()});
    if (n > 0)
        Circle::get(dst, tap->source_.data(), 2 * tap->sourceFrames_, 2 * tap->srcFed_, 2 * n);
    tap->srcFed_ += std::max<qint64>(0, n);
    tap->feedBudget_ -= std::max<qint64>(0, n);
    return std::max<qint64>(0, n);
}

qint64 OutputTap::released() const { return srcFed_ - (stretching_ ? stretcher_->heldSourceFrames() : 0); }

qint64 OutputTap::pump(qint64 sourceFrames) {
    if (!stretchable_)
        return 0;
    feedBudget_ = std::clamp<qint64>(sourceFrames, 0, backlogFrames());
    qint64 added = 0;
    for (;;) {
        const qint64 room = std::min(ring_.freeFrames(), tapPieceFrames);
        if (room < 1)
            break;
        if (discard_ > 0 && writeSpeed_ != 1.0) {
            // A rewind's pre-roll: it only fills the stretcher's windows up to the rewound frame.
            stretching_ = true;
            const qint64 want = std::min(discard_, tapPieceFrames);
            const qint64 d = stretcher_->render(piece_.data(), want, writeSpeed_, &OutputTap::pullSource, this,
                                                endingSet_ && backlogFrames() == 0);
            discard_ -= d;
            if (d < want)
                break;
            continue;
        }
        const qint64 outAt = outWritten_;
        const qint64 srcAt = released();
        qint64 got;
        if (writeSpeed_ == 1.0) {
            got = pullSource(this, piece_.data(), room);
        } else {
            // Only the real end lets the stretcher's tail out: a backlog held back by the budget, or a
            // mixer that is late, must not put silence into the track.
            const bool end = endingSet_ && backlogFrames() == 0;
            stretching_ = true;
            got = stretcher_->render(piece_.data(), room, writeSpeed_, &OutputTap::pullSource, this, end);
        }
        if (got < 1)
            break;
        if (spliceDone_ < spliceLen_) {
            const qint64 m = std::min(got, spliceLen_ - spliceDone_);
            for (qint64 k = 0; k < m; ++k) {
                const float w = (float(spliceDone_ + k) + 0.5f) / float(spliceLen_);
                for (qint64 c = 0; c < 2; ++c) {
                    float &v = piece_[size_t(2 * k + c)];
                    v = w * v + (1.f - w) * spliceOld_[size_t(2 * (spliceDone_ + k) + c)];
                }
            }
            spliceDone_ += m;
        }
        addAnchor(outAt, srcAt, writeSpeed_, released());
        ring_.write(piece_.data(), 2 * got); // fits: only this thread fills the ring
        outWritten_ += got;
        added += got;
        if (got < room)
            break;
    }
    feedBudget_ = 0;
    return added;
}

void OutputTap::addAnchor(qint64 out, qint64 src, double speed, qint64 until) {
    UnfairGuard g(anchorLock_);
    if (anchorCount_ > 0) {
        Anchor &last = anchors_[size_t(anchorCount_ - 1)];
        if (last.out == out) {
            last = {out, src, speed, until};
            return;
        }
        // Still on the line the last one drew (the stretcher's count of what it holds rounds to frames).
        const qint64 onLine = last.src + qint64(std::floor(double(out - last.out) * last.speed));
        if (last.speed == speed && std::llabs(src - onLine) <= 1 && onLine <= last.until + 1) {
            last.until = until;
            return;
        }
    }
    // Anchors the heard frame has passed are no longer needed; a full table lets its oldest go.
    int drop = 0;
    while (anchorCount_ - drop >= 2 && anchors_[size_t(drop + 1)].out <= floorOut_)
        ++drop;
    if (anchorCount_ - drop >= kAnchors)
        ++drop;
    if (drop > 0) {
        std::move(anchors_.begin() + drop, anchors_.begin() + anchorCount_, anchors_.begin());
        anchorCount_ -= drop;
    }
    anchors_[size_t(anchorCount_++)] = {out, src, speed, until};
}

void OutputTap::dropAnchorsFrom(qint64 out) {
    UnfairGuard g(anchorLock_);
    while (anchorCount_ > 0 && anchors_[size_t(anchorCount_ - 1)].out >= out)
        --anchorCount_;
}

qint64 OutputTap::sourceAt(qint64 out, double *speed) const {
    UnfairGuard g(anchorLock_);
    if (anchorCount_ == 0) {
        if (speed)
            *speed = 1.0;
        return out; // written straight into the ring: one source frame per ring frame
    }
    int i = anchorCount_ - 1;
    while (i > 0 && anchors_[size_t(i)].out > out)
        --i;
    const Anchor &a = anchors_[size_t(i)];
    if (speed)
        *speed = a.speed;
    return std::min(a.until, a.src + qint64(std::floor(double(out - a.out) * a.speed)));
}

bool OutputTap::ringFrameOf(qint64 src, qint64 *out, double *at) const {
    UnfairGuard g(anchorLock_);
    int i = anchorCount_ - 1;
    while (i > 0 && anchors_[size_t(i)].src > src)
        --i;
    if (i < 0)
        return false;
    const Anchor &a = anchors_[size_t(i)];
    if (src < a.src || src > a.until || a.speed <= 0)
        return false;
    *out = a.out + qint64(std::ceil(double(src - a.src) / a.speed));
    *at = double(a.src) + double(*out - a.out) * a.speed;
    return true;
}

qint64 OutputTap::presented(qint64 nowNanos, qint64 limit, double *speed) const {
    const unsigned flush = flush_.load(std::memory_order_relaxed); // written by this thread only
    if (floorFlush_ != flush) {
        floorFlush_ = flush;
        floor_ = 0;
        floorOut_ = 0;
    }
    if (speed)
        *speed = writeSpeed_;
    const Clock c = clock();
    if (c.flush != flush || c.lastNanos == 0)
        return 0; // nothing pulled since the last flush
    const qint64 elapsed = running() ? std::max<qint64>(0, nowNanos - c.lastNanos) : 0;
    // Ring frames play at the output's rate whatever the speed: the stretcher's ratio is in the anchors.
    // 128-bit so that a long pause times a high rate cannot overflow.
    const __int128 frames = FrameMath::framesIn(__int128(elapsed) - latencyNanos(), rate_, 1.0);
    const __int128 heard = std::min<__int128>(c.consumed, __int128(c.lastStart) + frames);
    floorOut_ = std::max(floorOut_, FrameMath::saturate(std::max<__int128>(0, heard)));
    floor_ = std::max(floor_, sourceAt(floorOut_, speed));
    return std::min(limit, floor_);
}

void OutputTap::flush() {
    ring_.reset();
    ending_.store(false, std::memory_order_relaxed);
    endingSet_ = false;
    if (stretching_) {
        stretcher_->reset();
        stretching_ = false;
    }
    srcWritten_ = srcFed_ = outWritten_ = 0;
    feedBudget_ = 0;
    spliceLen_ = spliceDone_ = 0;
    discard_ = 0;
    {
        UnfairGuard g(anchorLock_);
        anchorCount_ = 0;
    }
    flush_.fetch_add(1, std::memory_order_release);
}

void OutputTap::setEnding() {
    endingSet_ = true;
    ending_.store(true, std::memory_order_release);
}

void OutputTap::setRunning(bool on) { running_.store(on, std::memory_order_release); }

bool OutputTap::running() const { return running_.load(std::memory_order_acquire); }

void OutputTap::setLatencyNanos(qint64 nanos) { latencyNanos_.store(std::max<qint64>(0, nanos)); }

qint64 OutputTap::latencyNanos() const { return latencyNanos_.load(); }

void OutputTap::setSpeedFactor(double speed) {
    speed = std::isfinite(speed) && speed > 0 ? speed : 1.0;
    speed_.store(speed, std::memory_order_relaxed);
    const double play = stretchable_ ? std::clamp(speed, TimeStretcher::kMinSpeed, TimeStretcher::kMaxSpeed) : 1.0;
    if (play == writeSpeed_)
        return;
    if (play != 1.0 && !stretcher_)
        stretcher_ = std::make_unique<TimeStretcher>(rate_);
    // Take back what the ring holds beyond a short lead (all of it while stopped) and write its source
    // again at the new speed, from the source frame the kept part ends on.
    qint64 keep = running() ? qint64(rate_) * kSpeedChangeKeepMs / 1000 : 0;
    const qint64 queued = ring_.queuedFrames();
    if (sourceAt(outWritten_ - std::max<qint64>(0, queued - keep)) < srcWritten_ - sourceFrames_)
        keep = queued; // its source is no longer kept (never with the engine's ring): it plays out as it is
    // Stopped, nothing plays on into the join: the new speed starts clean where the output stopped.
    const qint64 splice = running() ? kSpliceFrames : 0;
    const qint64 dropped = ring_.unwrite(keep, spliceOld_.data(), splice);
    spliceLen_ = std::min(dropped, splice);
    spliceDone_ = 0;
    outWritten_ -= dropped;
    // A rewind's pre-roll still under way: the stretcher's count is not yet at the ring's end.
    const qint64 from = dropped > 0 || discard_ > 0 ? sourceAt(outWritten_) : released();
    discard_ = 0;
    dropAnchorsFrom(outWritten_);
    srcFed_ = std::clamp(from, std::max<qint64>(0, srcWritten_ - sourceFrames_), srcFed_);
    if (stretching_) {
        stretcher_->reset();
        stretching_ = false;
    }
    writeSpeed_ = play;
    addAnchor(outWritten_, srcFed_, play, srcFed_);
}

qint64 OutputTap::sourceAhead(qint64 keepFrames) const {
    const qint64 queued = ring_.queuedFrames();
    return sourceAt(outWritten_ - std::max<qint64>(0, queued - std::max<qint64>(0, keepFrames)));
}

bool OutputTap::rewindTo(qint64 from, qint64 keepFrames) {
    if (spliceDone_ < spliceLen_ || discard_ > 0 || from < 0 || from > srcWritten_)
        return false;
    if (from >= srcFed_) {
        srcWritten_ = from; // only backlog goes
        return true;
    }
    if (writeSpeed_ == 1.0) {
        // At normal speed a ring frame carries one source frame: the newest `drop` of them go, if the anchor
        // there says so.
        const qint64 drop = srcFed_ - from;
        double speed = 0;
        if (drop > outWritten_ || sourceAt(outWritten_ - drop, &speed) != from || speed != 1.0 ||
            !ring_.unwriteNewest(drop, keepFrames))
            return false;
        outWritten_ -= drop;
        dropAnchorsFrom(outWritten_);
        srcWritten_ = srcFed_ = from;
        addAnchor(outWritten_, from, 1.0, from);
        return true;
    }
    qint64 cut = 0;
    double at = 0;
    if (!ringFrameOf(from, &cut, &at) || cut > outWritten_)
        return false;
    const qint64 start =
        std::max<qint64>({0, srcWritten_ - sourceFrames_, from - qint64(rate_) * kRestartPrerollMs / 1000});
    if (at < double(start))
        return false;
    const qint64 drop = outWritten_ - cut;
    const qint64 splice = running() ? kSpliceFrames : 0;
    if (!ring_.unwriteNewest(drop, keepFrames, spliceOld_.data(), splice))
        return false;
    spliceLen_ = std::min(drop, splice);
    spliceDone_ = 0;
    outWritten_ = cut;
    dropAnchorsFrom(cut);
    stretcher_->reset();
    stretching_ = false;
    srcFed_ = start;
    srcWritten_ = from;
    // The stretcher lines its first output frame up with its first source frame.
    discard_ = qint64(std::llround((at - double(start)) / writeSpeed_));
    const qint64 src = qint64(std::floor(at));
    addAnchor(cut, src, writeSpeed_, src);
    return true;
}

double OutputTap::speedFactor() const { return speed_.load(std::memory_order_relaxed); }

qint64 OutputTap::consumed() const {
    const Clock c = clock();
    return c.flush == flush_.load(std::memory_order_acquire) ? sourceAt(c.consumed) : 0;
}
