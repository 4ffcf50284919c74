#include "CounterFixture.h"

#include "Engine/Crossfade.h"

#include <limits>

using testutil::spinUntil;

// ---- Fade arithmetic

TEST(Crossfade, EnvelopesKeepEqualPowerAndHoldAtTheEnd) {
    const int n = 5000;
    const qint64 len = 4096;
    std::vector<float> out(n), in(n);
    Crossfade::envelope(out.data(), n, 0, len, false);
    Crossfade::envelope(in.data(), n, 0, len, true);
    for (int k = 0; k < n; ++k) {
        const double x = std::min(double(k) / double(len), 1.0) * M_PI / 2;
        ASSERT_NEAR(out[size_t(k)], std::cos(x), 1e-7) << k;
        ASSERT_NEAR(in[size_t(k)], std::sin(x), 1e-7) << k;
        ASSERT_NEAR(double(out[size_t(k)]) * out[size_t(k)] + double(in[size_t(k)]) * in[size_t(k)], 1.0, 1e-6) << k;
    }
    EXPECT_EQ(in[n - 1], 1.f);
    // A chunk later in the fade continues the same curve.
    std::vector<float> part(300);
    Crossfade::envelope(part.data(), 300, 1000, len, true);
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ(part[size_t(k)], in[size_t(1000 + k)]);
}

TEST(Crossfade, WhenAFadeStartsAndHowLong) {
    Crossfade::Start base;
    base.fadeMs = 4000;
    base.nextQueued = true;
    base.sameRate = true;
    base.duration = 441000;
    base.rate = 44100;
    base.framePos = 441000 - 176400;
    base.nextBuffered = true;
    struct Case {
        const char *what;
        std::function<void(Crossfade::Start &)> change;
        qint64 length;
    } cases[] = {
        {"at the fade zone", [](auto &) {}, 176400},
        {"one frame before it", [](auto &s) { s.framePos -= 1; }, 0},
        {"no fade asked", [](auto &s) { s.fadeMs = 0; }, 0},
        {"nothing queued", [](auto &s) { s.nextQueued = false; }, 0},
        {"another rate", [](auto &s) { s.sameRate = false; }, 0},
        {"next failed", [](auto &s) { s.nextFailed = true; }, 0},
        {"next not buffered", [](auto &s) { s.nextBuffered = false; }, 0},
        {"current finished", [](auto &s) { s.currentFinished = true; }, 0},
        {"no duration", [](auto &s) { s.duration = 0; }, 0},
        {"rate 0", [](auto &s) { s.rate = 0; }, 0},
        {"under one frame", [](auto &s) { s.fadeMs = 1, s.rate = 999; }, 0},
        {"500 frames become 1024", [](auto &s) { s.fadeMs = 11, s.framePos = 441000 - 485; }, 1024},
        {"late start: what is left", [](auto &s) { s.framePos = 441000 - 5000; }, 5000},
        {"little left: still 1024", [](auto &s) { s.framePos = 441000 - 10; }, 1024},
        {"8 s on a 5 s track", [](auto &s) { s.fadeMs = 8000, s.duration = 220500, s.framePos = 0; }, 220500},
        {"8 s on a 5 s track, later", [](auto &s) { s.fadeMs = 8000, s.duration = 220500, s.framePos = 100000; },
         120500},
    };
    for (const auto &c : cases) {
        Crossfade::Start s = base;
        c.change(s);
        EXPECT_EQ(Crossfade::startLength(s), c.length) << c.what;
    }
}

