#pragma once
// The bridge between the engine thread (writes the mixed audio, stretched to the playback speed, into the
// ring; asks for flushes and speeds) and the output's render thread (copies the ring, nothing more), and
// the clock of which source frame the listener hears. render(): one output thread at a time. write(),
// pump(), presented(), flush(), setEnding() and setSpeedFactor(): the writing (engine) thread. The rest:
// any thread. No lock is shared between the two sides but the ring's own, held only for its copies:
// requests travel as atomics the output applies at its next pull, and the clock comes back through a
// sequence lock the output never waits on.
#include "Core/UnfairLock.h"
#include "Engine/FloatRing.h"
#include "Engine/TimeStretcher.h"

#include <QtGlobal>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

class OutputTap {
public:
    OutputTap(int rate, qint64 frames);
    OutputTap(const OutputTap &) = delete;
    OutputTap &operator=(const OutputTap &) = delete;

    // The engine's ring size for a rate: 600 ms, at least 4096 frames; 1.2 s when the mixer runs without
    // real-time priority (it keeps a deeper lead then).
    static qint64 ringFramesFor(int rate, bool realtime = true);
    // Audio already in the ring that a speed change leaves to play at the old speed: the writer re-renders
    // the rest at the new one, and has this long to do it before the output runs dry.
    static constexpr int kSpeedChangeKeepMs = 100;
    // Where the re-written audio joins the kept lead of a running output it fades in over what the old
    // speed would have played next, so the join does not click.
    static constexpr qint64 kSpliceFrames = 1024;

    int rate() const { return rate_; }
    FloatRing &ring() { return ring_; }

    // Fills `frames` interleaved stereo frames of `dst` with a copy of the ring. `nowNanos` is the output's
    // time stamp of this buffer in uptime nanoseconds; 0 or less means "now". Returns true when the output
    // was stopped and the buffer is pure silence. An underrun is zero-filled and does not advance the
    // clock. `filled` receives the frames of `dst` that carry audio.
    bool render(float *dst, qint64 frames, qint64 nowNanos = 0, qint64 *filled = nullptr);

    // Writer: appends `frames` mixed frames of the track (source frames) and stretches them into the ring
    // at the playback speed (copies them at exactly 1.0), as far as the ring has room; the rest waits as
    // backlog for pump(). Returns the frames taken, fewer only when the backlog would outgrow what the tap
    // keeps of the source (a tap below 8 kHz keeps none and blocks on the ring instead, at normal speed).
    qint64 write(const float *src, qint64 frames);
    // Source frames written but not yet in the ring.
    qint64 backlogFrames() const { return srcWritten_ - srcFed_; }
    // Stretches up to `sourceFrames` of the backlog into the ring, as far as it has room; once the end is
    // set and the backlog is empty, lets out what the stretcher still holds. Returns the frames added.
    qint64 pump(qint64 sourceFrames);

    // Source frames the listener has heard by `nowNanos`, never more than `limit`. Between two flushes it
    // never goes back, whatever the speed, latency or running flag did in between. `speed` receives the
    // speed the heard frame was written at.
    qint64 presented(qint64 nowNanos, qint64 limit, double *speed = nullptr) const;

    // The source frame the ring reaches `keepFrames` past what the output has taken (where what is
    // written ends, when it holds less). Writer.
    qint64 sourceAhead(qint64 keepFrames) const;
    // Writer: takes back what was written from source frame `from` on, so that it can be written anew,
    // leaving the output at least `keepFrames` to play meanwhile. Stretched audio can't be cut at a source
    // frame: the stretcher starts again kRestartPrerollMs of source before it, drops what that gives, and
    // what it gives from `from` on fades in over what the ring held there (kSpliceFrames). False, and
    // nothing changes, when it would leave less, the stretcher still holds `from`, or the audio there is
    // being joined to a speed change or an earlier rewind.
    bool rewindTo(qint64 from, qint64 keepFrames);
    // Source the stretcher runs through again before a rewound frame, so that its windows are full there.
    static constexpr int kRestartPrerollMs = 100;

    // Empties the ring and the stretcher and restarts the clock at once. The owner stops the output first,
    // so that no pull is under way.
    void flush();
    // Nothing more will be written until the next flush: once the backlog is in, pump() lets the
    // stretcher's tail out, and the run-out is no dropout.
    void setEnding();

    void setRunning(bool on);
    bool running() const;
    void setLatencyNanos(qint64 nanos);
    qint64 latencyNanos() const;
    // Writer. Speeds other than exactly 1.0 go through the stretcher, 1.0 is copied. A change takes effect
    // at once: the ring keeps kSpeedChangeKeepMs of what it holds (nothing while stopped) and the source
    // frames behind that are written again at the new speed, so the heard position runs on without a jump.
    void setSpeedFactor(double speed);
    // The speed asked for. Any thread.
    double speedFactor() const;
    // The speed the ring is written at: the one asked for, or 1.0 for a tap without a stretcher. Writer.
    double playSpeed() const { return writeSpeed_; }

