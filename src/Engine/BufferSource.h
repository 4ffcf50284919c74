#pragma once
// A stem served from memory, for tests and offline checks: generated frames at a chosen rate. Served
// at once on every seek (`serveAll`), or scripted by the test: feed so many frames, stall by feeding
// nothing, answer a seek late, end, fail. The test's thread drives it, never a clock.
// seek()/release(): the mixer thread; the rest: the test's thread (with serveAll, any one thread).
#include "Engine/StemSource.h"

#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

class BufferSource : public StemSource {
public:
    enum class Mode { serveAll, scripted };

    // `frames`: interleaved stereo. The ring holds `ringFrames`, by default the whole track (needed for
    // serveAll, which writes everything from the seek on at once).
    BufferSource(int rate, std::vector<float> frames, Mode mode = Mode::serveAll, qint64 ringFrames = 0);

    FloatRing &ring() override { return ring_; }
    int readyGen() const override;
    bool failed() const override;
    QString errorMessage() const override;
    int sampleRate() const override { return rate_; }
    qint64 durationUs() const override;
    void seek(int gen, qint64 frame) override;
    void release() override;

    // Scripted: takes up the latest seek, then writes up to `frames` more frames as far as the ring has
    // room; answers the frames written. Ends the stream once the last frame is in.
    qint64 feed(qint64 frames);
    // Scripted: feeds as much as the ring takes.
    qint64 feedAll() { return feed(qint64(frames_.size()) / 2); }
    // Fails the stem now, with `message` for the listener.
    void fail(const QString &message);

    qint64 frameCount() const { return qint64(frames_.size()) / 2; }
    int seeks() const { return seeks_.load(); }
    bool released() const { return released_.load(); }

private:
    void takeSeek(); // the writer's side of a seek
    qint64 write(qint64 frames);

    const int rate_;
    const std::vector<float> frames_;
    const Mode mode_;
    FloatRing ring_;

    mutable std::mutex lock_; // the seek request and the failure
    int pendingGen_ = 0;
    qint64 pendingFrame_ = 0;
    QString error_;

    std::atomic<int> readyGen_{-1};
    std::atomic<bool> failed_{false};
    std::atomic<int> seeks_{0};
    std::atomic<bool> released_{false};

    // The writer's side.
    int gen_ = -1;
    qint64 pos_ = 0;
};