TEST(StemEngineRules, DrainDeadlineSaturates) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    EXPECT_EQ(StemEngine::drainDeadline(1000, 44100, 44100), 1000 + 2'000'000'000);
    EXPECT_EQ(StemEngine::drainDeadline(0, 22050, 0), 22050 * 1'000'000'000LL + 1'000'000'000); // rate 0 as 1
    // About 58 hours of output at 44.1 kHz: written x 1e9 leaves 64 bits.
    const qint64 written = 44100LL * 3600 * 59;
    EXPECT_EQ(StemEngine::drainDeadline(5, written, 44100), 5 + 3600LL * 59 * 1'000'000'000 + 1'000'000'000);
    EXPECT_EQ(StemEngine::drainDeadline(1, max, 1), max);
    EXPECT_EQ(StemEngine::drainDeadline(max - 10, 1, 44100), max);
}

// ---- Hand-over through the engine, on frame counters

// Two tracks follow each other with no missing or repeated frame; the transition comes once the first
// frame of the second is heard; the last track plays to within 64 frames of its end before it ends.
TEST_F(CounterFixture, GaplessJoinAndEndAtBothRates) {
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        engine.reset();
        listener = std::make_shared<RecordingListener>();
        const qint64 da = rate * 6 / 10, db = rate / 2;
        makeEngine();
        engine->load(counterSession(1, da, rate), true);
        engine->queueNext(counterSession(2, db, rate), 0);
        qint64 transitionAt = -1;
        bool endedEarly = false;
        // Everything but the last 64 frames.
        const auto out = pullCounting(da + db - 64, [&](qint64 got) {
            if (transitionAt < 0 && listener->count(EngineEvent::transition) > 0)
                transitionAt = got;
            endedEarly = endedEarly || listener->count(EngineEvent::ended) > 0;
        });
        EXPECT_TRUE(runOf(out, 0, 1, 0, da));
        EXPECT_TRUE(runOf(out, da, 2, 0, db - 64));
        ASSERT_GE(transitionAt, da) << "announced before it was heard";
        EXPECT_LE(transitionAt, da + 8192);
        EXPECT_FALSE(endedEarly);
        ASSERT_EQ(listener->count(EngineEvent::transition), 1);
        EXPECT_EQ(listener->of(EngineEvent::transition)[0].token, 2);
        EXPECT_EQ(listener->of(EngineEvent::transition)[0].endedMs, da * 1000 / rate) << "the first stopped at its end";
        // The last 64 frames need not be heard for the end to come.
        ASSERT_TRUE(spinUntil([&] { return listener->count(EngineEvent::ended) == 1; }));
        EXPECT_EQ(listener->of(EngineEvent::ended)[0].token, 2);
        EXPECT_EQ(listener->of(EngineEvent::ended)[0].endedMs, db * 1000 / rate);
        EXPECT_EQ(output->tap() ? output->tap()->rate() : 0, rate);
    }
}

namespace {
// The mixer fades a queued track in only once every stem holds kBufferedFrames (or has ended); a track
// still short of that when the outgoing one ends follows gaplessly instead. The decoders run on their own
// threads and may lag behind a busy machine, so a test that checks a fade waits for them first.
bool buffered(const TrackSession &s) {
    return spinUntil([&] { return s.ready(Crossfade::kBufferedFrames) || s.finished(); });
}

// The output frame of a crossfade: outgoing frame `a` under cos, incoming `b` under sin, as the mixer
// sums them (in single precision).
float faded(double a, double b, qint64 k, qint64 len, bool outgoing) {
    const double x = std::min(double(k) / double(len), 1.0) * M_PI / 2;
    float v = 0.f;
    if (outgoing)
        v += float(std::cos(x)) * float(a);
    v += float(std::sin(x)) * float(b);
    return v;
}
}

