#include "Engine/TimeStretcher.h"
#include "Core/Uptime.h"
#include "Engine/OutputTap.h"
#include "support/Stretched.h"
#include "support/ToneLevels.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

std::vector<float> sine(double freq, int rate, qint64 frames, float amp = 0.5f) {
    std::vector<float> v(size_t(2 * frames));
    for (qint64 k = 0; k < frames; ++k)
        v[size_t(2 * k)] = v[size_t(2 * k + 1)] = amp * float(std::sin(2 * M_PI * freq * double(k) / rate));
    return v;
}

// Upward zero crossings of the left channel per second.
double frequency(const std::vector<float> &v, int rate, qint64 from, qint64 frames) {
    int ups = 0;
    for (qint64 k = from + 1; k < from + frames; ++k)
        if (v[size_t(2 * (k - 1))] < 0 && v[size_t(2 * k)] >= 0)
            ++ups;
    return ups * double(rate) / double(frames);
}

std::vector<float> renderAll(OutputTap &tap, qint64 frames, qint64 piece, qint64 *filled = nullptr) {
    std::vector<float> out(size_t(2 * frames));
    qint64 total = 0;
    for (qint64 done = 0; done < frames; done += piece) {
        qint64 got = 0;
        tap.render(out.data() + 2 * done, std::min(piece, frames - done), 0, &got);
        total += got;
    }
    if (filled)
        *filled = total;
    return out;
}

}

TEST(TimeStretcher, KeepsPitchAndTakesSpeedTimesTheFrames) {
    const int rate = 44100;
    for (const double speed : {0.5, 0.75, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(speed);
        OutputTap tap(rate, 8 * rate);
        const auto src = sine(440, rate, 6 * rate);
        tap.setRunning(true);
        tap.setSpeedFactor(speed);
        // Stretched as it is written (what the ring has no room for waits), before any pull.
        ASSERT_EQ(tap.write(src.data(), 6 * rate), 6 * rate);
        EXPECT_NEAR(double(tap.ring().queuedFrames()), std::min(6.0 * rate / speed, 8.0 * rate), 8192.0);
        const qint64 frames = 2 * rate;
        qint64 filled = 0;
        const auto out = renderAll(tap, frames, 1024, &filled);
        EXPECT_EQ(filled, frames);
        // Source taken = speed x output, give or take what the stretcher holds inside.
        const qint64 held = 8192;
        EXPECT_NEAR(double(tap.consumed()), speed * double(frames), double(held));
        // Same pitch: 440 Hz after the start.
        EXPECT_NEAR(frequency(out, rate, rate / 2, rate), 440.0, 3.0);
    }
}

TEST(TimeStretcher, NormalSpeedIsBitForBitAndLeavingTheStretcherIsClean) {
    const int rate = 48000;
    OutputTap tap(rate, 4 * rate);
    std::vector<float> src(size_t(2 * 3 * rate));
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = float(std::sin(double(i) * 0.001)) * 0.3f + float(i % 7) * 1e-7f;
    tap.write(src.data(), 3 * rate);
    tap.setRunning(true);
    auto out = renderAll(tap, rate / 2, 480);
    EXPECT_EQ(std::memcmp(out.data(), src.data(), out.size() * sizeof(float)), 0);
    // Through the stretcher for a while, then back: from there on the source is copied as is again. Stopped,
    // the tap keeps nothing of the stretched audio at the change.
    tap.setSpeedFactor(1.25);
    tap.pump(3 * rate);
    renderAll(tap, rate / 4, 480);
    tap.setRunning(false);
    tap.setSpeedFactor(1.0);
    tap.pump(3 * rate);
    tap.setRunning(true);
    const qint64 at = tap.consumed();
    ASSERT_GT(at, rate / 2);
    out = renderAll(tap, rate / 2, 480);
    EXPECT_EQ(std::memcmp(out.data(), src.data() + 2 * at, out.size() * sizeof(float)), 0);
}

TEST(TimeStretcher, FlushForgetsWhatItHeld) {
    const int rate = 44100;
    OutputTap tap(rate, 2 * rate);
    const auto loud = sine(1000, rate, rate, 0.8f);
    tap.setRunning(true);
    tap.setSpeedFactor(1.5);
    tap.write(loud.data(), rate);
    renderAll(tap, rate / 4, 512);
    tap.flush();
    EXPECT_EQ(tap.consumed(), 0);
    EXPECT_EQ(tap.backlogFrames(), 0);
    const std::vector<float> quiet(size_t(2 * rate), 0.f);
    tap.write(quiet.data(), rate);
    const auto out = renderAll(tap, rate / 4, 512);
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1e-3f) << "the old track leaked through";
}

