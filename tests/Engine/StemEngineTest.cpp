#include "Core/AppActivity.h"
#include "Core/Log.h"
#include "Core/Uptime.h"
#include "Dsp/EqFilter.h"
#include "Engine/Equalizer.h"
#include "Engine/Limiter.h"
#include "Engine/MixKernels.h"
#include "Engine/StallAllowance.h"
#include "EngineFixture.h"
#include "Platform/Realtime.h"
#include "support/ToneLevels.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using testutil::spinUntil;

// ---- The decisions of one step

TEST(StemEngineRules, StartThresholdAndStall) {
    EXPECT_EQ(StemEngine::startThreshold(0, false), 4096);
    EXPECT_EQ(StemEngine::startThreshold(0, true), 4096);
    EXPECT_EQ(StemEngine::startThreshold(5000, true), 4096);
    EXPECT_EQ(StemEngine::startThreshold(5000, false), 1024);

    struct Case {
        bool buffering;
        qint64 written, waited;
        bool buffers;
    } cases[] = {
        {false, 0, 0, true},     // nothing written yet: buffering at once
        {false, 4096, 0, false}, // a stall during play keeps playing ...
        {false, 4096, 59'999'999, false},
        {false, 4096, 60'000'000, false}, // ... for 60 ms
        {false, 4096, 60'000'001, true},
        {true, 0, 0, false}, // already buffering: nothing new to say
        {true, 4096, 900'000'000, false},
    };
    const qint64 since = 1'000'000'000;
    for (const auto &c : cases)
        EXPECT_EQ(StemEngine::stallBuffers(c.buffering, c.written, since, since + c.waited), c.buffers)
            << c.buffering << " " << c.written << " " << c.waited;
}

TEST(StemEngineRules, PlanOfAStep) {
    using K = StemEngine::StepKind;
    StemEngine::StepContext playing;
    playing.session = playing.wantPlay = playing.ready = true;
    playing.written = 50000;
    playing.outputRunning = true;
    playing.now = 2'000'000'000;
    playing.rate = 44100;
    playing.target = 5292;
    playing.queued = 1000;
    struct Row {
        const char *what;
        std::function<void(StemEngine::StepContext &)> change;
        StemEngine::StepPlan plan;
    } rows[] = {
        {"room in the ring: mix", [](auto &) {}, {K::mix, 0, false}},
        {"nothing loaded: rest", [](auto &c) { c.session = false; }, {K::rest, 2000, false}},
        {"paused: rest", [](auto &c) { c.wantPlay = false; }, {K::rest, 2000, false}},
        {"a failed stem comes before all else", [](auto &c) { c.failed = c.draining = true; }, {K::fail, 50, false}},
        {"draining the end", [](auto &c) { c.draining = true; }, {K::drain, 0, false}},
        {"ring full: sleep till half of it is left", [](auto &c) { c.queued = 5292; }, {K::wait, 60, false}},
        {"ring nearly full: (4300 - 2646) / 44.1", [](auto &c) { c.queued = 4300; }, {K::wait, 37, false}},
        {"a small target: at least 5 ms", [](auto &c) { c.target = 1500; }, {K::wait, 5, false}},
        {"without real-time priority: sleep till three quarters are left, (5292 - 3969) / 44.1",
         [](auto &c) { c.queued = 5292, c.realtime = false; },
         {K::wait, 30, false}},
        {"every stem ended: mix what is left", [](auto &c) { c.ready = false, c.finished = true; }, {K::mix, 0, false}},
        {"start: nothing written yet buffers at once, and looks again in 1 ms",
         [](auto &c) { c.ready = false, c.written = 0, c.outputRunning = false; },
         {K::stall, 1, true}},
        {"priming: a stem short of the threshold after the first chunks, looks again in 1 ms",
         [](auto &c) { c.ready = false, c.written = 2048, c.outputRunning = false, c.buffering = true; },
         {K::stall, 1, false}},
        {"start: after 100 ms of waiting looks every 5 ms",
         [](auto &c) {
             c.ready = false, c.written = 0, c.outputRunning = false, c.buffering = true,
             c.waitingSince = c.now - 100'000'000;
         },
         {K::stall, 5, false}},
        {"a stall keeps playing at first", [](auto &c) { c.ready = false; }, {K::stall, 5, false}},
        {"... for 60 ms", [](auto &c) { c.ready = false, c.waitingSince = c.now - 60'000'000; }, {K::stall, 5, false}},
        {"... then buffers",
         [](auto &c) { c.ready = false, c.waitingSince = c.now - 60'000'001; },
         {K::stall, 5, true}},
        {"already buffering: no new word",
         [](auto &c) { c.ready = false, c.buffering = true, c.waitingSince = 1; },
         {K::stall, 5, false}},
    };
    for (const Row &r : rows) {
        StemEngine::StepContext c = playing;
        r.change(c);
        const auto plan = StemEngine::planStep(c);
        EXPECT_EQ(int(plan.kind), int(r.plan.kind)) << r.what;
        EXPECT_EQ(plan.sleepMs, r.plan.sleepMs) << r.what;
        EXPECT_EQ(plan.buffer, r.plan.buffer) << r.what;
    }
}

TEST(StemEngineRules, RingTargetAndSleep) {
    EXPECT_EQ(StemEngine::ringTargetFrames(26460, 44100, true), 5292);   // 120 ms
    EXPECT_EQ(StemEngine::ringTargetFrames(26460, 44100, false), 26460); // 600 ms
    EXPECT_EQ(StemEngine::ringTargetFrames(4096, 8000, false), 4096);    // never beyond the ring
    // Sleep until half the target is left: (queued - target/2) / rate.
    EXPECT_EQ(StemEngine::drainSleepMs(5292, 5292, 44100, 1.0), 60);
    EXPECT_EQ(StemEngine::drainSleepMs(5292, 5292, 44100, 2.0), 30);
    EXPECT_EQ(StemEngine::drainSleepMs(2700, 5292, 44100, 1.0), 5); // at least 5 ms
    EXPECT_EQ(StemEngine::drainSleepMs(5292, 5292, 0, 1.0), 60000); // bounded
    // Without real-time priority the mixer tops up once a quarter has played.
    EXPECT_EQ(StemEngine::drainSleepMs(17640, 17640, 44100, 1.0, false), 100);
    EXPECT_EQ(StemEngine::drainSleepMs(17640, 17640, 44100, 2.0, false), 50);
    EXPECT_EQ(StemEngine::drainSleepMs(13300, 17640, 44100, 1.0, false), 5);
}