// A fade of `fadeMs` from track 1 (`da` frames) into track 2: checks every output frame of it against
// the curves and answers where it began.
class FadeCheck {
public:
    static ::testing::AssertionResult check(const std::vector<float> &out, qint64 f, qint64 len, qint64 da,
                                            qint64 tail) {
        qint64 solved = 0;
        for (qint64 k = 0; k < len + tail; ++k) {
            const bool outgoing = f + k < da;
            const auto [al, ar] = outgoing ? CounterFixture::sample(1, f + k) : std::pair<double, double>{0, 0};
            const auto [bl, br] = CounterFixture::sample(2, k);
            const float l = out[size_t(2 * (f + k))], r = out[size_t(2 * (f + k) + 1)];
            if (std::fabs(l - faded(al, bl, k, len, outgoing)) > 2e-6 ||
                std::fabs(r - faded(ar, br, k, len, outgoing)) > 2e-6)
                return ::testing::AssertionFailure() << "fade frame " << k << " of " << len << ": " << l << ", " << r;
            // Both gains recovered from the two channels: their squares sum to 1.
            const double det = al * br - ar * bl;
            if (outgoing && std::fabs(det) > 1e-3) {
                const double c = (l * br - r * bl) / det, s = (al * r - ar * l) / det;
                if (std::fabs(c * c + s * s - 1.0) > 1e-3)
                    return ::testing::AssertionFailure() << "fade frame " << k << ": gains " << c << ", " << s;
                ++solved;
            }
        }
        if (len > 2048 && solved < len / 4)
            return ::testing::AssertionFailure() << "only " << solved << " frames measured";
        return ::testing::AssertionSuccess();
    }
};

// Over real decoders and the fake server, end to end; the other hand-overs run on in-memory sources.
TEST_F(CounterFixture, FourSecondCrossfade) {
    const int rate = 44100;
    const qint64 da = 6 * rate, db = 6 * rate, fade = 4 * rate;
    const QString a = makeCounter(1, da, rate), b = makeCounter(2, db, rate);
    makeEngine();
    const auto next = session(2, {"mix"}, {b});
    ASSERT_TRUE(buffered(*next));
    engine->load(session(1, {"mix"}, {a}), true);
    engine->queueNext(next, 4000);
    qint64 transitionAt = -1;
    const auto out = pullCounting(da + rate, [&](qint64 got) {
        if (transitionAt < 0 && listener->count(EngineEvent::transition) > 0)
            transitionAt = got;
    });
    const qint64 f = fadeStart(out, 1);
    ASSERT_GE(f, da - fade);
    ASSERT_LT(f, da - fade + StemEngine::kChunkFrames);
    const qint64 len = da - f; // the rest of the outgoing track
    EXPECT_TRUE(FadeCheck::check(out, f, len, da, 0));
    EXPECT_TRUE(runOf(out, f + len, 2, len, da + rate - f - len)); // then the incoming track alone
    ASSERT_GE(transitionAt, f) << "announced when mixed, before it was heard";
    EXPECT_LE(transitionAt, f + 8192);
    ASSERT_EQ(listener->count(EngineEvent::transition), 1);
    EXPECT_EQ(listener->of(EngineEvent::transition)[0].token, 2);
    // The outgoing track is left where its fade began.
    EXPECT_EQ(listener->of(EngineEvent::transition)[0].endedMs, f * 1000 / rate);
}

TEST_F(CounterFixture, ShortFadeLastsAtLeast1024FramesAndKeepsRising) {
    const int rate = 44100;
    const qint64 da = rate, db = rate; // 11 ms = 485 frames
    makeEngine();
    const auto next = counterSession(2, db, rate);
    engine->load(counterSession(1, da, rate), true);
    engine->queueNext(next, 11);
    const auto out = pullCounting(da + db - 2048);
    const qint64 f = fadeStart(out, 1);
    // Chunks stop at the fade zone, so even a zone shorter than a chunk is never stepped over.
    ASSERT_EQ(f, da - 485) << "the fade did not begin where its zone does";
    // The outgoing track ends inside the fade; the incoming one keeps rising over all 1024 frames.
    EXPECT_TRUE(FadeCheck::check(out, f, 1024, da, 200));
    EXPECT_TRUE(runOf(out, f + 1024, 2, 1024, db - 2048 - 1024));
}

