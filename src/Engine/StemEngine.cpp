#include "Engine/StemEngine.h"

#include "Core/AppActivity.h"
#include "Core/AppError.h"
#include "Core/Uptime.h"
#include "Engine/AudioThread.h"
#include "Engine/Crossfade.h"
#include "Engine/DecodeError.h"
#include "Engine/MixKernels.h"
#include "Engine/OutputTap.h"
#include "Engine/StemDecoder.h"
#include "Engine/StemEngineListener.h"
#include "Engine/TrackSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <pthread.h>
#include <time.h>

namespace {

constexpr qint64 kNanos = 1'000'000'000;

qint64 saturate(__int128 v) {
    constexpr __int128 lo = std::numeric_limits<qint64>::min();
    constexpr __int128 hi = std::numeric_limits<qint64>::max();
    return qint64(std::clamp(v, lo, hi));
}

}

// ---- Snapshot

qint64 StemEngine::Snapshot::positionMs(qint64 nowNanos) const {
    if (rate <= 0)
        return 0;
    __int128 f = frame;
    if (running) {
        const double scaled = speed * double(__int128(rate) * (__int128(nowNanos) - nanos));
        if (std::isfinite(scaled) && std::fabs(scaled) < 1e37)
            f += __int128(std::trunc(scaled)) / kNanos;
    }
    return saturate(f * 1000 / rate);
}

// ---- Decisions

qint64 StemEngine::startThreshold(qint64 written, bool buffering) {
    return (written == 0 || buffering) ? kStartFrames : kResumeFrames;
}

bool StemEngine::stallBuffers(bool buffering, qint64 written, qint64 waitingSince, qint64 now) {
    return !buffering && (written == 0 || now - waitingSince > kStallNanos);
}

qint64 StemEngine::ringTargetFrames(qint64 capacityFrames, int rate, bool uiActive) {
    const int ms = uiActive ? kRingTargetActiveMs : kRingTargetIdleMs;
    return std::min(capacityFrames, qint64(rate) * ms / 1000);
}

