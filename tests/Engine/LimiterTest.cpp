/*
 * Checks the limiter on interleaved stereo buffers processed in place: a peak pulls the gain down
 * within its own frame, and quiet frames then let it climb back towards 1. Each test sets
 * `release` from the sample rate before process(), and the gain carries over between calls.
 */
#include "Engine/Limiter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Limiter, FullScaleSquareComesOutAtTheCeiling) {
    Limiter lim(0.985f);
    lim.release = Limiter::releaseFor(44100);
    std::vector<float> buf(2 * 4096);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = (i / 200) % 2 ? 1.0f : -1.0f;
    lim.process(buf.data(), 4096);
    for (float x : buf)
        EXPECT_NEAR(std::fabs(x), 0.985f, 1e-6f);
}

TEST(Limiter, ReleasesTowardsOneAfterAPeak) {
    Limiter lim(0.985f);
    lim.release = Limiter::releaseFor(44100);
    EXPECT_NEAR(lim.release, 0.000189f, 0.0000005f);
    std::vector<float> buf = {1.0f, 0.3f};
    lim.process(buf.data(), 1);
    EXPECT_FLOAT_EQ(buf[0], 0.985f);
    EXPECT_FLOAT_EQ(lim.gain, 0.985f);

    // Quiet frames recover by the fraction `release` per frame (120 ms time constant).
    std::vector<float> quiet(2 * 44100, 0.1f);
    lim.process(quiet.data(), 44100);
    float g = 0.985f;
    for (int k = 0; k < 44100; ++k) {
        g = g + (1 - g) * lim.release;
        // Exact equality needs the limiter's own float update repeated in the same order: the gain
        // moves first, then scales the frame, so frame 0 already plays one step above 0.985.
        EXPECT_EQ(quiet[size_t(2 * k)], 0.1f * g) << k;
    }
    // 120 ms in, about 63 % of the way back.
    EXPECT_NEAR((1 - quiet[2 * 5291] / 0.1f) / 0.015f, std::exp(-1.0f), 2e-3f);
    EXPECT_EQ(lim.gain, g);
}

TEST(Limiter, NeverExceedsTheCeilingAndIgnoresNonFiniteInput) {
    Limiter lim(0.985f);
    lim.release = Limiter::releaseFor(48000);
    std::vector<float> buf(2 * 10000);
    uint32_t s = 7;
    for (float &x : buf) {
        s = s * 1664525u + 1013904223u;
        x = float(int32_t(s) % 1000000) / 100000.0f; // up to +-10
    }
    buf[100] = std::numeric_limits<float>::infinity();
    buf[201] = std::nanf("");
    buf[302] = -std::numeric_limits<float>::infinity();
    lim.process(buf.data(), 10000);
    for (float x : buf) {
        ASSERT_TRUE(std::isfinite(x));
        EXPECT_LE(std::fabs(x), 0.985f + 1e-6f);
    }
    EXPECT_EQ(buf[100], 0.0f);
    EXPECT_EQ(buf[201], 0.0f);
    // A NaN let into the gain would survive each later update, and the ceiling divided by an
    // infinite peak would be 0.
    EXPECT_TRUE(std::isfinite(lim.gain));
    EXPECT_GT(lim.gain, 0.0f);
}
