#pragma once
// The bridge between the engine thread (writes the ring, asks for flushes and speeds) and the output's
// render thread (pulls the ring through the time stretcher it owns), and the clock of which frame the
// listener hears. render(): one output thread at a time. presented(), flush() and setEnding(): the writing
// (engine) thread. The rest: any thread. No lock is shared between the two sides but the ring's own, held
// only for its copies: requests travel as atomics the output applies at its next pull, and the clock comes
// back through a sequence lock the output never waits on.
#include "Engine/FloatRing.h"
#include "Engine/TimeStretcher.h"

#include <QtGlobal>
#include <atomic>
#include <memory>

class OutputTap {
public:
    OutputTap(int rate, qint64 frames);
    OutputTap(const OutputTap &) = delete;
    OutputTap &operator=(const OutputTap &) = delete;

    // The engine's ring size for a rate: 600 ms, at least 4096 frames; 1.2 s when the mixer runs without
    // real-time priority (it keeps a deeper lead then).
    static qint64 ringFramesFor(int rate, bool realtime = true);

    int rate() const { return rate_; }
    FloatRing &ring() { return ring_; }

    // Fills `frames` interleaved stereo frames of `dst`. `nowNanos` is the output's time stamp of this
    // buffer in uptime nanoseconds; 0 or less means "now". Returns true when the output was stopped and
    // the buffer is pure silence. An underrun is zero-filled and does not advance the clock. `filled`
    // receives the frames of `dst` that carry audio. At any speed but exactly 1.0 the ring's frames pass
    // through the time stretcher, which takes speed x frames from the ring; at 1.0 they are copied as is.
    bool render(float *dst, qint64 frames, qint64 nowNanos = 0, qint64 *filled = nullptr);

    // Ring frames the listener has heard by `nowNanos`, never more than `limit`. Between two flushes it
    // never goes back, whatever the speed, latency or running flag did in between.
    qint64 presented(qint64 nowNanos, qint64 limit) const;

    // Empties the ring and restarts the clock at once; the stretcher is emptied at the next pull. The
    // owner stops the output first, so that no pull is under way.
    void flush();
    // Nothing more will be written until the next flush: once the ring runs dry, the stretcher lets out
    // the end it still holds.
    void setEnding();

    void setRunning(bool on);
    bool running() const;
    void setLatencyNanos(qint64 nanos);
    qint64 latencyNanos() const;
    // Speeds other than exactly 1.0 switch the stretcher in; 1.0 switches it out (and empties it). Taken
    // up at the next pull.
    void setSpeedFactor(double speed);
    double speedFactor() const;

    // Frames taken by render() since the last flush.
    qint64 consumed() const;

    // Times the output had to play silence for want of mixed audio, and the longest such gap. A gap is
    // counted once the output has played audio since it was started or flushed, and not after the engine
    // said the end is written; a stopped output is silent by request, not for want. Any thread.
    struct Dropouts {
        qint64 count = 0;
        qint64 longestFrames = 0;
        qint64 lastFrames = 0; // the latest gap, so far if it goes on
    };
    Dropouts dropouts() const;

private:
    // What the last pull left: the clock's base.
    struct Clock {
        unsigned flush = 0; // the flush this belongs to
        qint64 lastStart = 0;
        qint64 released = 0; // consumed less what the stretcher still holds: the most that can be heard
        qint64 lastNanos = 0;
        qint64 consumed = 0;
        double speed = 1.0;
    };
    static qint64 pullRing(void *self, float *dst, qint64 frames);
    void publish(); // output thread
    // Output thread: books `filled` frames of audio in a pull of `frames`.
    void account(qint64 filled, qint64 frames);
    Clock clock() const;

    FloatRing ring_;
    const int rate_;

    // Requests: written by the engine thread, read by the output thread.
    std::atomic<bool> running_{false};
    std::atomic<bool> ending_{false};
    std::atomic<qint64> latencyNanos_{0};
    std::atomic<double> speed_{1.0};
    std::atomic<unsigned> flush_{0};

    // Output thread.
    unsigned flushSeen_ = 0;
    Clock now_;
    std::unique_ptr<TimeStretcher> stretcher_; // none below 8 kHz: such a tap plays at normal speed
    bool stretching_ = false;                  // the stretcher holds audio
    bool wasRunning_ = false;
    bool primed_ = false; // audio played since the last start or flush: silence now is a gap
    qint64 gap_ = 0;      // frames of the gap under way

    std::atomic<qint64> dropCount_{0};
    std::atomic<qint64> dropLongest_{0};
    std::atomic<qint64> dropLast_{0};

    // The published clock: written by the output thread, read under a sequence number.
    std::atomic<unsigned> seq_{0};
    std::atomic<unsigned> pubFlush_{0};
    std::atomic<qint64> pubStart_{0}, pubReleased_{0}, pubNanos_{0}, pubConsumed_{0};
    std::atomic<double> pubSpeed_{1.0};

    // Engine thread: the clock's floor since the last flush.
    mutable unsigned floorFlush_ = 0;
    mutable qint64 floor_ = 0;
};