TEST(TimeStretcher, AnEmptyRingIsSilenceAndTheClockHolds) {
    OutputTap tap(44100, 8192);
    tap.setRunning(true);
    tap.setSpeedFactor(0.75);
    std::vector<float> out(2 * 1024, 1.f);
    qint64 filled = -1;
    tap.render(out.data(), 1024, 0, &filled);
    EXPECT_EQ(filled, 0);
    for (float v : out)
        ASSERT_EQ(v, 0.f);
    EXPECT_EQ(tap.consumed(), 0);
    EXPECT_EQ(tap.presented(1'000'000'000'000, 1 << 20), 0);
}

// A mixer that falls behind mid-track writes nothing for a moment: the stretcher keeps what it holds (no
// silence goes into the track, the clock stays behind it) until the audio resumes; only the track's real
// end lets the rest out.
TEST(TimeStretcher, AMomentaryUnderrunInsertsNoSilenceAndTheEndStillComesOut) {
    const int rate = 44100;
    const double speed = 1.5;
    OutputTap tap(rate, 4 * rate);
    tap.setRunning(true);
    tap.setSpeedFactor(speed);
    const auto src = sine(440, rate, 2 * rate);
    std::vector<float> heard;
    std::vector<float> buf(2 * 1024);
    const auto pullUntilDry = [&] {
        for (int i = 0; i < 1000; ++i) {
            qint64 filled = 0;
            tap.render(buf.data(), 1024, 0, &filled);
            heard.insert(heard.end(), buf.begin(), buf.begin() + 2 * filled);
            if (filled == 0)
                return;
        }
        FAIL() << "the output never ran dry";
    };
    const qint64 far = uptimeNanos() + 3600'000'000'000;

    ASSERT_EQ(tap.write(src.data(), rate), rate); // the first second
    pullUntilDry();
    ASSERT_EQ(tap.backlogFrames(), 0);
    EXPECT_LT(tap.presented(far, std::numeric_limits<qint64>::max()), rate)
        << "the clock passed audio still inside the stretcher";

    ASSERT_EQ(tap.write(src.data() + 2 * rate, rate), rate); // the mixer catches up; then the track ends
    tap.setEnding();
    tap.pump(0);
    pullUntilDry();
    EXPECT_EQ(tap.presented(far, std::numeric_limits<qint64>::max()), 2 * rate);
    const qint64 frames = qint64(heard.size()) / 2;
    EXPECT_NEAR(double(frames), 2.0 * rate / speed, 2048.0);
    // No stretch of silence before the tail (a 440 Hz sine is near zero for a sample or two at a time).
    qint64 run = 0, longest = 0;
    for (qint64 k = 0; k < frames - 4096; ++k) {
        run = std::fabs(heard[size_t(2 * k)]) < 1e-3f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 16) << "silence was inserted where the ring ran dry";
}

// Six steady stems, one tone each, keep their levels through the player's stretcher: no window of a
// third of a second moves any of them by more than a decibel.
TEST(TimeStretcher, EveryStemKeepsItsLevel) {
    const int rate = 44100;
    const float amp = 0.0543f; // -25.3 dBFS each, as the demo's stems
    const std::vector<double> hz = tonelevels::sixTones();
    const auto src = tonelevels::tones(hz, amp, rate, 12 * rate);
    for (const double speed : {1.25, 1.5}) {
        SCOPED_TRACE(speed);
        TimeStretcher stretcher(rate);
        const auto out = stretched(stretcher, src, speed, 6 * rate);
        const auto s = tonelevels::summarise(out, rate / 2, 16384, rate, hz, 20 * std::log10(amp));
        for (size_t i = 0; i < hz.size(); ++i)
            EXPECT_LE(std::abs(s.worstErrorDb[i]), 1.0) << hz[i] << " Hz";
    }
}
