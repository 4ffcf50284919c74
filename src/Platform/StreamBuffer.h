#pragma once
// The size of a playback stream's buffer on the sound server, as underruns and clean running move it: it
// grows by half after each underrun, up to a bound, and after each stretch of clean playing it shrinks a
// step (by a third) back towards where it started, never below. So one bad minute costs a slower mix for
// a few minutes, not for the rest of the session. Times are uptime nanoseconds given by the caller (the
// stream's thread, or a test's clock); paused time is not clean time. One thread.
#include <QtGlobal>

class StreamBuffer {
public:
    // Clean playing after which the buffer shrinks a step.
    static constexpr qint64 kCleanNanos = 20'000'000'000;

    StreamBuffer(int startMs, int maxMs);

    int ms() const { return ms_; }
    int startMs() const { return start_; }

    // The server ran out of our audio at `now`: true when the buffer grew.
    bool underrun(qint64 now);
    // Audio was handed over at `now`: true when the buffer shrank.
    bool played(qint64 now);
    // The stream stopped at `now`; its clean time waits for the next played().
    void paused(qint64 now);

private:
    int start_ = 0;
    int max_ = 0;
    int ms_ = 0;
    qint64 clean_ = 0;    // clean playing before runSince_
    qint64 runSince_ = 0; // when the current run of playing began
    bool running_ = false;
};
