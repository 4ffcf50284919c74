#pragma once
// The real-time stem mixer and player. Commands, shared values, the snapshot and the meters: any thread.
// Everything private below "engine thread" belongs to the mixer thread "stem-engine".
#include "Core/UnfairLock.h"
#include "Dsp/EqParams.h"
#include "Engine/AudioOutput.h"
#include "Engine/Equalizer.h"
#include "Engine/Limiter.h"
#include "Engine/MeterHistory.h"
#include "Engine/MixMarks.h"
#include "Engine/SpscQueue.h"
#include "Engine/StallAllowance.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class OutputTap;
class QSocketNotifier;
class StemEngineListener;
class TrackSession;

class StemEngine : public QObject {
    Q_OBJECT
public:
    // The published play position.
    struct Snapshot {
        qint64 token = -1;
        qint64 frame = 0; // track frame presented at `nanos`
        int rate = 44100;
        qint64 nanos = 0; // monotonic uptime
        bool running = false;
        double speed = 1.0;
        // Milliseconds into the track at uptime `nowNanos`.
        qint64 positionMs(qint64 nowNanos) const;
    };
    // What the output presents from `writtenStart` (frames written since the last output reset) on.
    struct Segment {
        qint64 writtenStart = 0;
        qint64 token = -1;
        qint64 frameStart = 0;
    };

    // Thresholds of the mixing loop, in frames and milliseconds.
    static constexpr qint64 kStartFrames = 4096;
    static constexpr qint64 kResumeFrames = 1024;
    static constexpr int kChunkFrames = 1024;
    static constexpr int kRingTargetActiveMs = 120;
    static constexpr int kRingTargetIdleMs = 600;
    // Without real-time priority the mixer may wait a whole scheduling slice of a loaded machine before
    // it runs (tens of milliseconds, past 100 ms with twice as many busy threads as cores, now and then
    // past 300 ms). It keeps a deeper target and tops it up once a quarter of it has played, so that
    // three quarters stay above such a wait without a longer lead for the mixer's changes to be heard.
    static constexpr int kRingTargetUnscheduledMs = 400;
    // A change of the mix, the master gain or the equaliser is heard within this much of what the output holds: the
    // rest of what the mixer wrote ahead is taken back and mixed again with it, at most once per
    // kRemixEveryMs (a fader drag sends changes every frame of the screen).
    static constexpr int kRemixKeepMs = 50;
    // What a change leaves the output: kRemixKeepMs, or more than the output takes in one pull (a server
    // that asks for 70 ms at a time would otherwise find the ring empty while the change is mixed again).
    static qint64 remixKeepFrames(int rate, qint64 largestPull);
    static constexpr int kRemixEveryMs = 25;
    static constexpr int kRemixRetryMs = 5, kRemixRetries = 8;
    static constexpr qint64 kStallNanos = 60'000'000;
    static constexpr qint64 kStartLookNanos = 100'000'000; // a start's quick looks for its stems, then as a stall
    static constexpr float kCeiling = 0.985f;
    static constexpr int kOutputRetryMs = 100; // between tries of an output the platform refuses

    // What one step of the mixing loop knows.
    struct StepContext {
        bool session = false; // a track is loaded
        bool wantPlay = false;
        bool failed = false;   // a stem of it failed
        bool draining = false; // the last track is playing out
        bool ready = false;    // every stem holds the start threshold (or has ended)
        bool finished = false; // every stem has ended and been mixed
        bool buffering = false;
        qint64 written = 0;         // frames written since the output was reset
        bool outputRunning = false; // what the ring holds is being played
        qint64 waitingSince = 0;    // uptime the wait for audio began; 0 while not waiting
        qint64 now = 0;
        qint64 queued = 0; // frames in the output ring
        qint64 target = 0; // frames the ring is kept filled to
        int rate = 0;
        double speed = 1.0;
        bool realtime = true; // the mixer thread runs with real-time priority
    };
    // What the step does: rest (nothing to play), report the failure, drain the end, wait for the ring to
    // empty, mix a chunk (or fade, or end the track), or wait for audio (and maybe buffer).
    enum class StepKind { rest, fail, drain, wait, mix, stall };
    struct StepPlan {
        StepKind kind = StepKind::rest;
        int sleepMs = 0;     // how long to sleep after it
        bool buffer = false; // stall: the wait turns into buffering now
        bool operator==(const StepPlan &) const = default;
    };
    static StepPlan planStep(const StepContext &c);