int StemEngine::drainSleepMs(qint64 queued, qint64 target, int rate, double speed) {
    const double ms = double(queued - target / 2) * 1000.0 / double(std::max(1, rate)) / speed;
    if (!(ms > 5.0))
        return 5;
    return int(std::min(ms, 60'000.0));
}

qint64 StemEngine::seekFrame(qint64 ms, int rate, qint64 durationFrames) {
    const __int128 product = __int128(ms) * rate;
    const qint64 frames = product < 1000 ? 0 : saturate(product / 1000);
    return durationFrames < 2 ? 0 : std::min(frames, durationFrames - 1);
}

qint64 StemEngine::drainDeadline(qint64 now, qint64 written, int rate) {
    const __int128 playNanos = __int128(written) * kNanos / std::max(1, rate);
    return saturate(__int128(now) + playNanos + kNanos);
}

double StemEngine::clampSpeed(double speed) { return std::isfinite(speed) ? std::clamp(speed, 0.5, 2.0) : 1.0; }

// ---- Construction and commands (any thread)

StemEngine::StemEngine(std::weak_ptr<StemEngineListener> listener, std::unique_ptr<AudioOutput> output,
                       QObject *parent)
    : QObject(parent), listener_(std::move(listener)), output_(output ? std::move(output) : AudioOutput::makeDefault()),
      out_(2 * kChunkFrames, 0.f), tmp_(2 * kChunkFrames, 0.f),
      meterSums_(MixKernels::kMeterSlots * MixKernels::meterBlocks(kChunkFrames), 0.f) {
    segments_.reserve(8);
    env_.reserve(kChunkFrames);
    // Output thread -> engine thread: a rebuilt output is restarted by a command.
    output_->setOnReset([this] { post([this] { restartOutput(); }); });
    thread_ = std::thread([this] { loop(); });
}

StemEngine::~StemEngine() {
    shutdown();
    if (thread_.joinable())
        thread_.join();
    // The mixer thread released every decoder; their threads close the sources as they end, which
    // whoever destroys the engine expects to have happened.
    StemDecoder::waitForReleasedSources(std::chrono::seconds(5));
    output_->setOnReset({});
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
        if (next_ && next_ != session)
            next_->releaseDecoders();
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

// ---- Shared values (any thread)

std::optional<EqParams> StemEngine::eqParams() const {
    UnfairGuard g(shared_);
    return eqParams_;
}

void StemEngine::setEqParams(std::optional<EqParams> params) {
    UnfairGuard g(shared_);
    eqParams_.swap(params);
    ++eqVersion_;
    // The old value is destroyed after the lock is let go (params now holds it).
}

float StemEngine::masterGain() const {
    UnfairGuard g(shared_);
    return masterGain_;
}

void StemEngine::setMasterGain(float gain) {
    if (!std::isfinite(gain))
        return; // a non-finite gain would silence the limiter for good
    UnfairGuard g(shared_);
    masterGain_ = gain;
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
    UnfairGuard g(shared_);
    mix_.swap(gains);
    ++mixVersion_;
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

bool StemEngine::levelsNow(std::vector<float> &out) const {
    const Snapshot s = snapshot();
    if (!s.running || s.rate < 1 || out.empty())
        return false;
    const qint64 frame = s.frame + saturate(__int128(uptimeNanos() - s.nanos) * s.rate / kNanos);
    return meters_.read(s.token, frame, out.data(), int(std::min<size_t>(out.size(), 8)));
}

// ---- Listener events: engine thread -> GUI thread, queued on this object (dropped once it is gone)

// Every listener event crosses to the GUI thread the same way: queued, and dropped when the listener is gone.
template <typename Call>
void StemEngine::notify(Call call) {
    QMetaObject::invokeMethod(
        this, [l = listener_, call] {
            if (auto p = l.lock())
                call(*p);
        },
        Qt::QueuedConnection);
}

void StemEngine::postState() {
    notify([](StemEngineListener &l) { l.onEngineState(); });
}

void StemEngine::postTransition(qint64 token) {
    notify([token](StemEngineListener &l) { l.onTransition(token); });
}

void StemEngine::postEnded(qint64 token) {
    notify([token](StemEngineListener &l) { l.onEnded(token); });
}

void StemEngine::postError(qint64 token, const QString &message) {
    notify([token, message](StemEngineListener &l) { l.onError(token, message); });
}

// ---- Engine thread

void StemEngine::loop() {
    AudioThread::begin(QStringLiteral("stem-engine"));
    auto runCommands = [this](bool close) {
        std::unique_lock l(cmdLock_);
        while (!commands_.empty()) {
            Command c = std::move(commands_.front());
            commands_.pop_front();
            l.unlock();
            c();
            c = nullptr;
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
    cmdCond_.wait_for(l, std::chrono::milliseconds(ms), [this] { return !commands_.empty() || released_ || woken_; });
    woken_ = false;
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
    if (!session_ || !wantPlay_) {
        setFlags(false, false);
        publish();
        idle(2000);
        return;
    }
    // Hand-over may replace session_ while this step runs: keep this one alive.
    const std::shared_ptr<TrackSession> keep = session_;
    TrackSession &s = *keep;

    if (s.anyFailed()) {
        reportFailure(s);
        idle(50);
        return;
    }
    if (drainUntil_ >= 0) {
        drain(s);
        return;
    }
    bool isBuffering;
    {
        UnfairGuard g(shared_);
        isBuffering = buffering_;
    }
    if (s.ready(startThreshold(written_, isBuffering)) || s.finished()) {
        waitingSince_ = 0;
        ensureOutput(s.sampleRate());
        startOutput();
        setFlags(true, false);
        const qint64 target = ringTargetFrames(tap_->ring().capacityFrames(), trackRate_, AppActivity::isActive());
        const qint64 queued = tap_->ring().queuedFrames();
        if (target < queued + kChunkFrames) {
            publish();
            idle(drainSleepMs(queued, target, trackRate_, speed_));
            return;
        }
        startFade(s);
        const int n = xf_ ? mixFade(s) : mixChunk(s);
        if (n <= 0 && session_ != keep)
            return; // a fade ended without mixing: the next step takes the new track
        if (n > 0) {
            processChain(n, s.sampleRate());
            tap_->ring().write(out_.data(), 2 * qint64(n));
            written_ += n;
            publish();
            return;
        }
        if (xf_)
            idle(2);
        else if (s.finished())
            endOfTrack(s);
        else
            idle(2);
        return;
    }
    // Not enough audio: keep playing what the output holds for up to 60 ms, then buffer.
    const qint64 now = uptimeNanos();
    if (waitingSince_ == 0)
        waitingSince_ = now;
    if (stallBuffers(isBuffering, written_, waitingSince_, now)) {
        stopTap();
        setFlags(false, true);
    }
    publish();
    idle(5);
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
    QString message = s.decoders[size_t(s.firstFailed())]->errorMessage();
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

std::pair<qint64, qint64> StemEngine::presented() const {
    const qint64 now = uptimeNanos();
    if (!tap_)
        return {0, now};
    return {tap_->presented(now, written_), now};
}

void StemEngine::publish() {
    const auto [p, now] = presented();
    while (segments_.size() >= 2 && p >= segments_[1].writtenStart) {
        segments_.erase(segments_.begin());
        postTransition(segments_.front().token);
    }
    const int rate = session_ && !session_->decoders.empty() ? session_->sampleRate() : trackRate_;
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
}

void StemEngine::resetOutput(TrackSession &s) {
    clearOutput();
    segments_.push_back({0, s.token, s.framePos});
    waitingSince_ = 0;
    meters_.clear();
    errorReported_ = -1;
}

void StemEngine::dropAll() {
    for (auto *p : {&session_, &next_, &xf_}) {
        if (*p)
            (*p)->releaseDecoders();
        p->reset();
    }
    nextFadeMs_ = 0;
    clearOutput();
}

void StemEngine::ensureOutput(int rate) {
    if (tap_ && rate == trackRate_)
        return;
    output_->pause();
    output_->attach(nullptr);
    tap_.reset();
    trackRate_ = 0;
    auto tap = rate >= 1 ? std::make_shared<OutputTap>(rate, OutputTap::ringFramesFor(rate)) : nullptr;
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
        tap_->setLatencyNanos(output_->latencyNanos());
    }
    tap_->setRunning(true);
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
            session_->releaseDecoders();
            session_ = std::move(in);
        } else {
            // Not heard yet: rewind it and queue it again, to follow without a fade.
            in->seek(0);
            if (next_ && next_ != in)
                next_->releaseDecoders();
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

int StemEngine::available(TrackSession &s) {
    qint64 n = kChunkFrames;
    for (const auto &d : s.decoders) {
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
    for (size_t i = 0; i < s.decoders.size(); ++i) {
        const qint64 got = s.decoders[i]->ring().read(tmp_.data(), n);
        if (got < n)
            std::fill(tmp_.begin() + 2 * got, tmp_.begin() + 2 * n, 0.f); // that stem alone is silent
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
    if (a.decoders.empty() || b.decoders.empty())
        return a.decoders.empty() && b.decoders.empty();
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
    s.releaseDecoders();
    session_ = std::move(xf_);
    xf_.reset();
    xfLen_ = xfDone_ = 0;
    return 0;
}

void StemEngine::endOfTrack(TrackSession &s) {
    if (next_ && sameRate(s, *next_) && !next_->anyFailed()) {
        // Gapless: the next track's first frame follows this one's last in the same output stream.
        segments_.push_back({written_, next_->token, next_->framePos});
        s.releaseDecoders();
        session_ = std::move(next_);
        next_.reset();
        return;
    }
    drainUntil_ = written_;
    drainToken_ = s.token;
    if (tap_)
        tap_->setEnding(); // cleared by the flush that follows the drain
    drainDeadline_ = drainDeadline(uptimeNanos(), written_, trackRate_);
}

void StemEngine::drain(TrackSession &s) {
    const qint64 p = presented().first;
    publish();
    if (p < drainUntil_ - 64 && uptimeNanos() < drainDeadline_) {
        idle(10);
        return;
    }
    drainUntil_ = -1;
    if (next_ && !next_->anyFailed()) {
        s.releaseDecoders();
        session_ = std::move(next_);
        next_.reset();
        resetOutput(*session_);
        postTransition(session_->token);
        return;
    }
    dropAll();
    wantPlay_ = false;
    setFlags(false, false);
    publish();
    postEnded(drainToken_);
}