TEST(StemEngineRules, LeadWithoutRealtimePriority) {
    // Without real-time priority the mixer keeps at least 400 ms, so it refills from 200 ms: far more
    // than the scheduling slice it may wait on a loaded machine.
    EXPECT_EQ(StemEngine::ringTargetFrames(52920, 44100, true, false), 17640);
    EXPECT_EQ(StemEngine::ringTargetFrames(52920, 44100, false, false), 26460); // the idle target is deeper
    EXPECT_EQ(StemEngine::ringTargetFrames(4096, 8000, true, false), 3200);
    EXPECT_EQ(StemEngine::ringTargetFrames(52920, 44100, true, true), 5292);
    // A stopped output starts once its ring holds the start's worth less one chunk, or its target less one.
    EXPECT_EQ(StemEngine::primeFrames(26460), StemEngine::kStartFrames - StemEngine::kChunkFrames);
    EXPECT_EQ(StemEngine::primeFrames(3200), 3200 - StemEngine::kChunkFrames);
}

TEST(StemEngineRules, LeadCoversTheLongestStall) {
    // The mixer refills from half its target: after a stall it keeps at least three times that and a chunk.
    struct Row {
        const char *what;
        qint64 capacity;
        bool uiActive, realtime;
        qint64 stallNanos, target;
    } rows[] = {
        {"no stall: the usual target", 52920, true, true, 0, 5292},
        {"a short stall changes nothing", 52920, true, true, 30'000'000, 5292},
        {"a tenth of a second: 3 x 4410 + 1024", 52920, true, true, 100'000'000, 14254},
        {"never beyond the ring", 26460, true, true, 1'000'000'000, 26460},
        {"without real-time priority the deeper lead already covers it", 52920, true, false, 100'000'000, 17640},
        {"... until a longer stall: 3 x 13230 + 1024", 52920, true, false, 300'000'000, 40714},
        {"the idle target likewise", 52920, false, true, 100'000'000, 26460},
        {"a negative stall is none", 52920, true, true, -5, 5292},
    };
    for (const Row &r : rows)
        EXPECT_EQ(StemEngine::ringTargetFrames(r.capacity, 44100, r.uiActive, r.realtime, r.stallNanos), r.target)
            << r.what;
}

// The longest stall of this minute and the one before: one stall keeps the lead up for one to two minutes.
TEST(StallAllowance, RemembersTheLongestStallForOneToTwoWindows) {
    constexpr qint64 t0 = 5'000'000'000, W = StallAllowance::kWindowNanos, ms = 1'000'000;
    struct Row {
        const char *what;
        std::vector<std::pair<qint64, qint64>> notes; // (at, stall)
        qint64 at, want;
    } rows[] = {
        {"nothing seen", {}, t0, 0},
        {"one stall", {{t0, 80 * ms}}, t0, 80 * ms},
        {"a shorter one later keeps the longest", {{t0, 80 * ms}, {t0 + W / 2, 20 * ms}}, t0 + W / 2, 80 * ms},
        {"kept through the next window", {{t0, 80 * ms}}, t0 + W + W / 2, 80 * ms},
        {"forgotten after two", {{t0, 80 * ms}}, t0 + 2 * W, 0},
        {"the next window's own stall outlives it", {{t0, 80 * ms}, {t0 + W + 5, 30 * ms}}, t0 + 2 * W + 1, 30 * ms},
        {"both windows count", {{t0, 80 * ms}, {t0 + W + 5, 30 * ms}}, t0 + W + 10, 80 * ms},
        {"a stall after a long quiet starts afresh", {{t0, 80 * ms}, {t0 + 5 * W, 10 * ms}}, t0 + 5 * W, 10 * ms},
        {"no stall is no stall", {{t0, 0}, {t0, -3 * ms}}, t0, 0},
    };
    for (const Row &r : rows) {
        StallAllowance a;
        for (const auto &[at, stall] : r.notes)
            a.note(stall, at);
        EXPECT_EQ(a.nanos(r.at), r.want) << r.what;
    }
}

TEST(StemEngineRules, SeekFrameClampsToTheTrack) {
    struct Case {
        qint64 ms;
        int rate;
        qint64 dur, frame;
    } cases[] = {
        {1000, 44100, 441000, 44100},
        {-500, 44100, 441000, 0},
        {0, 44100, 441000, 0},
        {20000, 44100, 441000, 440999},
        {500, 44100, 1, 0},
        {500, 0, 441000, 0},
        {std::numeric_limits<qint64>::max(), 48000, 96000, 95999},
        {1, 999, 100, 0}, // 999 < 1000
    };
    for (const auto &c : cases)
        EXPECT_EQ(StemEngine::seekFrame(c.ms, c.rate, c.dur), c.frame) << c.ms << " " << c.rate << " " << c.dur;
}

TEST(StemEngineRules, SpeedClamps) {
    EXPECT_EQ(StemEngine::clampSpeed(3.0), 2.0);
    EXPECT_EQ(StemEngine::clampSpeed(0.1), 0.5);
    EXPECT_EQ(StemEngine::clampSpeed(1.25), 1.25);
    EXPECT_EQ(StemEngine::clampSpeed(std::nan("")), 1.0);
}

TEST(StemEngineRules, SnapshotPosition) {
    StemEngine::Snapshot s;
    s.frame = 44100;
    s.rate = 44100;
    s.nanos = 1'000'000'000;
    EXPECT_EQ(s.positionMs(5'000'000'000), 1000); // not running: frozen
    s.running = true;
    EXPECT_EQ(s.positionMs(1'500'000'000), 1500);
    s.speed = 2.0;
    EXPECT_EQ(s.positionMs(1'500'000'000), 2000);
    s.rate = 0;
    EXPECT_EQ(s.positionMs(1'500'000'000), 0);
}

// ---- The engine over real decoders

namespace {
// `floats` samples of a + b from frame `from` on.
std::vector<float> sumFrom(const std::vector<float> &a, const std::vector<float> &b, qint64 from, size_t floats) {
    std::vector<float> want(floats);
    for (size_t i = 0; i < floats; ++i)
        want[i] = a[size_t(2 * from) + i] + b[size_t(2 * from) + i];
    return want;
}
} // namespace

TEST_F(EngineFixture, StartsIdleAndKeepsSpeedInRange) {
    makeEngine();
    const auto snap = engine->snapshot();
    EXPECT_EQ(snap.token, -1);
    EXPECT_FALSE(snap.running);
    EXPECT_EQ(snap.positionMs(uptimeNanos()), 0);
    engine->setSpeed(3.0);
    ASSERT_TRUE(spinUntil([&] { return engine->snapshot().speed == 2.0; }));
    engine->setSpeed(0.1);
    ASSERT_TRUE(spinUntil([&] { return engine->snapshot().speed == 0.5; }));
}

TEST_F(EngineFixture, SessionWithoutDecodersReportsRateZero) {
    makeEngine();
    engine->load(std::make_shared<TrackSession>(7, QStringList{}, std::vector<std::shared_ptr<StemSource>>{}), true);
    ASSERT_TRUE(spinUntil([&] { return listener->count(EngineEvent::error) == 1; }));
    EXPECT_EQ(listener->of(EngineEvent::error)[0].token, 7);
    EXPECT_EQ(listener->of(EngineEvent::error)[0].message, "Unsupported sample rate 0");
    EXPECT_EQ(engine->snapshot().token, -1); // every session dropped
}

TEST_F(EngineFixture, OutputIsTheSumOfGainTimesStem) {
    const QStringList files = {makeStem("a", 440, 1.0), makeStem("b", 660, 1.0), makeStem("c", 1250, 1.0)};
    std::vector<std::vector<float>> ref;
    for (const auto &f : files)
        ref.push_back(reference(f));
    makeEngine();
    const float gains[] = {1.5625f, 0.f, 0.5f};
    engine->setMix({{"a", gains[0]}, {"b", gains[1]}, {"c", gains[2]}});
    engine->load(session(1, {"a", "b", "c"}, files), true);
    const qint64 frames = 30000;
    const auto out = render(frames);
    ASSERT_EQ(qint64(out.size()), 2 * frames);

    // The first chunk (1024 frames: every stem held 8192 before output began) ramps each stem from 1.0.
    std::vector<float> want(size_t(2 * frames));
    for (qint64 k = 0; k < frames; ++k)
        for (int ch = 0; ch < 2; ++ch) {
            double v = 0;
            for (int i = 0; i < 3; ++i) {
                const double g = k < 1024 ? 1.0 + double(k) * (gains[i] - 1.0) / 1024 : gains[i];
                v += g * ref[size_t(i)][size_t(2 * k + ch)];
            }
            want[size_t(2 * k + ch)] = float(v);
        }
    EXPECT_TRUE(matches(out, want, 2e-5, "sum-of-stems"));
    EXPECT_TRUE(engine->playing());
    EXPECT_FALSE(engine->buffering());
}

TEST_F(EngineFixture, MixChangeRampsOverOneChunkThenSkipsTheStem) {
    const auto a = sine(440, 2.0), b = sine(660, 2.0);
    makeEngine();
    engine->load(memory(1, {"a", "b"}, {a, b}), true);
    auto out = render(10000);
    engine->setMix({{"b", 0.f}});
    const auto more = render(30000);
    out.insert(out.end(), more.begin(), more.end());
    ASSERT_EQ(out.size(), 2u * 40000);

    // The gain of b per frame, where b is loud enough to measure it.
    auto measurable = [&](size_t k) { return std::fabs(b[2 * k]) > 0.05f; };
    auto gainOfB = [&](size_t k) { return (double(out[2 * k]) - a[2 * k]) / b[2 * k]; };
    size_t k1 = 0;
    for (size_t k = 10000; k < 40000 && !k1; ++k)
        if (measurable(k) && gainOfB(k) < 0.999)
            k1 = k;
    ASSERT_GT(k1, 0u) << "the mute never arrived";
    size_t k2 = k1;
    for (size_t k = k1 + 1; k < k1 + 1024 && k < 40000; ++k)
        if (measurable(k) && gainOfB(k) > 0.05)
            k2 = k;
    ASSERT_GT(k2, k1 + 10);
    // Frame k of an n-frame chunk starting at c plays at 1 - (k - c) / n.
    const double n = double(k2 - k1) / (gainOfB(k1) - gainOfB(k2));
    ASSERT_GE(n, 10.0);
    ASSERT_LE(n, 1024.5);
    const size_t len = size_t(std::lround(n));
    const size_t c = size_t(std::lround(double(k1) - (1.0 - gainOfB(k1)) * n));
    for (size_t k = c; k < c + len; ++k) {
        if (measurable(k)) {
            ASSERT_NEAR(gainOfB(k), 1.0 - double(k - c) / double(len), 2e-3) << "frame " << k;
        }
    }
    // From the next chunk on, the stem is gone entirely: output equals a.
    for (size_t k = c + len; k < 40000; ++k)
        ASSERT_EQ(out[2 * k], a[2 * k]) << "frame " << k;
}

TEST_F(EngineFixture, SeekGoesToTheFrameAndClamps) {
    const QStringList files = {makeStem("a", 440, 1.0), makeStem("b", 660, 1.0)};
    const auto a = reference(files[0]), b = reference(files[1]);
    makeEngine();
    engine->load(session(1, {"a", "b"}, files), true);
    render(5000);

    // (Whether the refill is quick enough to skip buffering is up to the decoders: see the test below.)
    engine->seekTo(500);
    ASSERT_TRUE(spinUntil([&] { return engine->snapshot().frame == 22050; }));
    const auto out = render(4000);
    ASSERT_EQ(out.size(), 2u * 4000);
    EXPECT_TRUE(matches(out, sumFrom(a, b, 22050, out.size()), 2e-5, "after-seek"));

    engine->seekTo(-100);
    ASSERT_TRUE(spinUntil([&] { return engine->snapshot().frame == 0; }));
    // Paused: playing, the last frame would start a drain that a test thread held up by a busy machine
    // could see end by its one-second deadline before it read the frame.
    engine->setPlaying(false);
    engine->seekTo(60'000);
    ASSERT_TRUE(spinUntil([&] { return engine->snapshot().frame == 44099; }));
    // One frame is left: the track plays out and ends.
    engine->setPlaying(true);
    render(1);
    ASSERT_TRUE(spinUntil([&] { return listener->count(EngineEvent::ended) == 1; }));
    EXPECT_EQ(listener->of(EngineEvent::ended)[0].token, 1);
    EXPECT_FALSE(engine->playing());
}

// A seek empties every stem: the engine buffers at the new frame until each one holds its start
// threshold again, then plays on from exactly there.
TEST_F(EngineFixture, SeekBuffersUntilEveryStemIsBackThenPlaysFromTheFrame) {
    const auto a = sine(440, 1.0), b = sine(660, 1.0);
    auto sa = std::make_shared<BufferSource>(44100, a, BufferSource::Mode::scripted);
    auto sb = std::make_shared<BufferSource>(44100, b, BufferSource::Mode::scripted);
    sa->feedAll();
    sb->feedAll();
    makeEngine();
    engine->load(
        std::make_shared<TrackSession>(1, QStringList{"a", "b"}, std::vector<std::shared_ptr<StemSource>>{sa, sb}),
        true);
    ASSERT_EQ(render(5000).size(), 2u * 5000);

    engine->seekTo(500);
    ASSERT_TRUE(spinUntil([&] { return engine->snapshot().frame == 22050 && engine->buffering(); }));
    ASSERT_TRUE(spinUntil([&] { return sa->seeks() == 1 && sb->seeks() == 1; }));
    sa->feedAll();
    sb->feed(StemEngine::kStartFrames - 1); // one frame short: still buffering
    std::vector<float> buf(2 * 512);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(output->pull(buf.data(), 512), 0);
        engine->wake();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(engine->buffering());
    sb->feedAll();
    const auto out = render(4000);
    ASSERT_EQ(out.size(), 2u * 4000);
    EXPECT_TRUE(matches(out, sumFrom(a, b, 22050, out.size()), 2e-5, "after-seek-buffered"));
    EXPECT_FALSE(engine->buffering());
}

TEST_F(EngineFixture, WaitsForEveryStemBeforeStarting) {
    const QStringList files = {makeStem("a", 440, 1.0), makeStem("b", 660, 1.0)};
    makeEngine();
    const qint64 t0 = uptimeNanos();
    std::vector<std::shared_ptr<StemSource>> ds = {
        decoder("a", files[0]), decoder("b", files[1], [](const FakeRequest &, FakeResponse &r) { r.delayMs = 400; })};
    auto s = std::make_shared<TrackSession>(1, QStringList{"a", "b"}, ds);
    engine->load(s, true);
    ASSERT_TRUE(spinUntil([&] { return engine->buffering(); }));
    // While b has nothing, nothing at all is mixed.
    std::vector<float> buf(2 * 512);
    while (uptimeNanos() - t0 < 250'000'000) {
        ASSERT_EQ(output->pull(buf.data(), 512), 0);
        engine->wake();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(engine->playing());
    EXPECT_EQ(output->tap() ? output->tap()->consumed() : 0, 0);
    // Once b arrives, output starts with every stem holding its start threshold.
    ASSERT_EQ(render(2048).size(), 2u * 2048);
    EXPECT_TRUE(engine->playing());
    EXPECT_GE(uptimeNanos() - t0, 380'000'000);
}

TEST_F(EngineFixture, StallBeyond60msTurnsIntoBuffering) {
    // b holds 30 000 frames and gets no more: the stem that runs dry.
    auto sa = std::make_shared<BufferSource>(44100, sine(440, 5.0));
    auto sb = std::make_shared<BufferSource>(44100, sine(660, 5.0), BufferSource::Mode::scripted);
    ASSERT_EQ(sb->feed(30000), 30000);
    makeEngine();
    engine->load(
        std::make_shared<TrackSession>(1, QStringList{"a", "b"}, std::vector<std::shared_ptr<StemSource>>{sa, sb}),
        true);
    ASSERT_EQ(render(20000).size(), 2u * 20000);
    ASSERT_TRUE(engine->playing());
    // Pull until b runs dry; the engine keeps playing what it holds, then reports buffering.
    std::vector<float> buf(2 * 1024);
    qint64 heard = 20000;
    ASSERT_TRUE(spinUntil([&] {
        heard += output->pull(buf.data(), 1024);
        engine->wake();
        return engine->buffering();
    }));
    EXPECT_FALSE(engine->playing());
    EXPECT_LE(heard, 30000) << "b held no more than that";
    // Late data: play resumes where it stopped.
    sb->feedAll();
    ASSERT_EQ(render(1000).size(), 2u * 1000);
    EXPECT_TRUE(engine->playing());
}

// The mixer's ring is sized by what the system granted its thread: a deeper ring, and a deeper lead,
// without real-time priority.
TEST_F(EngineFixture, RingDepthFollowsTheRealtimeGrant) {
    struct Restore {
        ~Restore() { Realtime::setBroker({}); }
    } restore;
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        Realtime::setBroker([granted] { return granted; });
        makeEngine();
        engine->load(memory(1, {"a"}, {sine(440, 2.0)}), true);
        ASSERT_TRUE(spinUntil([&] { return engine->playing(); }, 60000));
        EXPECT_EQ(engine->realtime(), granted);
        ASSERT_TRUE(output->tap());
        EXPECT_EQ(output->tap()->ring().capacityFrames(), OutputTap::ringFramesFor(44100, granted));
        engine.reset();
    }
}

// The sound server's own underruns (silence heard while the ring held plenty) are dropouts too: counted
// beside the ring's, with their longest gap, reported and logged.
TEST_F(EngineFixture, TheServersUnderrunsAreDropouts) {
    struct ServerOutput : ManualAudioOutput {
        std::atomic<qint64> count{0}, longestNanos{0};
        ServerGaps serverGaps() const override { return {count.load(), longestNanos.load()}; }
    };
    auto *out = new ServerOutput;
    output = out;
    engine = std::make_unique<StemEngine>(listener, std::unique_ptr<AudioOutput>(out));
    QSignalSpy reported(engine.get(), &StemEngine::dropoutsChanged);
    engine->load(memory(1, {"a"}, {sine(440, 5.0)}), true);
    ASSERT_TRUE(spinUntil([&] { return engine->playing(); }, 60000));
    std::vector<float> buf(2 * 4096);
    output->pull(buf.data(), 4096);
    EXPECT_EQ(engine->dropouts().count, 0);
    out->count = 2;
    out->longestNanos = 40'000'000;
    ASSERT_TRUE(spinUntil(
        [&] {
            output->pull(buf.data(), 441);
            return engine->dropouts().count >= 2 && engine->dropouts().longestMs >= 40 && reported.count() >= 1;
        },
        60000));
    EXPECT_TRUE(
        spinUntil([] { return Log::shared().read().contains(QStringLiteral("The sound dropped out")); }, 60000));
}

// The output counts what it plays for want of mixed audio: the first pull after the start is all audio
// (the ring was filled before the output started), a pull past what the stem holds leaves a gap that is
// counted, reported and logged once, and the silence of the buffering that follows is not counted again.
TEST_F(EngineFixture, CountsTheGapsTheOutputPlaysForWantOfAudio) {
    // Without real-time priority: the ring's target then holds nearly all that is fed below, so the
    // mixer runs dry and buffers without further pulls.
    Realtime::setBroker([] { return false; });
    auto sa = std::make_shared<BufferSource>(44100, sine(440, 5.0), BufferSource::Mode::scripted);
    ASSERT_EQ(sa->feed(20000), 20000);
    makeEngine();
    QSignalSpy reported(engine.get(), &StemEngine::dropoutsChanged);
    engine->load(std::make_shared<TrackSession>(1, QStringList{"a"}, std::vector<std::shared_ptr<StemSource>>{sa}),
                 true);
    ASSERT_TRUE(spinUntil([&] { return engine->playing(); }, 60000));
    const bool rt = engine->realtime();
    const qint64 first = StemEngine::primeFrames(
        StemEngine::ringTargetFrames(OutputTap::ringFramesFor(44100, rt), 44100, AppActivity::isActive(), rt));
    std::vector<float> buf(2 * 40000);
    EXPECT_EQ(output->pull(buf.data(), first), first);
    EXPECT_EQ(engine->dropouts().count, 0);

    // 20 000 frames fed, the stream not ended: a pull of 30 000 more runs dry.
    const qint64 got = output->pull(buf.data(), 30000);
    EXPECT_LT(got, 30000);
    ASSERT_TRUE(spinUntil([&] { return engine->dropouts().count == 1 && reported.count() == 1; }, 60000));
    EXPECT_GE(engine->dropouts().longestMs, (30000 - got) * 1000 / 44100);
    ASSERT_TRUE(spinUntil([&] { return engine->buffering(); }, 60000));
    EXPECT_TRUE(
        spinUntil([] { return Log::shared().read().contains(QStringLiteral("The sound dropped out")); }, 60000));

    // Buffering is silence by request: fed again, the output restarts without another count.
    sa->feedAll();
    ASSERT_EQ(render(4000).size(), 2u * 4000);
    EXPECT_EQ(engine->dropouts().count, 1);
    EXPECT_EQ(reported.count(), 1);
}

// An output that pulls on its own clock starves when the mixer falls behind: after a gap the mixer keeps
// a deeper lead. (An output pulled by its caller waits for the mixer: the tests that pull by hand keep
// the usual lead.)
TEST_F(EngineFixture, AGapDeepensTheLeadOfAClockedOutput) {
    // Without real-time priority the ring has room beyond the usual target.
    Realtime::setBroker([] { return false; });
    auto sa = std::make_shared<BufferSource>(44100, sine(440, 5.0), BufferSource::Mode::scripted);
    ASSERT_EQ(sa->feed(20000), 20000);
    makeEngine();
    output->setClocked(true);
    engine->load(std::make_shared<TrackSession>(1, QStringList{"a"}, std::vector<std::shared_ptr<StemSource>>{sa}),
                 true);
    ASSERT_TRUE(spinUntil([&] { return engine->playing(); }, 60000));
    const bool rt = engine->realtime();
    const qint64 usual =
        StemEngine::ringTargetFrames(OutputTap::ringFramesFor(44100, rt), 44100, AppActivity::isActive(), rt);
    std::vector<float> buf(2 * 40000);
    output->pull(buf.data(), StemEngine::primeFrames(usual));
    // 20 000 frames fed, the stream not ended: a pull of 30 000 more runs dry.
    EXPECT_LT(output->pull(buf.data(), 30000), 30000);
    ASSERT_TRUE(spinUntil([&] { return engine->dropouts().count == 1; }, 60000));
    ASSERT_TRUE(spinUntil([&] { return engine->leadMs() > usual * 1000 / 44100; }, 60000));
    // Fed again, the mixer fills the ring beyond the usual target.
    sa->feedAll();
    EXPECT_TRUE(spinUntil([&] { return output->tap()->ring().queuedFrames() > usual; }, 60000));
}

TEST_F(EngineFixture, OneErrorPerFailingToken) {
    const QString bad = tmp.filePath("bad.flac");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(50000, 'x'));
    }
    const QString good = makeStem("a", 440, 1.0);
    makeEngine();
    engine->load(session(5, {"a", "bad"}, {good, bad}), true);
    ASSERT_TRUE(spinUntil([&] { return listener->count(EngineEvent::error) == 1; }));
    const auto e = listener->of(EngineEvent::error)[0];
    EXPECT_EQ(e.token, 5);
    EXPECT_FALSE(e.message.isEmpty());
    // Asking again without a new load finds the same failure and stays quiet.
    engine->setPlaying(true);
    testutil::spinFor(200);
    EXPECT_EQ(listener->count(EngineEvent::error), 1);
    EXPECT_FALSE(engine->playing());
    // A new token fails again, and is reported again.
    engine->load(session(6, {"bad"}, {bad}), true);
    ASSERT_TRUE(spinUntil([&] { return listener->count(EngineEvent::error) == 2; }));
    EXPECT_EQ(listener->of(EngineEvent::error)[1].token, 6);
}

TEST_F(EngineFixture, GaplessHandOverAndEnd) {
    const QString f1 = makeStem("one", 440, 0.5), f2 = makeStem("two", 660, 0.5);
    const auto r1 = reference(f1), r2 = reference(f2);
    makeEngine();
    engine->load(session(1, {"mix"}, {f1}), true);
    engine->queueNext(session(2, {"mix"}, {f2}), 0);
    const auto out = render(44100);
    ASSERT_EQ(out.size(), 2u * 44100);
    std::vector<float> want(r1);
    want.insert(want.end(), r2.begin(), r2.end());
    EXPECT_TRUE(matches(out, want, 2e-5, "gapless"));
    ASSERT_TRUE(spinUntil([&] { return listener->count(EngineEvent::transition) >= 1; }));
    EXPECT_EQ(listener->of(EngineEvent::transition)[0].token, 2);
    ASSERT_TRUE(spinUntil([&] {
        render(256, 20);
        return listener->count(EngineEvent::ended) == 1;
    }));
    EXPECT_EQ(listener->of(EngineEvent::ended)[0].token, 2);
}

TEST_F(EngineFixture, NewRateRebuildsTheOutput) {
    makeEngine();
    engine->load(memory(1, {"mix"}, {sine(440, 0.3, 44100)}, 44100), true);
    engine->queueNext(memory(2, {"mix"}, {sine(660, 0.3, 48000)}, 48000), 0);
    render(13230);
    ASSERT_TRUE(spinUntil([&] {
        render(256, 20);
        return listener->count(EngineEvent::transition) == 1;
    }));
    EXPECT_EQ(listener->of(EngineEvent::transition)[0].token, 2);
    ASSERT_TRUE(spinUntil([&] {
        render(256, 20);
        const auto tap = output->tap();
        return tap && tap->rate() == 48000 && engine->snapshot().token == 2;
    }));
}

TEST_F(EngineFixture, LevelsFollowTheHeardFrame) {
    // Ten whole periods per 256-frame block, so every block's RMS is that of the sine.
    const auto a = sine(44100.0 * 10 / 256, 2.0);
    makeEngine();
    engine->setMix({{"b", 0.f}});
    engine->load(memory(1, {"a", "b"}, {a, sine(660, 2.0)}), true);
    render(8192);
    std::vector<float> levels(2, -1.f);
    ASSERT_TRUE(spinUntil([&] {
        output->pull(2);
        return engine->levelsNow(levels);
    }));
    const auto &ref = a;
    const float peak = std::fabs(
        *std::max_element(ref.begin(), ref.end(), [](float x, float y) { return std::fabs(x) < std::fabs(y); }));
    EXPECT_NEAR(levels[0], peak / std::sqrt(2.0), 0.002); // the RMS of a sine
    EXPECT_NEAR(levels[1], 0.0, 1e-6);                    // muted after its first chunk
}

TEST_F(EngineFixture, ShutdownRunsQueuedCommandsAndReleasesEverything) {
    const QStringList files = {makeStem("a", 440, 1.0), makeStem("b", 660, 1.0)};
    makeEngine();
    engine->load(session(1, {"a", "b"}, files), true);
    render(2048);
    // Queued right before shutdown: run, then dropped with everything else.
    engine->queueNext(session(2, {"a", "b"}, files), 0);
    engine->load(session(3, {"a", "b"}, files), false);
    engine.reset();
    pool.reset(); // the decoders' owner: once it is gone, every source has been closed
    EXPECT_EQ(closed->load(), opened);
    EXPECT_EQ(opened, 6);
}

TEST_F(EngineFixture, ListenerGoneDropsEvents) {
    makeEngine();
    engine->load(std::make_shared<TrackSession>(9, QStringList{}, std::vector<std::shared_ptr<StemSource>>{}), true);
    std::weak_ptr<RecordingListener> weak = listener;
    listener.reset();
    EXPECT_TRUE(spinUntil([&] { return weak.expired(); }));
}

TEST_F(EngineFixture, SixStemsPlayingSeekingAndReloading) {
    // Run under the sanitizers too: every thread of the engine busy at once.
    QStringList names, files;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("s%1").arg(i);
        files << makeStem(names.back(), 300 + 110 * i, 3.0);
    }
    makeEngine();
    EqParams eq;
    eq.filters = EqFilter::graphic({3, 0, -2, 0, 4, 0, 0, 2, 0, -1});
    engine->setEqParams(eq);
    engine->load(session(1, names, files), true);
    std::vector<float> levels(6);
    qint64 token = 1;
    for (int round = 0; round < 12; ++round) {
        const auto out = render(3000);
        for (float v : out)
            ASSERT_TRUE(std::fabs(v) <= StemEngine::kCeiling) << v;
        engine->levelsNow(levels);
        (void)engine->positionMs();
        QHash<QString, float> mix;
        for (int i = 0; i < 6; ++i)
            mix.insert(names[i], float((round + i) % 3) * 0.6f);
        engine->setMix(mix);
        engine->setMasterGain(round % 2 ? 0.5f : 1.f);
        if (round % 4 == 1)
            engine->setEqParams(std::nullopt);
        if (round % 4 == 3)
            engine->setEqParams(eq);
        if (round % 3 == 0)
            engine->seekTo(200 * round);
        if (round % 5 == 4) {
            engine->load(session(++token, names, files), true);
            engine->queueNext(session(++token, names, files), 0);
        }
    }
    ASSERT_GE(engine->snapshot().token, 1);
    engine.reset();
    pool.reset();
    EXPECT_EQ(closed->load(), opened);
}

TEST_F(EngineFixture, ChainRunsEqThenMasterRampThenLimiter) {
    const std::vector<std::vector<float>> ref = {sine(500, 1.0), sine(1000, 1.0), sine(2000, 1.0)};
    EqParams eq;
    eq.filters = EqFilter::graphic({0, 0, 0, 0, 15, 15, 15, 0, 0, 0}); // loud enough for the limiter
    eq.preampDb = 1;
    makeEngine();
    engine->setEqParams(eq);
    engine->setMasterGain(0.8f);
    engine->load(memory(1, {"a", "b", "c"}, ref), true);
    const qint64 frames = 20000;
    const auto out = render(frames);
    ASSERT_EQ(qint64(out.size()), 2 * frames);

    // The same chain offline: the sum of the stems, the equaliser, the master ramp over the first chunk
    // (from 1.0), then the limiter.
    std::vector<float> want(size_t(2 * frames), 0.f);
    for (const auto &r : ref)
        for (size_t i = 0; i < want.size(); ++i)
            want[i] += r[i];
    Equalizer chain;
    chain.configure(eq, 44100);
    chain.process(want.data(), int(frames));
    MixKernels::rampGain(want.data(), 1024, 1.f, 0.8f);
    MixKernels::rampGain(want.data() + 2048, int(frames - 1024), 0.8f, 0.8f);
    Limiter limiter(StemEngine::kCeiling);
    limiter.release = Limiter::releaseFor(44100);
    limiter.process(want.data(), int(frames));
    EXPECT_TRUE(matches(out, want, 1e-4, "chain"));
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, StemEngine::kCeiling + 1e-6f); // float rounding of gain x peak
    EXPECT_GT(peak, 0.98f);                        // the limiter was working
}

// A mix change is not left behind the lead the mixer keeps: what it wrote beyond a short part of the
// output's ring is mixed again from the chunk there, with the chain as it stood, so the output is exactly
// what it would have been had the change come at that chunk.
TEST_F(EngineFixture, AMixChangeIsMixedIntoTheAudioWrittenAhead) {
    struct Restore {
        ~Restore() { AppActivity::resetForTests(); }
    } restore;
    AppActivity::setPhone(false); // in the background the lead is deepest
    struct Row {
        const char *name;
        double bSeconds; // the second stem's length: it may run out before or after the change is heard
        bool eq;         // loud enough for the limiter, so that both keep state across chunks
        bool eqChange;   // the change is the equaliser's rather than the mix's
    };
    const Row rows[] = {
        {"plain", 2.0, false, false},
        {"equaliser and limiter", 2.0, true, false},
        {"stem ran out before", 0.25, false, false},
        {"stem runs out in the part mixed again", 0.5, false, false},
        {"an equaliser change", 2.0, true, true},
    };
    const int rate = 44100;
    const qint64 pulled = 10000, frames = 40000;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::vector<float>> stems = {sine(500, 2.0), sine(2000, row.bSeconds)};
        EqParams eq, eqAfter;
        eq.filters = EqFilter::graphic({6, 0, 0, 0, 15, 15, 15, 0, 0, 0});
        eqAfter.filters = EqFilter::graphic({0, 0, 0, 9, 0, 0, -6, 0, 0, 0});
        makeEngine();
        if (row.eq)
            engine->setEqParams(eq);
        engine->load(memory(1, {"a", "b"}, stems), true);
        std::vector<float> out = render(pulled);
        const auto tap = output->tap();
        ASSERT_TRUE(tap);
        const qint64 lead = StemEngine::ringTargetFrames(tap->ring().capacityFrames(), rate, false, true);
        ASSERT_TRUE(spinUntil([&] { return tap->ring().queuedFrames() + StemEngine::kChunkFrames > lead; }));
        const qint64 before = engine->remixes();
        if (row.eqChange)
            engine->setEqParams(eqAfter);
        else
            engine->setMix({{"b", 0.f}});
        ASSERT_TRUE(spinUntil([&] { return engine->remixes() > before; }));
        const auto more = render(frames - pulled);
        out.insert(out.end(), more.begin(), more.end());
        ASSERT_EQ(qint64(out.size()), 2 * frames);

        // The chunks as the mixer cuts them (short where a stem runs out), and the first that starts a
        // kept part of the ring past what had been pulled: from there on b ramps out over one chunk.
        std::vector<qint64> starts = {0};
        while (starts.back() < frames) {
            qint64 n = StemEngine::kChunkFrames;
            for (const auto &s : stems)
                if (qint64(s.size() / 2) > starts.back())
                    n = std::min(n, qint64(s.size() / 2) - starts.back());
            starts.push_back(starts.back() + n);
        }
        const qint64 keep = StemEngine::remixKeepFrames(rate, tap->largestPull());
        const auto at = std::lower_bound(starts.begin(), starts.end(), pulled + keep);
        ASSERT_NE(at + 1, starts.end());
        const qint64 c = *at, len = *(at + 1) - c;
        EXPECT_LT(c - pulled, keep + StemEngine::kChunkFrames) << "heard later than the kept part and a chunk";

        std::vector<float> want(size_t(2 * frames), 0.f);
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            const qint64 s0 = starts[k], n = std::min(starts[k + 1], frames) - s0;
            const float from = s0 < c || row.eqChange ? 1.f : 0.f, to = from;
            for (size_t i = 0; i < stems.size(); ++i) {
                std::vector<float> piece(size_t(2 * n), 0.f);
                const qint64 have = std::clamp<qint64>(qint64(stems[i].size() / 2) - s0, 0, n);
                std::copy_n(stems[i].begin() + 2 * s0, 2 * have, piece.begin());
                MixKernels::addRamped(want.data() + 2 * s0, piece.data(), int(n), i == 0 ? 1.f : (s0 == c ? 1.f : from),
                                      i == 0 ? 1.f : to, nullptr, nullptr);
            }
        }
        if (row.eq) {
            // A new equaliser takes over at the chunk mixed again, its filters carrying on from the old.
            Equalizer chain;
            chain.configure(eq, rate);
            const qint64 switchAt = row.eqChange ? c : frames;
            chain.process(want.data(), int(switchAt));
            chain.configure(eqAfter, rate);
            chain.process(want.data() + 2 * switchAt, int(frames - switchAt));
        }
        Limiter limiter(StemEngine::kCeiling);
        limiter.release = Limiter::releaseFor(rate);
        limiter.process(want.data(), int(frames));
        EXPECT_TRUE(matches(out, want, 1e-5, QString("remix-%1").arg(&row - rows)));
        EXPECT_GE(len, 1);
        engine.reset();
    }
}

// Away from normal speed a mix change is heard within the kept part of the ring too: the stretcher starts
// again a little before the frame mixed again, and its new audio fades in over what the ring held there.
// The join clicks in neither way a click shows: no sample steps further than the tones themselves can
// (the sum of each tone's amplitude times its angular step), and no 6 ms window carries more energy than
// the unchanged mix's loudest (a decibel of slack).
TEST_F(EngineFixture, AMixChangeAtAnotherSpeedIsJoinedWithoutAClick) {
    struct Restore {
        ~Restore() { AppActivity::resetForTests(); }
    } restore;
    AppActivity::setPhone(false); // in the background the lead is deepest
    const int rate = 44100;
    const double speed = 1.25;
    const float amp = 0.06f;
    const std::vector<double> hz = tonelevels::sixTones();
    const std::vector<double> aHz(hz.begin(), hz.begin() + 3), bHz(hz.begin() + 3, hz.end());
    const std::vector<std::vector<float>> stems = {tonelevels::tones(aHz, amp, rate, 4 * rate),
                                                   tonelevels::tones(bHz, amp, rate, 4 * rate)};
    const qint64 pulled = 20000, frames = 60000, window = 256;
    // Played through once unchanged, once with b brought down after `pulled` frames.
    const auto play = [&](bool change, std::vector<float> &out) {
        makeEngine();
        engine->setSpeed(speed);
        engine->load(memory(1, {"a", "b"}, stems), true);
        out = render(pulled);
        const auto tap = output->tap();
        ASSERT_TRUE(tap);
        const qint64 lead = StemEngine::ringTargetFrames(tap->ring().capacityFrames(), rate, false, true);
        ASSERT_TRUE(spinUntil([&] { return tap->ring().queuedFrames() + StemEngine::kChunkFrames > lead; }));
        ASSERT_GT(lead, rate / 4);
        if (change) {
            const qint64 before = engine->remixes();
            engine->setMix({{"b", 0.25f}});
            ASSERT_TRUE(spinUntil([&] { return engine->remixes() > before; }));
        }
        const auto more = render(frames - pulled);
        out.insert(out.end(), more.begin(), more.end());
        ASSERT_EQ(qint64(out.size()), 2 * frames);
        engine.reset();
    };
    std::vector<float> steady, changed;
    ASSERT_NO_FATAL_FAILURE(play(false, steady));
    ASSERT_NO_FATAL_FAILURE(play(true, changed));

    // Heard within a quarter of a second of what had been pulled, where the old lead still played before.
    const qint64 at = pulled + rate / 4;
    const tonelevels::Window w = tonelevels::measure(changed, at, 8192, rate, hz);
    for (size_t i = 0; i < hz.size(); ++i)
        EXPECT_NEAR(w.levelsDb[i], 20 * std::log10(i < 3 ? amp : 0.25 * amp), 1.0) << hz[i] << " Hz";

    double bound = 0;
    for (double f : hz)
        bound += amp * 2 * M_PI * f / rate;
    const auto loudest = [&](const std::vector<float> &v, qint64 &where) {
        double most = 0;
        for (qint64 k = rate / 4; k + window <= frames; k += window / 2) {
            double sum = 0;
            for (qint64 j = k; j < k + window; ++j)
                sum += double(v[size_t(2 * j)]) * v[size_t(2 * j)];
            if (sum > most) {
                most = sum;
                where = k;
            }
        }
        return std::sqrt(most / double(window));
    };
    qint64 where = 0, ignored = 0;
    const double ceiling = loudest(steady, ignored) * std::pow(10.0, 1.0 / 20);
    EXPECT_LE(loudest(changed, where), ceiling) << "a burst at frame " << where;
    for (qint64 k = rate / 4; k < frames; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_LE(std::abs(changed[size_t(2 * k + c)] - changed[size_t(2 * (k - 1) + c)]), 1.1 * bound)
                << "a step at frame " << k;
}

// A sound server takes its audio in blocks, all of a block at once: what a change leaves in the ring must
// cover the largest block the output has been taking, or the pull that comes while the change is mixed
// (and stretched) again runs dry.
TEST_F(EngineFixture, AChangeLeavesTheOutputAWholePull) {
    struct Restore {
        ~Restore() { AppActivity::resetForTests(); }
    } restore;
    AppActivity::setPhone(false);
    const int rate = 44100;
    const qint64 block = 3100; // 70 ms: a server's block for a 150 ms buffer
    const std::vector<std::vector<float>> stems = {sine(500, 8.0), sine(2000, 8.0)};
    for (const double speed : {1.0, 1.25, 0.8}) {
        SCOPED_TRACE(speed);
        makeEngine();
        engine->setSpeed(speed);
        engine->load(memory(1, {"a", "b"}, stems), true);
        std::vector<float> buf(size_t(2 * block));
        const auto pullBlock = [&] {
            const qint64 n = output->pull(buf.data(), block);
            engine->wake();
            return n;
        };
        ASSERT_FALSE(render(StemEngine::kChunkFrames).empty());
        const auto tap = output->tap();
        ASSERT_TRUE(tap);
        const qint64 lead = StemEngine::ringTargetFrames(tap->ring().capacityFrames(), rate, false, true);
        for (int change = 0; change < 6; ++change) {
            // Full to a chunk of source, which is more than a chunk of the ring below 1.0.
            ASSERT_TRUE(spinUntil([&] { return tap->ring().queuedFrames() + 2 * StemEngine::kChunkFrames > lead; }));
            ASSERT_EQ(pullBlock(), block);
            const qint64 before = engine->remixes();
            engine->setMix({{"b", change % 2 ? 1.f : 0.3f}});
            // The next block comes right after the change is taken.
            QDeadlineTimer deadline(testutil::kHangMs);
            while (engine->remixes() == before && !deadline.hasExpired())
                std::this_thread::yield();
            ASSERT_GT(engine->remixes(), before);
            EXPECT_EQ(pullBlock(), block) << "change " << change;
        }
        EXPECT_EQ(tap->dropouts().count, 0);
        engine.reset();
    }
}
