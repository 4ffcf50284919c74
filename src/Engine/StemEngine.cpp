#include "Engine/StemEngine.h"

#include "Core/AppActivity.h"
#include "Core/AppError.h"
#include "Core/Log.h"
#include "Core/Uptime.h"
#include "Engine/AudioThread.h"
#include "Engine/Crossfade.h"
#include "Engine/DecodeError.h"
#include "Engine/FrameMath.h"
#include "Engine/MixKernels.h"
#include "Engine/OutputTap.h"
#include "Engine/StemEngineListener.h"
#include "Engine/StemSource.h"
#include "Engine/TrackSession.h"

#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

using FrameMath::kNanos;

namespace {
// Away from normal speed mixing the lead again also stretches it again, the most of the mixer's cost: a fader
// drag has it done at most this often, a third of a core at 1.25x rather than two thirds.
constexpr int kRemixEveryStretchedMs = 50;
// A stall this long says the machine is too busy for that without real-time priority.
constexpr qint64 kStarvedNanos = 100'000'000;
} // namespace

// ---- Snapshot

qint64 StemEngine::Snapshot::positionMs(qint64 nowNanos) const {
    if (rate <= 0)
        return 0;
    __int128 f = frame;
    if (running)
        f += FrameMath::framesIn(__int128(nowNanos) - nanos, rate, speed);
    return FrameMath::saturate(f * 1000 / rate);
}

// ---- Decisions

StemEngine::StepPlan StemEngine::planStep(const StepContext &c) {
    if (!c.session || !c.wantPlay)
        return {StepKind::rest, 2000, false};
    if (c.failed)
        return {StepKind::fail, 50, false};
    if (c.draining)
        return {StepKind::drain, 0, false};
    if (c.ready || c.finished) {
        if (c.target < c.queued + kChunkFrames)
            return {StepKind::wait, drainSleepMs(c.queued, c.target, c.rate, c.speed, c.realtime), false};
        return {StepKind::mix, 0, false};
    }
    // Not enough audio: keep playing what the output holds for up to 60 ms, then buffer. While the output has
    // not started (a start, or the priming after its first chunk) the sound waits on the next look: these
    // looks come every millisecond.
    const qint64 since = c.waitingSince == 0 ? c.now : c.waitingSince;
    const int look = !c.outputRunning && c.now - since < kStartLookNanos ? 1 : 5;
    return {StepKind::stall, look, stallBuffers(c.buffering, c.written, since, c.now)};
}

qint64 StemEngine::startThreshold(qint64 written, bool buffering) {
    return (written == 0 || buffering) ? kStartFrames : kResumeFrames;
}

bool StemEngine::stallBuffers(bool buffering, qint64 written, qint64 waitingSince, qint64 now) {
    return !buffering && (written == 0 || now - waitingSince > kStallNanos);
}

qint64 StemEngine::ringTargetFrames(qint64 capacityFrames, int rate, bool uiActive, bool realtime, qint64 stallNanos) {
    int ms = uiActive ? kRingTargetActiveMs : kRingTargetIdleMs;
    if (!realtime)
        ms = std::max(ms, kRingTargetUnscheduledMs);
    const qint64 stall = FrameMath::mulDiv(std::max<qint64>(0, stallNanos), std::max(rate, 0), kNanos);
    return std::min(capacityFrames, std::max(qint64(rate) * ms / 1000, 3 * stall + kChunkFrames));
}

qint64 StemEngine::remixKeepFrames(int rate, qint64 largestPull) {
    const qint64 r = std::max(rate, 0);
    return std::max(r * kRemixKeepMs / 1000, std::max<qint64>(0, largestPull) + r * 5 / 1000);
}

qint64 StemEngine::primeFrames(qint64 target) { return std::min(target, kStartFrames) - kChunkFrames; }

