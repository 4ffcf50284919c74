#include "Engine/OutputTap.h"
#include "Core/Uptime.h"

#include <QElapsedTimer>
#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr qint64 ms = 1'000'000;
constexpr qint64 t0 = 1'000'000'000'000; // an uptime well above 0

void fill(OutputTap &tap, qint64 frames, float base = 0) {
    std::vector<float> v(size_t(frames) * 2);
    for (qint64 i = 0; i < frames; ++i)
        v[size_t(2 * i)] = v[size_t(2 * i + 1)] = base + float(i);
    ASSERT_EQ(tap.write(v.data(), frames), frames);
}

} // namespace

TEST(OutputTap, RingSizeForRate) {
    EXPECT_EQ(OutputTap::ringFramesFor(48000), 28800);
    EXPECT_EQ(OutputTap::ringFramesFor(44100), 26460);
    EXPECT_EQ(OutputTap::ringFramesFor(0), 4096);
    EXPECT_EQ(OutputTap::ringFramesFor(1000), 4096);
}

TEST(OutputTap, PresentedFrameClock) {
    struct Row {
        const char *what;
        qint64 latency;
        double speed;
        bool secondRender; // a second render of 1024 frames at t0 + 30 ms
        bool stopAfter;
        qint64 at; // presented() at t0 + at
        qint64 limit;
        qint64 expected;
    };
    const Row rows[] = {
        {"10 ms after the render", 0, 1.0, false, false, 10 * ms, 1 << 30, 480},
        {"never past what was taken", 0, 1.0, false, false, 100 * ms, 1 << 30, 1024},
        {"never past the limit", 0, 1.0, false, false, 10 * ms, 100, 100},
        {"latency not yet elapsed", 20 * ms, 1.0, false, false, 10 * ms, 1 << 30, 0},
        {"latency subtracted from a later start", 20 * ms, 1.0, true, false, 35 * ms, 1 << 30, 1024 - 720},
        {"double speed", 0, 2.0, false, false, 10 * ms, 1 << 30, 960},
        {"half speed", 0, 0.5, false, false, 10 * ms, 1 << 30, 240},
        {"stopped: time does not advance", 0, 1.0, true, true, 50 * ms, 1 << 30, 1024},
        {"stopped with latency", 10 * ms, 1.0, true, true, 50 * ms, 1 << 30, 1024 - 480},
        {"a clock far in the future cannot overflow", 0, 1.0, false, false, qint64(9e16), 1 << 30, 1024},
        {"a latency far in the future cannot overflow", qint64(9e16), 2.0, false, false, 10 * ms, 1 << 30, 0},
        {"before the render", 0, 1.0, false, false, -5 * ms, 1 << 30, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        OutputTap tap(48000, 8192);
        tap.setSpeedFactor(r.speed); // the writer stretches: the speed comes first
        fill(tap, 8192);             // the stretcher's windows hold some at double speed
        tap.setRunning(true);
        tap.setLatencyNanos(r.latency);
        std::vector<float> out(2048);
        tap.render(out.data(), 1024, t0);
        if (r.secondRender)
            tap.render(out.data(), 1024, t0 + 30 * ms);
        if (r.stopAfter)
            tap.setRunning(false);
        EXPECT_EQ(tap.presented(t0 + r.at, r.limit), r.expected);
    }
}

TEST(OutputTap, PresentedIsZeroBeforeARenderAndAfterFlush) {
    OutputTap tap(44100, 8192);
    EXPECT_EQ(tap.presented(t0, 1 << 30), 0);
    fill(tap, 2000);
    tap.setRunning(true);
    std::vector<float> out(2048);
    tap.render(out.data(), 1024, t0);
    EXPECT_GT(tap.presented(t0 + 10 * ms, 1 << 30), 0);
    tap.flush();
    EXPECT_EQ(tap.presented(t0 + 10 * ms, 1 << 30), 0);
    EXPECT_EQ(tap.consumed(), 0);
    EXPECT_EQ(tap.ring().queuedFrames(), 0);
}

TEST(OutputTap, StoppedRendersSilenceOfTheFullLengthAndLeavesTheRing) {
    OutputTap tap(48000, 8192);
    fill(tap, 100, 1);
    std::vector<float> out(2 * 5000, 9.0f);
    EXPECT_TRUE(tap.render(out.data(), 5000, t0));
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(tap.ring().queuedFrames(), 100);
    EXPECT_EQ(tap.presented(t0 + ms, 1 << 30), 0);
}

TEST(OutputTap, UnderrunIsSilenceAndDoesNotAdvanceTheClock) {
    OutputTap tap(48000, 16384);
    fill(tap, 5000, 1); // more than one 4096-frame piece
    tap.setRunning(true);
    std::vector<float> out(2 * 6000, 9.0f);
    EXPECT_FALSE(tap.render(out.data(), 6000, t0));
    for (qint64 i = 0; i < 5000; ++i)
        ASSERT_EQ(out[size_t(2 * i)], float(i + 1)) << i;
    for (qint64 i = 5000; i < 6000; ++i)
        ASSERT_EQ(out[size_t(2 * i + 1)], 0.0f) << i;
    EXPECT_EQ(tap.consumed(), 5000);
    EXPECT_EQ(tap.presented(t0 + 1000 * ms, 1 << 30), 5000);
}

// A track's last audio is heard out while the server keeps asking for more: the pulls that find the ring
// empty leave the clock where that audio was taken, so the heard position reaches the last frame.
TEST(OutputTap, TheRunOutReachesTheLastFrame) {
    OutputTap tap(48000, 8192);
    fill(tap, 2048);
    tap.setEnding();
    tap.setRunning(true);
    tap.setLatencyNanos(50 * ms); // what the server holds ahead of each pull
    std::vector<float> out(2 * 480);
    qint64 at = t0;
    for (int i = 0; i < 40; ++i, at += 10 * ms) // 10 ms pulls: 2048 frames, then 400 ms of silence
        tap.render(out.data(), 480, at);
    EXPECT_EQ(tap.consumed(), 2048);
    // The last audio, taken by the fifth pull, has played out by the last one.
    EXPECT_EQ(tap.presented(at, 1 << 30), 2048);
}

// The output counts the gaps it plays for want of mixed audio: not the silence before a start's first
// audio, not a stopped output, not the run-out after the engine said the end was written.
TEST(OutputTap, CountsGapsOnlyWhenAudioWasWanted) {
    struct Pull {
        qint64 write; // frames written to the ring before the pull
        qint64 pull;
        enum Before { none, stop, start, flush, ending } before = none;
    };
    struct Row {
        const char *what;
        std::vector<Pull> pulls;
        qint64 count;
        qint64 longest;
        qint64 last; // the latest gap
    };
    const Row rows[] = {
        {"a start before the first audio", {{0, 512}, {0, 512}, {1000, 1000}}, 0, 0, 0},
        {"a steady stream", {{1000, 1000}, {1000, 1000}}, 0, 0, 0},
        {"audio, then dry", {{1000, 1000}, {0, 256}}, 1, 256, 256},
        {"one gap across pulls", {{1000, 1000}, {0, 256}, {0, 300}}, 1, 556, 556},
        {"a pull that runs dry halfway", {{600, 1000}}, 1, 400, 400},
        {"two gaps, the longest kept", {{1000, 1000}, {0, 500}, {100, 100}, {50, 150}}, 2, 500, 100},
        {"a gap that ends midway and another begins", {{1000, 1000}, {0, 200}, {50, 150}}, 2, 200, 100},
        {"stopped by request", {{1000, 1000}, {0, 500, Pull::stop}, {0, 500}}, 0, 0, 0},
        {"a restart before its first audio", {{1000, 1000}, {0, 500, Pull::stop}, {0, 500, Pull::start}}, 0, 0, 0},
        {"after a flush", {{1000, 1000}, {0, 500, Pull::flush}}, 0, 0, 0},
        {"the end run out", {{1000, 1000}, {200, 500, Pull::ending}}, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        OutputTap tap(48000, 16384);
        tap.setRunning(true);
        std::vector<float> out(2 * 2048);
        for (const Pull &p : r.pulls) {
            switch (p.before) {
            case Pull::stop:
                tap.setRunning(false);
                break;
            case Pull::start:
                tap.setRunning(true);
                break;
            case Pull::flush:
                tap.flush();
                break;
            case Pull::ending:
                tap.setEnding();
                break;
            case Pull::none:
                break;
            }
            if (p.write > 0)
                fill(tap, p.write, 1);
            tap.render(out.data(), p.pull, t0);
        }
        EXPECT_EQ(tap.dropouts().count, r.count);
        EXPECT_EQ(tap.dropouts().longestFrames, r.longest);
        EXPECT_EQ(tap.dropouts().lastFrames, r.last);
    }
}

TEST(OutputTap, DeeperRingWithoutRealtimePriority) {
    EXPECT_EQ(OutputTap::ringFramesFor(48000, true), 28800);
    EXPECT_EQ(OutputTap::ringFramesFor(48000, false), 57600);
    EXPECT_EQ(OutputTap::ringFramesFor(1000, false), 4096);
}

TEST(OutputTap, NonFiniteSpeedIsIgnored) {
    OutputTap tap(48000, 8192);
    tap.setSpeedFactor(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(tap.speedFactor(), 1.0);
    tap.setSpeedFactor(1.5);
    EXPECT_EQ(tap.speedFactor(), 1.5);
}

// The output thread copies the ring while the writer stretches into it, changes speed (taking back what
// the ring holds) and flushes (seeks): nothing waits on the other side's work, and between two flushes the
// heard frame never goes back. Run under ThreadSanitizer too.
TEST(OutputTap, StressSpeedFlushAndSeekWhileTheOutputPulls) {
    const int rate = 44100;
    OutputTap tap(rate, OutputTap::ringFramesFor(rate));
    tap.setLatencyNanos(5 * ms);
    tap.setRunning(true);
    std::atomic<bool> stop{false};
    std::atomic<long> pulls{0};
    std::thread output([&] {
        std::vector<float> buf(2 * 256);
        while (!stop.load()) {
            tap.render(buf.data(), 256);
            pulls.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<float> chunk(2 * 512);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = float(std::sin(double(i) * 0.01)) * 0.2f;
    const double speeds[] = {1.0, 1.5, 0.5, 2.0, 1.0, 0.75, 1.25};
    qint64 written = 0, last = 0, backwards = 0;
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < 3000 && t.elapsed() < 20000; ++round) {
        if (tap.backlogFrames() > 0)
            tap.pump(512);
        else if (tap.ring().freeFrames() >= 1024)
            written += tap.write(chunk.data(), 512);
        if (round % 97 == 0)
            tap.setSpeedFactor(speeds[(round / 97) % 7]);
        if (round % 41 == 0)
            tap.setRunning(round % 82 != 0); // a pause now and then
        if (round % 251 == 0) {
            tap.flush(); // a seek: everything restarts from 0
            written = 0;
            last = 0;
        }
        const qint64 heard = tap.presented(uptimeNanos(), written);
        if (heard < last)
            ++backwards;
        last = std::max(last, heard);
        ASSERT_LE(heard, written);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    tap.setRunning(true);
    stop = true;
    output.join();
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(pulls.load(), 100);
}

// Whatever the speed, the output's pull is a copy of the ring: the stretching was done by the writer.
TEST(OutputTap, RenderOnlyCopiesTheRingAtAnySpeed) {
    for (const double speed : {1.0, 1.5, 0.75, 2.0}) {
        SCOPED_TRACE(speed);
        OutputTap tap(44100, 8192);
        tap.setSpeedFactor(speed);
        tap.setRunning(true);
        std::vector<float> v(2 * 3000);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = float(i) * 1e-4f;
        ASSERT_TRUE(tap.ring().write(v.data(), qint64(v.size())));
        std::vector<float> out(2 * 3000, 9.f);
        qint64 filled = 0;
        tap.render(out.data(), 1000, t0, &filled);
        tap.render(out.data() + 2000, 2000, t0 + 30 * ms, &filled);
        EXPECT_EQ(filled, 2000);
        EXPECT_EQ(out, v);
        EXPECT_EQ(tap.ring().queuedFrames(), 0);
    }
}

// Written at 1.5, the ring holds two thirds as many frames as the source had before the output has pulled
// any; the frames played map back to source frames at 1.5 each.
TEST(OutputTap, TheWriterStretchesBeforeTheOutputPulls) {
    const int rate = 44100;
    OutputTap tap(rate, OutputTap::ringFramesFor(rate));
    tap.setSpeedFactor(1.5);
    std::vector<float> src(size_t(2 * rate / 2));
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = 0.3f * float(std::sin(double(i / 2) * 0.05));
    ASSERT_EQ(tap.write(src.data(), rate / 2), rate / 2);
    EXPECT_NEAR(double(tap.ring().queuedFrames()), rate / 2 / 1.5, 4096.0);
    EXPECT_EQ(tap.backlogFrames(), 0);
    tap.setRunning(true);
    std::vector<float> out(2 * 4410);
    tap.render(out.data(), 4410, t0);
    EXPECT_NEAR(double(tap.consumed()), 1.5 * 4410, 2.0);
    EXPECT_EQ(tap.presented(t0 + 50 * ms, 1 << 30), qint64(1.5 * 2205));
}

// A speed change while playing: the ring keeps a short lead at the old speed, the source behind it is
// written again at the new one, and the heard source frame runs on without a jump or a step back.
TEST(OutputTap, SpeedChangeTakesEffectAfterTheKeptLeadAndThePositionRunsOn) {
    struct Row {
        const char *what;
        double from, to;
    };
    const Row rows[] = {
        {"normal to faster", 1.0, 1.5},
        {"normal to slower", 1.0, 0.5},
        {"stretched to normal", 1.25, 1.0},
        {"stretched to stretched", 0.75, 2.0},
    };
    const int rate = 44100;
    const qint64 keep = qint64(rate) * OutputTap::kSpeedChangeKeepMs / 1000;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        OutputTap tap(rate, OutputTap::ringFramesFor(rate));
        tap.setSpeedFactor(r.from);
        tap.setRunning(true);
        std::vector<float> src(size_t(2 * 1024));
        qint64 written = 0;
        // The writer keeps the ring full, as the engine does; the output pulls 441 frames per 10 ms.
        const auto top = [&] {
            while (tap.backlogFrames() > 0 && tap.pump(1024) > 0) {
            }
            while (tap.backlogFrames() == 0 && tap.ring().freeFrames() >= 4096) {
                for (qint64 k = 0; k < 1024; ++k)
                    src[size_t(2 * k)] = src[size_t(2 * k + 1)] = 0.2f * float(std::sin(double(written + k) * 0.03));
                written += tap.write(src.data(), 1024);
            }
        };
        std::vector<float> out(2 * 441);
        qint64 now = t0, last = 0, pulled = 0;
        float prev = 0, steepest = 0; // the largest step from one sample to the next: a click shows
        const auto pull = [&](qint64 frames) {
            for (qint64 done = 0; done < frames; done += 441) {
                top();
                qint64 filled = 0;
                tap.render(out.data(), 441, now, &filled);
                ASSERT_EQ(filled, 441) << "the output ran dry";
                for (qint64 k = 0; k < 441; ++k) {
                    steepest = std::max(steepest, std::fabs(out[size_t(2 * k)] - prev));
                    prev = out[size_t(2 * k)];
                }
                pulled += 441;
                now += 10 * ms;
                const qint64 heard = tap.presented(now, written);
                ASSERT_GE(heard, last);
                ASSERT_LE(heard - last, qint64(441 * std::max(r.from, r.to)) + 2) << "the position jumped";
                last = heard;
            }
        };
        pull(rate / 2);
        ASSERT_GT(tap.ring().queuedFrames(), keep * 2) << "the ring holds more than the kept lead";
        tap.setSpeedFactor(r.to);
        const qint64 atChange = tap.consumed();
        // The kept lead plays at the old speed, all that follows at the new one, long before the ring's
        // former content would have played out.
        pull(keep + 441);
        const qint64 afterKeep = tap.consumed();
        EXPECT_NEAR(double(afterKeep - atChange), r.from * double(keep) + r.to * 441, 4.0);
        pull(rate / 4);
        EXPECT_NEAR(double(tap.consumed() - afterKeep), r.to * double(rate / 4), 4.0);
        EXPECT_EQ(tap.dropouts().count, 0);
        // A 0.2 sine advancing 0.03 radians a source frame steps at most 0.012 a frame at double speed.
        EXPECT_LT(steepest, 0.03f) << "the join clicks";
    }
}

// The writer takes back what it wrote from a source frame on, only where the output keeps enough to play
// meanwhile and, when stretched, once the stretcher has let the frame out; at normal speed the frames
// written anew follow the kept ones exactly and the clock runs on.
TEST(OutputTap, RewindTakesBackFromASourceFrame) {
    struct Row {
        const char *what;
        double speed;
        qint64 from, keep;
        bool taken;
    };
    const Row rows[] = {
        {"past what is kept", 1.0, 3000, 1000, true}, {"the newest frames only", 1.0, 3999, 1000, true},
        {"nothing after it", 1.0, 4000, 1000, true},  {"would leave less than kept", 1.0, 1500, 1000, false},
        {"already played", 1.0, 500, 0, false},       {"still inside the stretcher", 1.5, 3999, 0, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        OutputTap tap(44100, 8192);
        tap.setSpeedFactor(r.speed);
        tap.setRunning(true);
        fill(tap, 4000);
        std::vector<float> buf(2 * 1000);
        tap.render(buf.data(), 1000, t0);
        const qint64 queued = tap.ring().queuedFrames();
        EXPECT_EQ(tap.rewindTo(r.from, r.keep), r.taken);
        if (!r.taken) {
            EXPECT_EQ(tap.ring().queuedFrames(), queued);
            continue;
        }
        EXPECT_EQ(tap.ring().queuedFrames(), r.from - 1000);
        EXPECT_EQ(tap.sourceAhead(8192), r.from); // where what is written ends
        fill(tap, 500, 10000);
        std::vector<float> rest(2 * 8192);
        const qint64 n = r.from - 1000 + 500;
        tap.render(rest.data(), n, t0 + 100 * ms);
        for (qint64 k = 0; k < n; ++k)
            ASSERT_EQ(rest[size_t(2 * k)], k < r.from - 1000 ? float(1000 + k) : float(10000 + k - (r.from - 1000)))
                << "frame " << k;
        EXPECT_EQ(tap.consumed(), r.from + 500);
    }
}

// Stretched audio is taken back from a source frame too: the stretcher starts again before it, its new
// audio fades in over what the ring held there without a step, and the clock carries on from the source
// frame at the join, not from where the stretcher started again.
TEST(OutputTap, RewindOfStretchedAudioRestartsTheStretcherBeforeTheFrame) {
    const int rate = 44100;
    const double speed = 1.25;
    const auto sine = [&](float amp, qint64 from, qint64 frames) {
        std::vector<float> v(size_t(2 * frames));
        for (qint64 k = 0; k < frames; ++k)
            v[size_t(2 * k)] = v[size_t(2 * k + 1)] = amp * float(std::sin(2 * M_PI * 440 * double(from + k) / rate));
        return v;
    };
    OutputTap tap(rate, rate);
    tap.setSpeedFactor(speed);
    tap.setRunning(true);
    const auto loud = sine(0.5f, 0, 2 * rate);
    ASSERT_EQ(tap.write(loud.data(), 2 * rate), 2 * rate); // what the ring has no room for waits
    std::vector<float> out(size_t(2 * 3 * rate));
    qint64 pulled = 0;
    const auto pull = [&](qint64 n) {
        tap.render(out.data() + 2 * pulled, n, t0 + pulled * 1'000'000'000 / rate);
        pulled += n;
    };
    pull(8192);
    const qint64 keep = rate / 10;
    const qint64 from = tap.sourceAhead(keep) + 1000;
    ASSERT_TRUE(tap.rewindTo(from, keep));
    const qint64 cut = pulled + tap.ring().queuedFrames();
    EXPECT_GE(cut - pulled, keep);
    EXPECT_NEAR(double(cut - pulled), double(keep) + 1000 / speed, 2.0);
    const auto quiet = sine(0.25f, from, rate);
    ASSERT_EQ(tap.write(quiet.data(), rate), rate);
    while (pulled < cut + 4096)
        pull(1024);
    // The clock at the join plus what played since, give or take the frame the anchors round to.
    EXPECT_NEAR(double(tap.consumed()), double(from) + double(pulled - cut) * speed, 2.0);
    pull(2 * 4096);
    float before = 0, after = 0, step = 0;
    for (qint64 k = 1; k < pulled; ++k) {
        const float v = out[size_t(2 * k)];
        if (k < cut)
            before = std::max(before, std::abs(v));
        else if (k > cut + OutputTap::kSpliceFrames)
            after = std::max(after, std::abs(v));
        step = std::max(step, std::abs(v - out[size_t(2 * (k - 1))]));
    }
    EXPECT_NEAR(before, 0.5f, 0.05f);
    EXPECT_NEAR(after, 0.25f, 0.05f);
    EXPECT_LT(step, 1.2 * 0.5 * 2 * M_PI * 440 / rate) << "the join steps";
}
