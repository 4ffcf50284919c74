#pragma once
// The bridge between the engine thread (writes the ring, sets the flags) and the audio output's render
// thread (pulls the ring), and the clock of which frame the listener hears. Any thread; render() is
// called by one output thread at a time.
#include "Core/UnfairLock.h"
#include "Engine/FloatRing.h"
#include "Engine/TimeStretcher.h"

#include <QtGlobal>
#include <memory>

class OutputTap {
public:
    OutputTap(int rate, qint64 frames);
    OutputTap(const OutputTap &) = delete;
    OutputTap &operator=(const OutputTap &) = delete;

    // The engine's ring size for a rate: 600 ms, at least 4096 frames.
    static qint64 ringFramesFor(int rate);

    int rate() const { return rate_; }
    FloatRing &ring() { return ring_; }

    // Fills `frames` interleaved stereo frames of `dst`. `nowNanos` is the output's time stamp of this
    // buffer in uptime nanoseconds; 0 or less means "now". Returns true when the output was stopped and
    // the buffer is pure silence. An underrun is zero-filled and does not advance the clock. `filled`
    // receives the frames of `dst` that carry audio. At any speed but exactly 1.0 the ring's frames pass
    // through the time stretcher, which takes speed x frames from the ring; at 1.0 they are copied as is.
    bool render(float *dst, qint64 frames, qint64 nowNanos = 0, qint64 *filled = nullptr);

    // Ring frames the listener has heard by `nowNanos`, never more than `limit`.
    qint64 presented(qint64 nowNanos, qint64 limit) const;

    // Empties the ring and the stretcher and restarts the clock.
    void flush();
    // Nothing more will be written until the next flush: once the ring runs dry, the stretcher lets out
    // the end it still holds.
    void setEnding();

    void setRunning(bool on);
    bool running() const;
    void setLatencyNanos(qint64 nanos);
    qint64 latencyNanos() const;
    // Speeds other than exactly 1.0 switch the stretcher in; 1.0 switches it out (and empties it).
    void setSpeedFactor(double speed);
    double speedFactor() const;

    // Frames taken by render() since the last flush.
    qint64 consumed() const;

private:
    static qint64 pullRing(void *self, float *dst, qint64 frames);

    FloatRing ring_;
    const int rate_;
    mutable UnfairLock lock_; // taken before the ring's lock, never after
    qint64 consumed_ = 0;
    qint64 lastStart_ = 0;
    qint64 released_ = 0; // consumed_ less what the stretcher still holds: the most that can be heard
    qint64 lastNanos_ = 0;
    bool running_ = false;
    qint64 latencyNanos_ = 0;
    double speedFactor_ = 1.0;
    std::unique_ptr<TimeStretcher> stretcher_; // none below 8 kHz: such a tap plays at normal speed
    bool stretching_ = false; // the stretcher holds audio
    bool ending_ = false;
};