    // Flushes so far, so that an output can tell its buffered audio is stale. Any thread.
    unsigned flushes() const { return flush_.load(std::memory_order_acquire); }

    // Source frames taken by render() since the last flush.
    qint64 consumed() const;

    // The largest of the output's recent pulls, in frames: a sound server asks for its audio in blocks, and
    // all of a block is taken at once. Any thread.
    qint64 largestPull() const { return largestPull_.load(std::memory_order_relaxed); }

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
    // What the last pull left: the clock's base, in ring frames.
    struct Clock {
        unsigned flush = 0; // the flush this belongs to
        qint64 lastStart = 0;
        qint64 lastNanos = 0;
        qint64 consumed = 0;
    };
    // From this ring frame on, source frames advance by `speed` per ring frame, up to `until` (what the
    // stretcher had let out when the last of these ring frames was written: its tail is padding).
    struct Anchor {
        qint64 out = 0;
        qint64 src = 0;
        double speed = 1.0;
        qint64 until = 0;
    };
    static constexpr int kAnchors = 64;

    void publish(); // output thread
    // Output thread: books `filled` frames of audio in a pull of `frames`.
    void account(qint64 filled, qint64 frames);
    Clock clock() const;

    // Writer side.
    static qint64 pullSource(void *self, float *dst, qint64 frames);
    // Source frames out of the stretcher so far: taken in less what it still holds.
    qint64 released() const;
    void addAnchor(qint64 out, qint64 src, double speed, qint64 until);
    // Forgets the anchors of ring frames from `out` on: they were taken back.
    void dropAnchorsFrom(qint64 out);
    // The source frame at ring frame `out` (since the last flush). Any thread.
    qint64 sourceAt(qint64 out, double *speed = nullptr) const;
    // The first ring frame that carries source frame `src` or later, and the source position there, by the
    // anchors; false when no ring frame carries it (yet).
    bool ringFrameOf(qint64 src, qint64 *out, double *at) const;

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
    bool wasRunning_ = false;
    bool primed_ = false; // audio played since the last start or flush: silence now is a gap
    qint64 gap_ = 0;      // frames of the gap under way

    static constexpr int kPullsKept = 16;
    std::array<qint64, kPullsKept> pulls_{}; // output thread: the latest pulls' sizes, circular
    int pullAt_ = 0;
    std::atomic<qint64> largestPull_{0};

    std::atomic<qint64> dropCount_{0};
    std::atomic<qint64> dropLongest_{0};
    std::atomic<qint64> dropLast_{0};

    // The published clock: written by the output thread, read under a sequence number.
    std::atomic<unsigned> seq_{0};
    std::atomic<unsigned> pubFlush_{0};
    std::atomic<qint64> pubStart_{0}, pubNanos_{0}, pubConsumed_{0};

    // Writer (engine thread). No stretcher below 8 kHz: such a tap plays at normal speed. It is made at the
    // first speed other than 1.0: making one takes milliseconds, which a track's start would wait for.
    const bool stretchable_;
    std::unique_ptr<TimeStretcher> stretcher_;
    // The source since the last flush is kept as far back as the ring's frames can reach at the fastest
    // speed, so that a speed change can write them again.
    std::vector<float> source_; // the kept source, circular, interleaved
    qint64 sourceFrames_ = 0;   // its capacity
    qint64 srcWritten_ = 0;     // source frames written since the last flush
    qint64 srcFed_ = 0;         // of which passed on to the stretcher or the ring
    qint64 feedBudget_ = 0;     // during one pump: source frames it may still take
    qint64 outWritten_ = 0;     // ring frames written since the last flush
    double writeSpeed_ = 1.0;
    bool stretching_ = false; // the stretcher has taken audio since its last reset
    bool endingSet_ = false;
    std::vector<float> piece_;     // one stretched piece on its way to the ring
    std::vector<float> spliceOld_; // what the ring held after the kept lead at a speed change or a rewind
    qint64 spliceLen_ = 0, spliceDone_ = 0;
    qint64 discard_ = 0; // stretched frames of a rewind's pre-roll still to drop

    // Writer writes, any thread reads: which source frame each ring frame carries.
    mutable UnfairLock anchorLock_;
    std::array<Anchor, kAnchors> anchors_{};
    int anchorCount_ = 0;

    // Engine thread: the clock's floor since the last flush, in source frames and in ring frames.
    mutable unsigned floorFlush_ = 0;
    mutable qint64 floor_ = 0;
    mutable qint64 floorOut_ = 0;
};
