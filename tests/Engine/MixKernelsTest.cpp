/*
 * Checks the stereo mixing kernels against a plain reference computed in double. addRamped() adds
 * a stem to what the output already holds, under a linear gain ramp and an optional per-frame
 * envelope, and reports a level for each 256 frames; rampGain() scales a buffer in place.
 * meterBlocks() tells the caller how many levels to make room for.
 */
#include "Engine/MixKernels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<float> noise(int frames, unsigned seed) {
    std::vector<float> v(2 * frames);
    unsigned x = seed;
    for (auto &s : v) {
        x = x * 1664525u + 1013904223u;
        // The shift leaves 24 bits, so the cast to int cannot turn negative and the samples stay
        // within -1 to 1.
        s = float(int(x >> 8) % 20001 - 10000) / 10000.f;
    }
    return v;
}

// Reference: gain from + k * (to - from) / n, in double.
double refGain(int k, int n, float from, float to) { return from + double(k) * (double(to) - from) / n; }

}

TEST(MixKernels, RampAddsGainTimesStemPerSample) {
    struct Case {
        int n;
        float from, to;
        bool env;
    } cases[] = {{1024, 1.f, 1.f, false},  {1024, 1.f, 0.f, false}, {1024, 0.f, 1.5625f, false},
                 {700, 0.3f, 0.9f, false}, {1, 0.5f, 2.f, false},   {513, 1.f, 0.25f, true},
                 {256, 0.8f, 0.8f, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " from=" << c.from << " to=" << c.to);
        const auto src = noise(c.n, 7);
        std::vector<float> env(c.n);
        for (int k = 0; k < c.n; ++k)
            env[k] = float(std::cos(k * 0.001));
        std::vector<float> out(2 * c.n, 0.25f); // already holds the other side of a crossfade
        // Levels are written 8 floats apart, one per block. Starting at slot 3 and filling the
        // rest with -1 shows up a wrong stride or a write into a neighbouring slot.
        std::vector<float> levels(8 * MixKernels::meterBlocks(c.n), -1.f);
        MixKernels::addRamped(out.data(), src.data(), c.n, c.from, c.to, c.env ? env.data() : nullptr,
                              levels.data() + 3);
        for (int b = 0; b < MixKernels::meterBlocks(c.n); ++b) {
            double sum = 0;
            // The last block may be short: 700 frames give blocks of 256, 256 and 188, and 513 end
            // in a block of a single frame.
            const int first = 256 * b, last = std::min(c.n, first + 256);
            for (int k = first; k < last; ++k) {
                // The envelope multiplies the ramp. From 0.3 to 0.9 over 700 frames, frame 350 has
                // gain 0.6; with n = 1 the only frame plays at `from`.
                const double g = refGain(k, c.n, c.from, c.to) * (c.env ? env[k] : 1.0);
                for (int ch = 0; ch < 2; ++ch) {
                    const double want = 0.25 + g * src[2 * k + ch];
                    ASSERT_NEAR(out[2 * k + ch], want, 1e-5) << "frame " << k;
                    sum += (g * src[2 * k + ch]) * (g * src[2 * k + ch]);
                }
            }
            // The level is the RMS of the stem's own contribution after gain, over both channels,
            // without the 0.25 already in the output. It divides by the frames really in the
            // block, so a short one doesn't read low.
            EXPECT_NEAR(levels[8 * b + 3], std::sqrt(sum / (2.0 * (last - first))), 1e-5) << "block " << b;
            EXPECT_EQ(levels[8 * b + 2], -1.f); // other slots untouched
            EXPECT_EQ(levels[8 * b + 4], -1.f);
        }
    }
}

TEST(MixKernels, RampEndsExactlyAtTargetOnTheNextChunk) {
    // A mute ramps down over one chunk: frame k of n plays at (1 - k/n) of the old gain.
    const int n = 1024;
    std::vector<float> ones(2 * n, 1.f), out(2 * n, 0.f);
    MixKernels::addRamped(out.data(), ones.data(), n, 1.f, 0.f, nullptr, nullptr);
    EXPECT_FLOAT_EQ(out[0], 1.f);
    EXPECT_NEAR(out[2 * 512], 0.5f, 1e-6);
    // The last frame still plays at 1/1024; gain 0 belongs to the next chunk's first frame, so
    // chunks join without repeating a step.
    EXPECT_NEAR(out[2 * (n - 1) + 1], 1.f / n, 1e-6);
}

TEST(MixKernels, MasterRamp) {
    const int n = 100;
    std::vector<float> out(2 * n, 0.5f);
    MixKernels::rampGain(out.data(), n, 1.f, 0.f);
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR(out[2 * k], 0.5 * (1.0 - k / 100.0), 1e-6);
    std::vector<float> flat(2 * n, 0.5f);
    MixKernels::rampGain(flat.data(), n, 0.25f, 0.25f);
    for (float v : flat)
        ASSERT_FLOAT_EQ(v, 0.125f);
}

TEST(MixKernels, MeterBlocks) {
    // The count rounds up, so a partial block gets a level of its own, and no frames need none.
    EXPECT_EQ(MixKernels::meterBlocks(0), 0);
    EXPECT_EQ(MixKernels::meterBlocks(1), 1);
    EXPECT_EQ(MixKernels::meterBlocks(256), 1);
    EXPECT_EQ(MixKernels::meterBlocks(257), 2);
    EXPECT_EQ(MixKernels::meterBlocks(1024), 4);
}