TEST_F(CounterFixture, EightSecondFadeOnFiveSecondTrackStartsOnceTheNextIsThere) {
    const int rate = 44100;
    const qint64 da = 5 * rate, db = 5 * rate;
    makeEngine();
    engine->load(counterSession(1, da, rate), true);
    auto out = pullCounting(rate);
    const auto next = counterSession(2, db, rate);
    const qint64 queuedAt = output->tap()->consumed() + output->tap()->ring().queuedFrames();
    engine->queueNext(next, 8000);
    const auto more = pullCounting(da);
    out.insert(out.end(), more.begin(), more.end());
    const qint64 f = fadeStart(out, 1);
    ASSERT_GE(f, queuedAt);
    const qint64 len = da - f;
    ASSERT_GE(len, 1024);
    EXPECT_TRUE(FadeCheck::check(out, f, len, da, 0));
    EXPECT_TRUE(runOf(out, da, 2, len, qint64(out.size()) / 2 - da));
}

TEST_F(CounterFixture, SeekDuringAnUnheardFadeReturnsToTheOutgoingTrack) {
    const int rate = 44100;
    const qint64 da = 3 * rate, db = rate;
    makeEngine();
    const auto next = counterSession(2, db, rate);
    engine->load(counterSession(1, da, rate), true);
    engine->queueNext(next, 2000); // the fade zone starts at frame 44100
    pullCounting(42000);           // the mixer keeps about 120 ms ahead of the output
    // Let the mixer run into the fade while the listener still hears the outgoing track.
    ASSERT_TRUE(spinUntil([&] {
        engine->wake();
        const auto tap = output->tap();
        return tap->consumed() + tap->ring().queuedFrames() >= 44100 + 2048;
    })) << output->tap()->consumed()
        << " + " << output->tap()->ring().queuedFrames();
    EXPECT_EQ(listener->count(EngineEvent::transition), 0);
    engine->seekTo(500);
    ASSERT_TRUE(spinUntil([&] { return engine->snapshot().token == 1 && engine->snapshot().frame == 22050; }));
    // The outgoing track from the seek on, then the incoming one from its start, gapless.
    const auto out = pullCounting(da - 22050 + db - 64);
    EXPECT_TRUE(runOf(out, 0, 1, 22050, da - 22050));
    EXPECT_TRUE(runOf(out, da - 22050, 2, 0, db - 64));
    ASSERT_TRUE(spinUntil([&] { return listener->count(EngineEvent::ended) == 1; }));
    ASSERT_EQ(listener->count(EngineEvent::transition), 1);
    EXPECT_EQ(listener->of(EngineEvent::transition)[0].token, 2);
}

TEST_F(CounterFixture, RateChangeDrainsRebuildsAndTellsOnce) {
    const qint64 da = 44100 * 4 / 10, db = 48000 * 4 / 10;
    makeEngine();
    engine->load(counterSession(1, da, 44100), true);
    engine->queueNext(counterSession(2, db, 48000), 3000); // another rate: never faded
    qint64 transitionAt = -1;
    const auto out = pullCounting(da + db, [&](qint64 got) {
        if (transitionAt < 0 && listener->count(EngineEvent::transition) > 0)
            transitionAt = got;
    });
    EXPECT_TRUE(runOf(out, 0, 1, 0, da));
    EXPECT_TRUE(runOf(out, da, 2, 0, db));
    EXPECT_GE(transitionAt, da);
    EXPECT_EQ(output->tap()->rate(), 48000);
    ASSERT_TRUE(spinUntil([&] { return listener->count(EngineEvent::ended) == 1; }));
    ASSERT_EQ(listener->count(EngineEvent::transition), 1);
    EXPECT_EQ(listener->of(EngineEvent::transition)[0].token, 2);
}