    // The decisions of one step, as pure functions.
    // Frames every stem must hold before output (re)starts.
    static qint64 startThreshold(qint64 written, bool buffering);
    // Whether waiting for audio since `waitingSince` turns into buffering at `now`.
    static bool stallBuffers(bool buffering, qint64 written, qint64 waitingSince, qint64 now);
    // Frames the output ring is kept filled to. `realtime`: the mixer thread runs with real-time priority.
    // `stallNanos`: the longest stall seen lately; the mixer refills from half the target, so the target is
    // at least three times that and a chunk: half as much again as the stall is left when it tops up.
    static qint64 ringTargetFrames(qint64 capacityFrames, int rate, bool uiActive, bool realtime = true,
                                   qint64 stallNanos = 0);
    // Frames to mix into a stopped output's ring before it starts: a stream's first pull takes a whole
    // period, and a ring holding only the first chunk would answer most of it with silence.
    static qint64 primeFrames(qint64 target);
    // How long to sleep until the ring has drained to half its target (without real-time priority: to
    // three quarters of it), at least 5 ms.
    static int drainSleepMs(qint64 queued, qint64 target, int rate, double speed, bool realtime = true);
    // The frame a seek to `ms` lands on: clamped to the track, 0 for negative times.
    static qint64 seekFrame(qint64 ms, int rate, qint64 durationFrames);
    // When a drain ends anyway: the play time of `written` frames plus one second after `now`, saturated
    // at the largest uptime rather than overflowing.
    static qint64 drainDeadline(qint64 now, qint64 written, int rate);
    // Speed as the engine keeps it: 0.5 ... 2.0.
    static double clampSpeed(double speed);

    // Lives on the creating (GUI) thread: listener calls are delivered there from a preallocated queue,
    // and so are the mixer's leftovers (finished commands, released sessions) destroyed there. `output`
    // defaults to the system's output. The mixer thread starts at once.
    explicit StemEngine(std::weak_ptr<StemEngineListener> listener, std::unique_ptr<AudioOutput> output = {},
                        QObject *parent = nullptr);
    // Shuts down and waits for the mixer thread.
    ~StemEngine() override;

    // Commands: queued to the mixer thread, run in order between steps.
    void load(std::shared_ptr<TrackSession> session, bool play);
    void queueNext(std::shared_ptr<TrackSession> session, int fadeMs);
    void setNextFade(int ms);
    void setPlaying(bool on);
    void setSpeed(double speed);
    void seekTo(qint64 ms);
    void stop();
    // Lets go of the output stream so the device is free; the next load opens it again.
    void closeOutput();

    // Ends the mixer thread after it has run the commands still queued and released every session.
    // Later commands are dropped (their sessions released). Returns at once; the destructor waits.
    void shutdown();
    // Waits for the mixer thread to end after shutdown(); true when it has.
    bool waitForShutdown(int ms);

    // Values the mixer copies once per chunk.
    std::optional<EqParams> eqParams() const;
    void setEqParams(std::optional<EqParams> params);
    float masterGain() const;
    void setMasterGain(float gain);
    QHash<QString, float> mix() const;
    int mixVersion() const;
    // Replaces the whole map and bumps the version in one step.
    void setMix(QHash<QString, float> gains);

    Snapshot snapshot() const;
    bool playing() const;
    bool buffering() const;
    qint64 positionMs() const;
    // Per-stem levels of the frame being heard (up to 8); false when nothing is heard. `nowNanos` is the
    // uptime to read at (0: now); tests that pull the output by hand read at the published position.
    bool levelsNow(std::vector<float> &out, qint64 nowNanos = 0) const;

    // The output the engine drives (tests drive a manual one).
    AudioOutput &output() { return *output_; }
    // Ends the mixer's current sleep early: an offline renderer pulls faster than real time.
    void wake();
    // CPU time the mixer thread has used, in nanoseconds (benchmarks).
    qint64 mixerCpuNanos() const;

    // Gaps the output played for want of mixed audio since the engine started, and the longest of them.
    struct Dropouts {
        qint64 count = 0;
        qint64 longestMs = 0;
    };
    Dropouts dropouts() const;
    // Whether the mixer thread and the output's thread both run with real-time priority (false until the
    // mixer thread has asked). Any thread.
    bool realtime() const;
    // What the sound server's buffer holds for the output now (0 without a server). Any thread.
    int outputBufferMs() const { return output_->bufferMs(); }
    // Times the mixer took back what it had written ahead and mixed it again after a change. Any thread.
    qint64 remixes() const { return remixes_.load(std::memory_order_relaxed); }
    // How far ahead of the output the mixer keeps the ring now, in milliseconds (0 before the first
    // output). Any thread.
    qint64 leadMs() const;

signals:
    // The dropout count rose (also logged), or the sound server's buffer changed size. Creating thread.
    void dropoutsChanged();

private:
    using Command = std::function<void()>;
    // Mixer -> creating thread: listener events, and values to destroy off the mixer thread.
    struct Event {
        enum Kind { none, state, transition, ended, error, dispose, dropout } kind = none;
        qint64 token = -1;
        qint64 endedMs = -1; // a transition's or an end's: where the track before it stopped
        QString message;
        std::shared_ptr<TrackSession> session;
        Command command;
    };
    static constexpr std::size_t kEventSlots = 1024;

    void post(Command c);
    // Creating thread.
    void deliverEvents();

