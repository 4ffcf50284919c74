/*
 * Plays the writer's part of a stem from a vector in memory. A seek only records a generation and
 * a frame; the next feed takes it up, empties the ring, writes frames and then publishes that
 * generation as ready.
 */
#include "Engine/BufferSource.h"

#include "Engine/FrameMath.h"

#include <algorithm>

BufferSource::BufferSource(int rate, std::vector<float> frames, Mode mode, qint64 ringFrames)
    : rate_(rate), frames_(std::move(frames)), mode_(mode),
      ring_(ringFrames > 0 ? ringFrames : std::max<qint64>(1, qint64(frames_.size()) / 2), kRereadFrames) {
    if (mode_ == Mode::serveAll)
        feed(frameCount());
}

int BufferSource::readyGen() const { return readyGen_.load(); }

bool BufferSource::failed() const { return failed_.load(); }

QString BufferSource::errorMessage() const {
    std::lock_guard g(lock_);
    return error_;
}

qint64 BufferSource::durationUs() const { return FrameMath::mulDiv(frameCount(), 1'000'000, rate_); }

void BufferSource::seek(int gen, qint64 frame) {
    {
        std::lock_guard g(lock_);
        pendingGen_ = gen;
        pendingFrame_ = std::clamp<qint64>(frame, 0, frameCount());
    }
    seeks_.fetch_add(1);
    if (mode_ == Mode::serveAll)
        feed(frameCount());
}

void BufferSource::release() { released_.store(true); }

void BufferSource::fail(const QString &message) {
    {
        std::lock_guard g(lock_);
        error_ = message;
    }
    // Set after the message is stored, so whoever sees the flag finds the text.
    failed_.store(true);
    ring_.setEndOfStream();
    readyGen_.store(failedGen);
}

void BufferSource::takeSeek() {
    int gen;
    qint64 frame;
    {
        std::lock_guard g(lock_);
        gen = pendingGen_;
        frame = pendingFrame_;
    }
    // A repeated generation is ignored, even with a different frame. gen_ starts at -1 and the
    // request at 0, so the first feed starts at frame 0 without any seek.
    if (gen == gen_)
        return;
    ring_.reset(true);
    gen_ = gen;
    pos_ = frame;
}

qint64 BufferSource::feed(qint64 frames) {
    if (failed_.load())
        return 0;
    takeSeek();
    const qint64 room = ring_.freeFrames(); // only this side adds
    // With 100 frames left, 200 asked for and room for 50, this writes 50.
    const qint64 n = std::clamp<qint64>(std::min(frames, frameCount() - pos_), 0, room);
    if (n > 0)
        ring_.write(frames_.data() + 2 * pos_, 2 * n);
    pos_ += n;
    if (pos_ >= frameCount())
        ring_.setEndOfStream();
    // A seek to the very end writes nothing but must still be answered.
    if (n > 0 || pos_ >= frameCount())
        readyGen_.store(gen_);
    return n;
}