int StemEngine::drainSleepMs(qint64 queued, qint64 target, int rate, double speed, bool realtime) {
    const qint64 refill = realtime ? target / 2 : target * 3 / 4;
    const double ms = double(queued - refill) * 1000.0 / double(std::max(1, rate)) / speed;
    if (!(ms > 5.0))
        return 5;
    return int(std::min(ms, 60'000.0));
}

qint64 StemEngine::seekFrame(qint64 ms, int rate, qint64 durationFrames) {
    const qint64 frames = std::max<qint64>(0, FrameMath::mulDiv(ms, rate, 1000));
    return durationFrames < 2 ? 0 : std::min(frames, durationFrames - 1);
}

qint64 StemEngine::drainDeadline(qint64 now, qint64 written, int rate) {
    return FrameMath::saturate(__int128(now) + FrameMath::mulDiv(written, kNanos, std::max(1, rate)) + kNanos);
}

double StemEngine::clampSpeed(double speed) { return std::isfinite(speed) ? std::clamp(speed, 0.5, 2.0) : 1.0; }

// ---- Construction and commands (any thread)

StemEngine::StemEngine(std::weak_ptr<StemEngineListener> listener, std::unique_ptr<AudioOutput> output, QObject *parent)
    : QObject(parent), listener_(std::move(listener)), output_(output ? std::move(output) : AudioOutput::makeDefault()),
      out_(2 * kChunkFrames, 0.f), tmp_(2 * kChunkFrames, 0.f),
      meterSums_(MixKernels::kMeterSlots * MixKernels::meterBlocks(kChunkFrames), 0.f) {
    segments_.reserve(8);
    env_.reserve(kChunkFrames);
    eventFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (eventFd_ >= 0) {
        eventNotifier_ = new QSocketNotifier(qintptr(eventFd_), QSocketNotifier::Read, this);
        connect(eventNotifier_, &QSocketNotifier::activated, this, [this] { deliverEvents(); });
    }
    // Output thread -> engine thread: a rebuilt output is restarted by a command.
    output_->setOnReset([this] { post([this] { restartOutput(); }); });
    thread_ = std::thread([this] { loop(); });
}

StemEngine::~StemEngine() {
    shutdown();
    if (thread_.joinable())
        thread_.join();
    output_->setOnReset({});
    // What the mixer left is destroyed here; the listener hears no more.
    Event e;
    while (events_.pop(e))
        e = Event{};
    delete eventNotifier_;
    if (eventFd_ >= 0)
        ::close(eventFd_);
}

void StemEngine::post(Command c) {
    std::unique_lock l(cmdLock_);
    if (closed_) {
        l.unlock();
        c = nullptr; // drops its sessions here, which releases their decoders
        return;
    }
    commands_.push_back(std::move(c));
    cmdCond_.notify_all();
}

void StemEngine::shutdown() {
    std::lock_guard l(cmdLock_);
    released_ = true;
    cmdCond_.notify_all();
}

void StemEngine::load(std::shared_ptr<TrackSession> session, bool play) {
    post([this, session = std::move(session), play]() mutable {
        dropAll();
        session_ = std::move(session);
        wantPlay_ = play;
        if (session_)
            resetOutput(*session_);
        setFlags(false, play && session_);
        publish();
    });
}

void StemEngine::queueNext(std::shared_ptr<TrackSession> session, int fadeMs) {
    post([this, session = std::move(session), fadeMs]() mutable {
        if (next_ != session)
            retire(next_);
        next_ = std::move(session);
        nextFadeMs_ = (!next_ || fadeMs < 0) ? 0 : fadeMs;
    });
}

void StemEngine::setNextFade(int ms) {
    post([this, ms] {
        if (next_)
            nextFadeMs_ = std::max(0, ms);
    });
}

void StemEngine::setPlaying(bool on) {
    post([this, on] {
        wantPlay_ = on;
        if (!on) {
            stopTap();
            if (output_->isRunning())
                output_->pause();
        }
        publish();
    });
}

void StemEngine::setSpeed(double speed) {
    post([this, speed] {
        speed_ = clampSpeed(speed);
        if (tap_)
            tap_->setSpeedFactor(speed_);
        publish();
    });
}

void StemEngine::seekTo(qint64 ms) {
    post([this, ms] { doSeek(ms); });
}

void StemEngine::stop() {
    post([this] {
        dropAll();
        wantPlay_ = false;
        publish();
    });
}

void StemEngine::closeOutput() {
    post([this] {
        stopTap();
        output_->pause();
        output_->attach(nullptr);
        noteDropouts();
        tapDropsSeen_ = 0;
        tap_.reset();
        trackRate_ = 0;
    });
}

// ---- Shared values (any thread)

std::optional<EqParams> StemEngine::eqParams() const {
    UnfairGuard g(shared_);
    return eqParams_;
}

void StemEngine::setEqParams(std::optional<EqParams> params) {
    {
        UnfairGuard g(shared_);
        eqParams_.swap(params);
        ++eqVersion_;
    }
    // The old value is destroyed after the lock is let go (params now holds it).
    wake(); // to mix again what it wrote ahead
}

float StemEngine::masterGain() const {
    UnfairGuard g(shared_);
    return masterGain_;
}

void StemEngine::setMasterGain(float gain) {
    if (!std::isfinite(gain))
        return; // a non-finite gain would silence the limiter for good
    {
        UnfairGuard g(shared_);
        masterGain_ = gain;
    }
    wake(); // to mix again what it wrote ahead
}

QHash<QString, float> StemEngine::mix() const {
    UnfairGuard g(shared_);
    return mix_;
}

int StemEngine::mixVersion() const {
    UnfairGuard g(shared_);
    return mixVersion_;
}

void StemEngine::setMix(QHash<QString, float> gains) {
    for (auto it = gains.begin(); it != gains.end();)
        it = std::isfinite(it.value()) ? std::next(it) : gains.erase(it); // such a stem plays at 1.0
    {
        UnfairGuard g(shared_);
        mix_.swap(gains);
        ++mixVersion_;
    }
    wake(); // to mix again what it wrote ahead
}

StemEngine::Snapshot StemEngine::snapshot() const {
    UnfairGuard g(shared_);
    return snapshot_;
}

bool StemEngine::playing() const {
    UnfairGuard g(shared_);
    return playing_;
}

bool StemEngine::buffering() const {
    UnfairGuard g(shared_);
    return buffering_;
}

qint64 StemEngine::positionMs() const { return snapshot().positionMs(uptimeNanos()); }

bool StemEngine::levelsNow(std::vector<float> &out, qint64 nowNanos) const {
    const Snapshot s = snapshot();
    if (!s.running || s.rate < 1 || out.empty())
        return false;
    const qint64 now = nowNanos ? nowNanos : uptimeNanos();
    const qint64 frame = s.frame + FrameMath::mulDiv(now - s.nanos, s.rate, kNanos);
    return meters_.read(s.token, frame, out.data(), int(std::min<size_t>(out.size(), 8)));
}

// ---- Listener events: engine thread -> creating thread, through the preallocated queue

void StemEngine::send(Event &e) {
    if (!events_.push(e)) {
        e = Event{}; // nobody drains the queue (no event loop): what it held dies here
        return;
    }
    const quint64 one = 1;
    if (eventFd_ >= 0)
        (void)::write(eventFd_, &one, sizeof one);
}

void StemEngine::retire(std::shared_ptr<TrackSession> &session) {
    if (!session)
        return;
    session->releaseSources();
    Event e;
    e.kind = Event::dispose;
    e.session = std::move(session);
    send(e);
    session.reset();
}

void StemEngine::deliverEvents() {
    quint64 count;
    (void)::read(eventFd_, &count, sizeof count);
    const QPointer<StemEngine> alive(this); // a listener may destroy the engine from its call
    Event e;
    while (alive && events_.pop(e)) {
        const Event ev = std::move(e);
        e = Event{};
        if (ev.kind == Event::dispose || ev.kind == Event::none)
            continue;
        if (ev.kind == Event::dropout) {
            const Dropouts d = dropouts();
            // A struggling machine may drop out many times a second: one line per while says how it goes.
            const qint64 now = uptimeNanos();
            if (d.count > dropsLogged_ && (dropLoggedAt_ == 0 || now - dropLoggedAt_ >= kDropLogEveryNanos)) {
                Log::e(QStringLiteral("audio"),
                       QStringLiteral("The sound dropped out %1 times (%2 so far, longest gap %3 ms)")
                           .arg(d.count - dropsLogged_)
                           .arg(d.count)
                           .arg(d.longestMs));
                dropsLogged_ = d.count;
                dropLoggedAt_ = now;
            }
            emit dropoutsChanged();
            continue;
        }
        const auto l = listener_.lock();
        if (!l)
            continue;
        switch (ev.kind) {
        case Event::state:
            l->onEngineState();
            break;
        case Event::transition:
            l->onTransition(ev.token, ev.endedMs);
            break;
        case Event::ended:
            l->onEnded(ev.token, ev.endedMs);
            break;
        case Event::error:
            l->onError(ev.token, ev.message);
            break;
        default:
            break;
        }
    }
}

void StemEngine::postState() {
    Event e;
    e.kind = Event::state;
    send(e);
}

void StemEngine::postTransition(qint64 token, qint64 endedMs) {
    Event e;
    e.kind = Event::transition;
    e.token = token;
    e.endedMs = endedMs;
    send(e);
}

void StemEngine::postEnded(qint64 token, qint64 endedMs) {
    Event e;
    e.kind = Event::ended;
    e.token = token;
    e.endedMs = endedMs;
    send(e);
}

void StemEngine::postError(qint64 token, const QString &message) {
    Event e;
    e.kind = Event::error;
    e.token = token;
    e.message = message;
    send(e);
}

// ---- Engine thread

void StemEngine::loop() {
    AudioThread::begin(QStringLiteral("stem-engine"));
    realtime_ = AudioThread::requestRealtime();
    auto runCommands = [this](bool close) {
        std::unique_lock l(cmdLock_);
        while (!commands_.empty()) {
            Command c = std::move(commands_.front());
            commands_.pop_front();
            l.unlock();
            c();
            // What the closure still holds is destroyed off this thread.
            Event e;
            e.kind = Event::dispose;
            e.command = std::move(c);
            send(e);
            l.lock();
        }
        if (close)
            closed_ = true;
    };
    for (;;) {
        {
            std::lock_guard l(cmdLock_);
            if (released_)
                break;
        }
        runCommands(false);
        try {
            step();
        } catch (const AppError &e) {
            const qint64 token = session_ ? session_->token : -1;
            dropAll();
            wantPlay_ = false;
            publish();
            postError(token, e.message());
        } catch (const std::exception &e) {
            const qint64 token = session_ ? session_->token : -1;
            dropAll();
            wantPlay_ = false;
            publish();
            postError(token, QString::fromUtf8(e.what()));
        }
    }
    // Commands still queued carry sessions: run them so each one is dropped below, not left behind.
    runCommands(true);
    dropAll();
    output_->pause();
    output_->attach(nullptr);
    noteDropouts();
    tap_.reset();
    setFlags(false, false);
    publish();
}

void StemEngine::idle(int ms) {
    std::unique_lock l(cmdLock_);
    if (!commands_.empty() || released_ || woken_) {
        woken_ = false;
        return;
    }
    const qint64 from = uptimeNanos();
    const bool called = cmdCond_.wait_for(l, std::chrono::milliseconds(ms),
                                          [this] { return !commands_.empty() || released_ || woken_; });
    woken_ = false;
    l.unlock();
    if (!called && output_->clocked()) {
        // Woken late: the machine kept this thread off its processor past the planned wake.
        const qint64 now = uptimeNanos();
        stalls_.note(now - from - qint64(ms) * 1'000'000, now);
    }
}

void StemEngine::wake() {
    std::lock_guard l(cmdLock_);
    woken_ = true;
    cmdCond_.notify_all();
}

qint64 StemEngine::mixerCpuNanos() const {
    clockid_t id;
    if (!thread_.joinable() || pthread_getcpuclockid(const_cast<std::thread &>(thread_).native_handle(), &id) != 0)
        return 0;
    timespec ts{};
    if (clock_gettime(id, &ts) != 0)
        return 0;
    return qint64(ts.tv_sec) * kNanos + ts.tv_nsec;
}

void StemEngine::step() {
    // Hand-over may replace session_ while this step runs: keep this one alive, and let it go off this
    // thread if it was replaced.
    std::shared_ptr<TrackSession> keep = session_;
    noteDropouts();
    stepWith(keep.get());
    if (keep && keep != session_ && keep != next_ && keep != xf_)
        retire(keep);
}

void StemEngine::stepWith(TrackSession *current) {
    StepContext c;
    c.session = current != nullptr;
    c.wantPlay = wantPlay_;
    c.now = uptimeNanos();
    c.written = written_;
    c.outputRunning = tap_ && tap_->running();
    c.waitingSince = waitingSince_;
    c.draining = drainUntil_ >= 0;
    c.speed = speed_;
    {
        UnfairGuard g(shared_);
        c.buffering = buffering_;
    }
    int remixDueMs = 0;
    if (current && wantPlay_) {
        TrackSession &s = *current;
        remixDueMs = remixAhead(s);
        c.failed = s.anyFailed();
        c.ready = s.ready(startThreshold(written_, c.buffering));
        c.finished = s.finished();
        c.rate = s.sampleRate();
        const bool sameTap = tap_ && c.rate == trackRate_;
        const qint64 queued = sameTap ? tap_->ring().queuedFrames() : 0;
        const bool rt = realtime_;
        c.realtime = rt;
        const qint64 capacity = sameTap ? tap_->ring().capacityFrames() : OutputTap::ringFramesFor(c.rate, rt);
        const qint64 target = ringTargetFrames(capacity, c.rate, AppActivity::isActive(), rt,
                                               output_->clocked() ? stalls_.nanos(c.now) : 0);
        if (target != targetFrames_) {
            targetFrames_ = target;
            leadMs_.store(c.rate > 0 ? target * 1000 / c.rate : 0, std::memory_order_relaxed);
        }
        // The ring holds audio already stretched: in source frames it covers speed times its frames, which
        // is what a chunk and the sleep until the refill are counted in.
        const double play = sameTap ? tap_->playSpeed() : 1.0;
        c.queued = qint64(std::llround(double(queued) * play));
        c.target = qint64(std::llround(double(target) * play));
        c.speed = play;
        // Source the tap took back at a speed change is audio to play, whatever the decoders hold.
        if (sameTap && tap_->backlogFrames() > 0)
            c.ready = true;
    }
    const StepPlan plan = planStep(c);
    switch (plan.kind) {
    case StepKind::rest:
        setFlags(false, false);
        publish();
        break;
    case StepKind::fail:
        reportFailure(*current);
        break;
    case StepKind::drain:
        drain(*current);
        break;
    case StepKind::wait:
    case StepKind::mix:
        waitingSince_ = 0;
        ensureOutput(c.rate);
        if (plan.kind == StepKind::mix && primes(*current, c)) {
            // The output starts once its ring holds a first period.
            mixStep(*current);
            break;
        }
        if (!outputStarted()) {
            // Not the track's fault: the device went with its stream. The output's reset (or a new
            // engine after the sound server's return) takes it on from here.
            setFlags(false, true);
            publish();
            idle(kOutputRetryMs);
            return;
        }
        setFlags(true, false);
        if (plan.kind == StepKind::mix)
            mixStep(*current);
        else
            publish();
        break;
    case StepKind::stall:
        if (waitingSince_ == 0)
            waitingSince_ = c.now;
        if (plan.buffer) {
            stopTap();
            setFlags(false, true);
        }
        publish();
        break;
    }
    if (plan.sleepMs > 0)
        idle(remixDueMs > 0 ? std::min(plan.sleepMs, remixDueMs) : plan.sleepMs);
}

void StemEngine::mixStep(TrackSession &s) {
    if (tap_->backlogFrames() > 0) {
        // Mixed audio the ring gave back at a speed change goes in again first, a chunk at a time.
        tap_->pump(kChunkFrames);
        leadAtWrite_ = tap_->ring().queuedFrames();
        publish();
        return;
    }
    const std::shared_ptr<TrackSession> before = session_;
    startFade(s);
    if (!xf_)
        markChunk(s);
    const int n = xf_ ? mixFade(s) : mixChunk(s);
    if (n <= 0 && !xf_)
        marks_.dropFrom(written_); // nothing was mixed from there
    if (n <= 0 && session_ != before)
        return; // a fade ended without mixing: the next step takes the new track
    if (n > 0) {
        processChain(n, s.sampleRate());
        tap_->write(out_.data(), n); // stretched here, on this thread, never in the output's pull
        written_ += n;
        leadAtWrite_ = tap_->ring().queuedFrames();
        publish();
        return;
    }
    if (xf_)
        idle(2);
    else if (s.finished())
        endOfTrack(s);
    else
        idle(2);
}

void StemEngine::reportFailure(TrackSession &s) {
    if (errorReported_ == s.token)
        return; // once per token
    errorReported_ = s.token;
    wantPlay_ = false;
    stopTap();
    if (output_->isRunning())
        output_->pause();
    setFlags(false, false);
    QString message = s.sources[size_t(s.firstFailed())]->errorMessage();
    if (message.isEmpty())
        message = QStringLiteral("Playback failed");
    postError(s.token, message);
}

void StemEngine::setFlags(bool playing, bool buffering) {
    {
        UnfairGuard g(shared_);
        if (playing_ == playing && buffering_ == buffering)
            return;
        playing_ = playing;
        buffering_ = buffering;
    }
    postState();
}

std::pair<qint64, qint64> StemEngine::presented(double *speed) const {
    const qint64 now = uptimeNanos();
    if (speed)
        *speed = speed_;
    if (!tap_)
        return {0, now};
    return {tap_->presented(now, written_, speed), now};
}

void StemEngine::publish() {
    double heardSpeed = speed_;
    const auto [p, now] = presented(&heardSpeed);
    const int rate = session_ && !session_->sources.empty() ? session_->sampleRate() : trackRate_;
    while (segments_.size() >= 2 && p >= segments_[1].writtenStart) {
        // The outgoing track's last frame heard: where the next one's first was written.
        const qint64 ended = segments_[0].frameStart + (segments_[1].writtenStart - segments_[0].writtenStart);
        segments_.erase(segments_.begin());
        postTransition(segments_.front().token, FrameMath::mulDiv(ended, 1000, rate));
    }
    Snapshot snap;
    snap.rate = rate;
    snap.nanos = now;
    snap.speed = speed_;
    if (segments_.empty()) {
        snap.token = session_ ? session_->token : -1;
        snap.frame = session_ ? session_->framePos : 0;
        snap.running = false;
    } else {
        const Segment &seg = segments_.front();
        snap.token = seg.token;
        snap.frame = seg.frameStart + std::max<qint64>(0, p - seg.writtenStart);
    }
    UnfairGuard g(shared_);
    if (!segments_.empty()) {
        const bool draining = drainUntil_ >= 0;
        snap.running = (playing_ && !draining) || (draining && p < drainUntil_);
        // The ring still plays what it kept at the old speed for a moment after a change.
        if (snap.running)
            snap.speed = heardSpeed;
    }
    snapshot_ = snap;
}

void StemEngine::stopTap() {
    if (tap_)
        tap_->setRunning(false);
}

void StemEngine::clearOutput() {
    stopTap();
    if (output_->isRunning())
        output_->pause();
    if (tap_)
        tap_->flush();
    written_ = 0;
    segments_.clear();
    drainUntil_ = -1;
    marks_.clear();
    remixPending_ = false;
    remixRetries_ = 0;
}

void StemEngine::resetOutput(TrackSession &s) {
    clearOutput();
    segments_.push_back({0, s.token, s.framePos});
    waitingSince_ = 0;
    meters_.clear();
    errorReported_ = -1;
}

void StemEngine::dropAll() {
    for (auto *p : {&session_, &next_, &xf_})
        retire(*p);
    nextFadeMs_ = 0;
    clearOutput();
}

bool StemEngine::primes(TrackSession &s, const StepContext &c) {
    if (tap_->running() || c.queued >= primeFrames(c.target))
        return false;
    if (tap_->backlogFrames() > 0)
        return true;
    if (xf_ || s.finished())
        return false;
    // Only a chunk that mixes audio: at a fade's start, or with a stem dry, the output starts with what it has.
    return std::min<qint64>(available(s), framesBeforeFade(s)) > 0;
}

void StemEngine::noteDropouts() {
    bool more = false;
    // The sound server's underruns: silence heard while the ring may have held plenty. One output for the
    // engine's whole life, so its count only rises.
    const AudioOutput::ServerGaps server = output_->serverGaps();
    if (server.count > serverGapsSeen_) {
        dropCount_.fetch_add(server.count - serverGapsSeen_, std::memory_order_relaxed);
        serverGapsSeen_ = server.count;
        more = true;
    }
    qint64 longestMs = server.longestNanos / 1'000'000;
    if (const int buffer = output_->bufferMs(); buffer != bufferSeen_) {
        bufferSeen_ = buffer;
        more = true;
    }
    // The ring running dry: the mixer fell behind.
    const OutputTap::Dropouts d = tap_ ? tap_->dropouts() : OutputTap::Dropouts{};
    if (tap_)
        longestMs = std::max(longestMs, d.longestFrames * 1000 / std::max(1, tap_->rate()));
    if (longestMs > dropLongestMs_.load(std::memory_order_relaxed)) {
        dropLongestMs_.store(longestMs, std::memory_order_relaxed);
        more = true;
    }
    if (tap_ && d.count != tapDropsSeen_) {
        dropCount_.fetch_add(d.count - tapDropsSeen_, std::memory_order_relaxed);
        tapDropsSeen_ = d.count;
        more = true;
        if (output_->clocked()) {
            // The stall outlasted the lead the ring had when the mixer last refilled it (half its target).
            // The ring's lead when the mixer last wrote: half the target, or what a change left it.
            const qint64 frames = d.lastFrames + std::min(targetFrames_ / 2, leadAtWrite_);
            stalls_.note(FrameMath::mulDiv(frames, kNanos, std::max(1, tap_->rate())), uptimeNanos());
        }
    }
    if (!more)
        return;
    Event e;
    e.kind = Event::dropout;
    send(e);
}

StemEngine::Dropouts StemEngine::dropouts() const {
    return {dropCount_.load(std::memory_order_relaxed), dropLongestMs_.load(std::memory_order_relaxed)};
}

bool StemEngine::realtime() const { return realtime_ && output_->realtime(); }

qint64 StemEngine::leadMs() const { return leadMs_.load(std::memory_order_relaxed); }

void StemEngine::ensureOutput(int rate) {
    if (tap_ && rate == trackRate_)
        return;
    output_->pause();
    output_->attach(nullptr);
    noteDropouts();
    tapDropsSeen_ = 0;
    tap_.reset();
    trackRate_ = 0;
    auto tap = rate >= 1 ? std::make_shared<OutputTap>(rate, OutputTap::ringFramesFor(rate, realtime_)) : nullptr;
    if (!tap || !output_->attach(tap))
        throw DecodeError(QStringLiteral("Unsupported sample rate %1").arg(rate));
    tap->setSpeedFactor(speed_);
    tap->setLatencyNanos(output_->latencyNanos());
    tap_ = std::move(tap);
    trackRate_ = rate;
    limiter_.release = Limiter::releaseFor(rate);
}

void StemEngine::startOutput() {
    if (!tap_)
        return;
    if (!output_->isRunning()) {
        output_->start();
        outputFailing_ = false;
        tap_->setLatencyNanos(output_->latencyNanos());
    }
    tap_->setRunning(true);
}

bool StemEngine::outputStarted() {
    try {
        startOutput();
        return true;
    } catch (const DecodeError &e) {
        if (!outputFailing_)
            Log::e(QStringLiteral("audio"), e.message());
        outputFailing_ = true;
        return false;
    }
}

void StemEngine::restartOutput() {
    if (!tap_)
        return;
    tap_->setLatencyNanos(output_->latencyNanos());
    if (wantPlay_ && tap_->running() && !output_->isRunning()) {
        try {
            output_->start();
        } catch (const std::exception &) {
            // the next load or play tries again
        }
    }
}

void StemEngine::doSeek(qint64 ms) {
    if (xf_ && session_) {
        // A seek ends a crossfade at once.
        std::shared_ptr<TrackSession> in = std::move(xf_);
        xf_.reset();
        xfLen_ = xfDone_ = 0;
        if (segments_.size() < 2) {
            // The incoming track is already heard: it becomes the current one.
            retire(session_);
            session_ = std::move(in);
        } else {
            // Not heard yet: rewind it and queue it again, to follow without a fade.
            in->seek(0);
            if (next_ != in)
                retire(next_);
            next_ = std::move(in);
            nextFadeMs_ = 0;
        }
    }
    if (!session_)
        return;
    TrackSession &s = *session_;
    s.seek(seekFrame(ms, s.sampleRate(), s.durationFrames()));
    resetOutput(s);
    publish();
}

// ---- Chunk mixing

void StemEngine::markChunk(const TrackSession &s) {
    if (s.current.size() > size_t(MixMarks::kStems))
        return;
    MixMarks::Mark m;
    m.token = s.token;
    m.written = written_;
    m.framePos = s.framePos;
    m.limiterGain = limiter_.gain;
    m.master = masterCur_;
    m.stems = int(s.current.size());
    marks_.push(m, s.current.data(), eq_);
}

int StemEngine::remixAhead(TrackSession &s) {
    {
        // Compared with what the last look saw rather than with what the mixer has taken in: a change that
        // arrives while a chunk is being mixed is taken by that chunk, yet what was written ahead needs it too.
        UnfairGuard g(shared_);
        const MixSeen now{mixVersion_, masterGain_, eqVersion_};
        if (now.mix != remixSeen_.mix || !(now.master == remixSeen_.master) || now.eq != remixSeen_.eq) {
            remixSeen_ = now;
            remixPending_ = true;
        }
    }
    if (!remixPending_)
        return 0;
    if (!tap_ || xf_ || drainUntil_ >= 0 || segments_.size() != 1 || s.sources.size() > size_t(MixMarks::kStems)) {
        remixPending_ = false; // heard once what is written ahead has played
        return 0;
    }
    const qint64 now = uptimeNanos();
    if (tap_->playSpeed() != 1.0 && !realtime_ && stalls_.nanos(now) > kStarvedNanos) {
        // Stretching the lead again takes a starved mixer longer than the kept part plays: after a long stall
        // it keeps its lead, and the change is heard once that has played.
        remixPending_ = false;
        return 0;
    }
    if (now < nextRemixAt_)
        return int((nextRemixAt_ - now + 999'999) / 1'000'000);
    remixPending_ = false;
    // Stopped, nothing plays while it mixes again: all of it goes.
    const qint64 keep = tap_->running() ? remixKeepFrames(tap_->rate(), tap_->largestPull()) : 0;
    // As far back as every stem can give its audio again (a stem that ran out gave silence since).
    qint64 back = written_ - segments_.front().writtenStart;
    for (size_t i = 0; i < s.sources.size(); ++i)
        back = std::min(back, s.sources[i]->ring().rereadableFrames() + s.dry[i]);
    for (int attempt = 0; attempt < 3; ++attempt) { // the output may take the chosen frame meanwhile
        const int i = marks_.find(s.token, std::max(tap_->sourceAhead(keep), written_ - back));
        if (i < 0)
            return 0;
        const MixMarks::Mark &m = marks_.at(i);
        if (m.written >= written_ || m.eqStates != eq_.stateSize())
            return 0; // nothing after it, or the filters changed shape since
        if (!tap_->rewindTo(m.written, keep))
            continue;
        const qint64 d = written_ - m.written;
        for (size_t k = 0; k < s.sources.size(); ++k) {
            s.sources[k]->ring().unread(std::max<qint64>(0, d - s.dry[k]));
            s.dry[k] = std::max<qint64>(0, s.dry[k] - d);
        }
        s.framePos = m.framePos;
        written_ = m.written;
        std::copy_n(marks_.gains(i), s.current.size(), s.current.begin());
        limiter_.gain = m.limiterGain;
        masterCur_ = m.master;
        eq_.loadState(marks_.eqState(i));
        marks_.dropFrom(m.written);
        leadAtWrite_ = tap_->ring().queuedFrames();
        nextRemixAt_ = now + qint64(tap_->playSpeed() == 1.0 ? kRemixEveryMs : kRemixEveryStretchedMs) * 1'000'000;
        remixes_.fetch_add(1, std::memory_order_relaxed);
        remixRetries_ = 0;
        return 0;
    }
    // The ring ran short of the frame (the stretcher still holds it) or the output took it meanwhile: soon
    // again rather than after the sleep until the next refill, a few times.
    if (++remixRetries_ > kRemixRetries) {
        remixRetries_ = 0;
        return 0;
    }
    remixPending_ = true;
    nextRemixAt_ = now + qint64(kRemixRetryMs) * 1'000'000;
    return kRemixRetryMs;
}

int StemEngine::available(TrackSession &s) {
    qint64 n = kChunkFrames;
    for (const auto &d : s.sources) {
        if (d->failed())
            continue;
        const FloatRing::Status st = d->ring().status();
        if (st.endOfStream && st.queuedFrames < 1)
            continue;
        n = std::min(n, st.queuedFrames);
    }
    return int(n);
}

int StemEngine::mixChunk(TrackSession &s) {
    if (s.finished())
        return 0;
    // A chunk stops where a queued fade may begin: a fade zone shorter than a chunk is never stepped over.
    const int n = int(std::min<qint64>(available(s), framesBeforeFade(s)));
    if (n <= 0)
        return 0;
    std::fill_n(out_.begin(), 2 * n, 0.f);
    mix(s, n, nullptr);
    return n;
}

qint64 StemEngine::framesBeforeFade(const TrackSession &s) const {
    if (!next_ || nextFadeMs_ < 1)
        return kChunkFrames;
    const qint64 zone = s.durationFrames() - qint64(nextFadeMs_) * s.sampleRate() / 1000;
    return zone > s.framePos ? std::min<qint64>(kChunkFrames, zone - s.framePos) : kChunkFrames;
}

void StemEngine::mix(TrackSession &s, int n, const float *env) {
    {
        UnfairGuard g(shared_);
        if (s.mixVersion != mixVersion_) {
            for (int i = 0; i < int(s.names.size()); ++i)
                s.target[size_t(i)] = mix_.value(s.names[i], 1.f);
            s.mixVersion = mixVersion_;
        }
    }
    const int blocks = MixKernels::meterBlocks(n);
    const size_t used = size_t(MixKernels::kMeterSlots) * size_t(blocks);
    if (meterSums_.size() < used)
        meterSums_.resize(used);
    std::fill_n(meterSums_.begin(), used, 0.f);
    for (size_t i = 0; i < s.sources.size(); ++i) {
        const qint64 got = s.sources[i]->ring().read(tmp_.data(), n);
        if (got < n)
            std::fill(tmp_.begin() + 2 * got, tmp_.begin() + 2 * n, 0.f); // that stem alone is silent
        s.dry[i] = got < n ? (got > 0 ? 0 : s.dry[i]) + (n - got) : 0;
        const float from = s.current[i];
        const float to = s.target[i];
        s.current[i] = to;
        if (from == 0.f && to == 0.f)
            continue;
        float *levels = i < size_t(MixKernels::kMeterSlots) ? meterSums_.data() + i : nullptr;
        MixKernels::addRamped(out_.data(), tmp_.data(), n, from, to, env, levels);
    }
    for (int b = 0; b < blocks; ++b)
        meters_.add(s.token, s.framePos + qint64(MixKernels::kMeterBlock) * b,
                    meterSums_.data() + MixKernels::kMeterSlots * b, int(s.names.size()));
    s.framePos += n;
}

void StemEngine::processChain(int n, int rate) {
    float master;
    {
        UnfairGuard g(shared_);
        if (eqSeen_ != eqVersion_) {
            eqCopy_ = eqParams_; // shares the filter list; no copy of the filters
            eqSeen_ = eqVersion_;
        }
        master = masterGain_;
    }
    eq_.configure(eqCopy_, rate);
    eq_.process(out_.data(), n);
    if (!(masterCur_ == 1.f && master == 1.f)) {
        MixKernels::rampGain(out_.data(), n, masterCur_, master);
        masterCur_ = master;
    }
    limiter_.process(out_.data(), n);
}

// ---- Hand-over between tracks

bool StemEngine::sameRate(const TrackSession &a, const TrackSession &b) {
    if (a.sources.empty() || b.sources.empty())
        return a.sources.empty() && b.sources.empty();
    return a.sampleRate() == b.sampleRate();
}

void StemEngine::startFade(TrackSession &s) {
    if (xf_ || !next_ || nextFadeMs_ < 1)
        return;
    Crossfade::Start c;
    c.fadeMs = nextFadeMs_;
    c.nextQueued = true;
    c.sameRate = sameRate(s, *next_);
    c.nextFailed = next_->anyFailed();
    c.duration = s.durationFrames();
    c.rate = s.sampleRate();
    c.framePos = s.framePos;
    c.currentFinished = s.finished();
    c.nextBuffered = next_->ready(Crossfade::kBufferedFrames) || next_->finished();
    const qint64 len = Crossfade::startLength(c);
    if (len == 0)
        return;
    xf_ = std::move(next_);
    next_.reset();
    nextFadeMs_ = 0;
    xfLen_ = len;
    xfDone_ = 0;
    // publish() announces the incoming track once its first faded frame is presented.
    segments_.push_back({written_, xf_->token, xf_->framePos});
}

int StemEngine::mixFade(TrackSession &s) {
    if (!xf_)
        return 0;
    const std::shared_ptr<TrackSession> in = xf_;
    if (in->finished())
        return endFade(s); // the incoming track was shorter than the fade: the outgoing one is cut off
    const bool outDone = s.finished();
    int n;
    if (outDone) {
        if (xfDone_ >= xfLen_)
            return endFade(s);
        n = available(*in); // the incoming side keeps rising on its curve
    } else {
        n = std::min(available(*in), available(s));
    }
    if (n <= 0)
        return 0;
    if (env_.size() < size_t(n))
        env_.resize(size_t(n)); // reserved for a whole chunk at construction
    std::fill_n(out_.begin(), 2 * n, 0.f);
    if (!outDone) {
        Crossfade::envelope(env_.data(), n, xfDone_, xfLen_, false);
        mix(s, n, env_.data());
    }
    Crossfade::envelope(env_.data(), n, xfDone_, xfLen_, true);
    mix(*in, n, env_.data());
    xfDone_ += n;
    if (xfDone_ >= xfLen_)
        endFade(s);
    return n;
}

int StemEngine::endFade(TrackSession &s) {
    // The output stream goes on; the transition was announced by the segment added at the fade's start.
    s.releaseSources();
    session_ = std::move(xf_);
    xf_.reset();
    xfLen_ = xfDone_ = 0;
    return 0;
}

void StemEngine::endOfTrack(TrackSession &s) {
    if (next_ && sameRate(s, *next_) && !next_->anyFailed()) {
        // Gapless: the next track's first frame follows this one's last in the same output stream.
        segments_.push_back({written_, next_->token, next_->framePos});
        s.releaseSources();
        session_ = std::move(next_);
        next_.reset();
        return;
    }
    drainUntil_ = written_;
    drainToken_ = s.token;
    if (tap_)
        tap_->setEnding(); // cleared by the flush that follows the drain
    // Bounded by what is still to be heard, never by all that the stream played before it.
    const qint64 left = written_ - presented().first;
    drainDeadline_ = drainDeadline(uptimeNanos(), qint64(double(left) / std::min(speed_, 1.0)), trackRate_);
}

void StemEngine::drain(TrackSession &s) {
    if (tap_) {
        // What a speed change gave back, then the stretcher's tail, as the ring has room.
        const double play = tap_->playSpeed();
        const qint64 target = qint64(std::llround(double(targetFrames_) * play));
        while (qint64(std::llround(double(tap_->ring().queuedFrames()) * play)) + kChunkFrames <= target &&
               tap_->pump(kChunkFrames) > 0) {
        }
    }
    const qint64 p = presented().first;
    publish();
    if (p < drainUntil_ - 64 && uptimeNanos() < drainDeadline_) {
        idle(10);
        return;
    }
    drainUntil_ = -1;
    // Read before `s` may go with the session that owns it.
    const qint64 endedMs = FrameMath::mulDiv(s.framePos, 1000, s.sampleRate());
    if (next_ && !next_->anyFailed()) {
        s.releaseSources();
        session_ = std::move(next_);
        next_.reset();
        resetOutput(*session_);
        postTransition(session_->token, endedMs);
        return;
    }
    dropAll();
    wantPlay_ = false;
    setFlags(false, false);
    publish();
    postEnded(drainToken_, endedMs);
}