// At 1.5 the output takes one and a half source frames per frame it plays; the clock counts source frames.
TEST_F(CounterFixture, SpeedConsumesSourceFramesAtItsRatio) {
    const int rate = 44100;
    makeEngine();
    engine->setSpeed(1.5);
    engine->load(memory(1, {"mix"}, {sine(440, 8.0)}), true);
    const qint64 frames = 2 * rate;
    const auto out = pullCounting(frames);
    ASSERT_EQ(qint64(out.size()), 2 * frames);
    const qint64 consumed = output->tap()->consumed();
    EXPECT_NEAR(double(consumed), 1.5 * double(frames), 8192.0); // within what the stretcher holds
    // The heard position is in source frames: what the output took (about 3 s into the track once 2 s were
    // played), less at most what the stretcher still holds. A decoder that fell behind on a slow machine
    // moves both together.
    EXPECT_TRUE(spinUntil([&] {
        engine->wake();
        const qint64 heard = engine->snapshot().frame;
        return heard <= consumed && double(consumed - heard) <= 8192.0;
    })) << engine->snapshot().frame
        << " of " << consumed;
}

// Away from normal speed the end of a track still comes out of the stretcher, and the end comes with it.
TEST_F(CounterFixture, StretchedTrackPlaysOutToItsEnd) {
    const int rate = 44100;
    const QString a = makeStem("a", 440, 6.0);
    makeEngine();
    engine->setSpeed(1.5);
    engine->load(session(1, {"mix"}, {a}), true);
    std::vector<float> buf(2 * 1024);
    qint64 heard = 0;
    QElapsedTimer t;
    t.start();
    // The drain's deadline is at least 7 s (the track's 6 s plus one) after the test starts: an end
    // within 6.5 s came out of the stretcher, not from the deadline.
    while (listener->count(EngineEvent::ended) == 0 && t.elapsed() < 6500) {
        heard += output->pull(buf.data(), 1024);
        engine->wake();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_EQ(listener->count(EngineEvent::ended), 1) << "the drain waited for its deadline";
    EXPECT_NEAR(double(heard), 6.0 * rate / 1.5, 2048.0);
}

// A speed change while playing is heard after the short lead the output keeps, not after the whole ring;
// the heard position runs on without stepping back, through the change and the stretched end.
TEST_F(CounterFixture, PositionRunsOnAcrossASpeedChangeToAStretchedEnd) {
    const int rate = 44100;
    const qint64 duration = 4 * rate;
    makeEngine();
    engine->load(memory(1, {"mix"}, {sine(440, 4.0)}), true);
    std::vector<float> buf(2 * 512);
    qint64 heard = 0, last = 0, backwards = 0;
    bool changed = false;
    QDeadlineTimer deadline(testutil::kHangMs);
    while (listener->count(EngineEvent::ended) == 0 && !deadline.hasExpired()) {
        const qint64 n = output->pull(buf.data(), 512);
        heard += n;
        engine->wake();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const StemEngine::Snapshot snap = engine->snapshot();
        if (snap.token == 1) {
            backwards += snap.frame < last;
            last = std::max(last, snap.frame);
        }
        if (!changed && heard >= rate) {
            changed = true;
            engine->setSpeed(1.5);
            // The output stands still until the mixer has taken the change.
            ASSERT_TRUE(spinUntil([&] { return output->tap()->speedFactor() == 1.5; }));
        }
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(listener->count(EngineEvent::ended), 1);
    EXPECT_EQ(backwards, 0);
    // Sampled between the mixer's looks, which a busy machine spaces out: the last sample before the end
    // event may lag the end by several pulls. A clock that lost the stretched tail would lag by seconds.
    EXPECT_GE(last, duration - rate / 2) << "the position stopped short of the end";
    // One second at normal speed and the kept lead, the rest at 1.5. Had the change waited for the ring
    // (600 ms at normal speed), a third of that more would have played.
    const qint64 keep = qint64(rate) * OutputTap::kSpeedChangeKeepMs / 1000;
    const double expected = double(rate + keep) + double(duration - rate - keep) / 1.5;
    EXPECT_NEAR(double(heard), expected, 4096.0);
}