    // Engine thread.
    void loop();
    void step();
    void stepWith(TrackSession *current);
    void mixStep(TrackSession &s);
    void idle(int ms);
    void setFlags(bool playing, bool buffering);
    void publish();
    // The source frame heard now (and the uptime); `speed` receives the speed it was written at.
    std::pair<qint64, qint64> presented(double *speed = nullptr) const;
    // Stops and empties the output: nothing written, nothing queued to be heard, no drain.
    void clearOutput();
    void resetOutput(TrackSession &s);
    void dropAll();
    void stopTap();
    void ensureOutput(int rate);
    void startOutput();
    // startOutput, false (logged once) while the platform refuses.
    bool outputStarted();
    void restartOutput();
    void doSeek(qint64 ms);
    void reportFailure(TrackSession &s);
    // Takes the output's new dropouts into the engine's counts.
    void noteDropouts();
    // Whether this step fills the stopped output's ring before it starts.
    bool primes(TrackSession &s, const StepContext &c);

    // Takes back what was mixed ahead of the output after a change of the mix or the master gain, to be
    // mixed again with it. Returns how long until it may do so (0: done, or nothing to do).
    int remixAhead(TrackSession &s);
    // The mark of a chunk about to be mixed.
    void markChunk(const TrackSession &s);

    int available(TrackSession &s);
    int mixChunk(TrackSession &s);
    qint64 framesBeforeFade(const TrackSession &s) const;
    void mix(TrackSession &s, int n, const float *env);
    void processChain(int n, int rate);

    // Hand-over between tracks.
    static bool sameRate(const TrackSession &a, const TrackSession &b);
    void startFade(TrackSession &s);
    int mixFade(TrackSession &s);
    int endFade(TrackSession &s);
    void endOfTrack(TrackSession &s);
    void drain(TrackSession &s);

    // Engine thread: hands an event over (or, with the queue full, drops it here).
    void send(Event &e);
    // Engine thread: lets go of a session off this thread.
    void retire(std::shared_ptr<TrackSession> &session);
    void postState();
    void postTransition(qint64 token, qint64 endedMs);
    void postEnded(qint64 token, qint64 endedMs);
    void postError(qint64 token, const QString &message);

    std::weak_ptr<StemEngineListener> listener_;
    SpscQueue<Event> events_{kEventSlots};
    int eventFd_ = -1;
    QSocketNotifier *eventNotifier_ = nullptr;

    // Command queue and shutdown: guarded by cmdLock_.
    std::mutex cmdLock_;
    std::condition_variable cmdCond_;
    std::deque<Command> commands_;
    bool released_ = false;
    bool closed_ = false; // the thread has run its last command
    bool woken_ = false;

    // Engine thread.
    std::shared_ptr<TrackSession> session_, next_, xf_;
    int nextFadeMs_ = 0;
    qint64 xfLen_ = 0, xfDone_ = 0;
    std::vector<float> env_;
    bool wantPlay_ = false;
    std::unique_ptr<AudioOutput> output_;
    std::shared_ptr<OutputTap> tap_;
    double speed_ = 1.0;
    int trackRate_ = 0;
    qint64 written_ = 0;
    std::vector<Segment> segments_;
    qint64 drainUntil_ = -1, drainDeadline_ = 0, drainToken_ = -1;
    qint64 waitingSince_ = 0;
    qint64 errorReported_ = -1;
    bool outputFailing_ = false;
    Equalizer eq_;
    Limiter limiter_{kCeiling};
    float masterCur_ = 1.f;
    std::vector<float> out_, tmp_;
    MeterHistory meters_;
    MixMarks marks_;
    bool remixPending_ = false;
    // The mix, master and equaliser the last look for a change saw.
    struct MixSeen {
        int mix = -2;
        float master = std::numeric_limits<float>::quiet_NaN();
        int eq = -2;
    } remixSeen_;
    qint64 nextRemixAt_ = 0; // uptime
    int remixRetries_ = 0;   // refused in a row
    std::vector<float> meterSums_;
    std::optional<EqParams> eqCopy_; // the mixer's copy of the parameters, refreshed on a new version
    int eqSeen_ = -1;
    qint64 tapDropsSeen_ = 0;   // of tap_'s count
    qint64 serverGapsSeen_ = 0; // of the output's underruns
    int bufferSeen_ = 0;        // the output's buffer size when last told
    StallAllowance stalls_;
    qint64 leadAtWrite_ = std::numeric_limits<qint64>::max(); // ring frames after the last write or rewind
    qint64 targetFrames_ = 0;                                 // the ring's target at the last step
    std::atomic<qint64> leadMs_{0};
    std::atomic<qint64> remixes_{0};
    std::atomic<bool> realtime_{false};
    std::atomic<qint64> dropCount_{0}, dropLongestMs_{0};
    // Creating thread: what the log said of dropouts so far, and when.
    static constexpr qint64 kDropLogEveryNanos = 10'000'000'000;
    qint64 dropsLogged_ = 0;
    qint64 dropLoggedAt_ = 0;

    // Shared state: guarded by shared_, held only for copies.
    mutable UnfairLock shared_;
    std::optional<EqParams> eqParams_;
    int eqVersion_ = 0;
    float masterGain_ = 1.f;
    QHash<QString, float> mix_;
    int mixVersion_ = 0;
    Snapshot snapshot_;
    bool playing_ = false;
    bool buffering_ = false;

    std::thread thread_;
};
