/*
 * Checks a stereo equalizer from the outside: parameters go in through configure(), interleaved
 * left/right floats are filtered in place by process(), and the tests look at the resulting
 * samples, stages and filter memory. One test measures the gain of real sines and compares it with
 * the analytic response from EqMath. The others pin down when a new configuration may keep the
 * running filter state and when it has to start from zero, and how the preamp is derived. Calls
 * within a test build on each other, since the state left by one process() is what the next
 * configure() keeps or discards.
 */
#include "Engine/Equalizer.h"
#include "Dsp/EqMath.h"
#include "support/EqFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using fixtures::peak;

namespace {

// A fixed seed makes two calls return identical data. The shift leaves 24 bits, so the cast cannot
// go negative and samples lie in 0 to just under 0.5.
std::vector<float> noise(int frames) {
    std::vector<float> v(size_t(2 * frames));
    uint32_t s = 12345;
    for (float &x : v) {
        s = s * 1664525u + 1013904223u;
        x = float(int32_t(s >> 8) % 20000) / 40000.0f;
    }
    return v;
}

// Amplitude of the component at `freq` over a window of whole periods (one DFT bin).
double amplitude(const std::vector<float> &buf, int channel, int from, int count, double freq, double fs) {
    // Correlating with both cosine and sine makes the result independent of the phase shift the
    // filters add.
    double c = 0, s = 0;
    for (int i = 0; i < count; ++i) {
        const double ph = 2 * std::numbers::pi * freq * double(from + i) / fs;
        const double x = buf[size_t(2 * (from + i) + channel)];
        c += x * std::cos(ph);
        s += x * std::sin(ph);
    }
    // A sine of amplitude A sums to A * count / 2 against its own phase, hence the factor 2 /
    // count.
    return 2 * std::hypot(c, s) / count;
}

} // namespace

TEST(Equalizer, SineThroughTheChainMatchesTheResponse) {
    const int fs = 48000;
    EqParams p;
    p.filters = EqFilter::graphic({3, -2, 0, 4, 0, 0, -6, 0, 2, 5});
    p.filters << fixtures::filter(FilterType::LowShelf, 100, 4, 0.707f, 12, EqChannel::Both, "shelf")
              << fixtures::filter(FilterType::HighPass, 40, 0, 0.707f, 24, EqChannel::Left, "hp")
              << fixtures::filter(FilterType::LowPass, 9000, 0, 0.707f, 18, EqChannel::Right, "lp")
              << fixtures::filter(FilterType::Notch, 2600, 0, 4, 12, EqChannel::Right, "notch")
              << fixtures::filter(FilterType::AllPass, 500, 0, 0.7f, 12, EqChannel::Both, "ap")
              << fixtures::filter(FilterType::BandPass, 700, 0, 0.3f, 12, EqChannel::Left, "bp");
    // The expected response covers the filters alone, so the preamp is added separately as the -3
    // in the comparisons below.
    p.preampDb = -3;
    const std::vector<double> freqs = {31.25, 50, 100, 250, 1000, 3000, 4000, 8000, 12000, 16000};
    const std::vector<double> left = EqMath::response(p.filters, freqs, true, fs);
    const std::vector<double> right = EqMath::response(p.filters, freqs, false, fs);

    for (size_t k = 0; k < freqs.size(); ++k) {
        SCOPED_TRACE(freqs[k]);
        // A fresh instance per frequency keeps the ringing of the previous sine out of the
        // measurement.
        Equalizer eq;
        eq.configure(p, fs);
        // Two seconds are filtered but only the second one is measured, which gives the start-up
        // transient time to die away.
        const int frames = 2 * fs;
        std::vector<float> buf(size_t(2 * frames));
        for (int i = 0; i < frames; ++i)
            buf[size_t(2 * i)] = buf[size_t(2 * i + 1)] =
                float(0.25 * std::sin(2 * std::numbers::pi * freqs[k] * i / fs));
        // 96000 frames do not divide evenly by 1024, so the last block is a short one of 768
        // frames.
        for (int at = 0; at < frames; at += 1024) // in engine-sized blocks
            eq.process(buf.data() + 2 * at, std::min(1024, frames - at));
        const double gl = 20 * std::log10(amplitude(buf, 0, fs, fs, freqs[k], fs) / 0.25);
        const double gr = 20 * std::log10(amplitude(buf, 1, fs, fs, freqs[k], fs) / 0.25);
        EXPECT_NEAR(gl, left[k] - 3, 0.05);
        EXPECT_NEAR(gr, right[k] - 3, 0.05);
    }
}

TEST(Equalizer, OffLeavesTheBlockUntouchedAndKeepsTheStages) {
    Equalizer eq;
    EXPECT_FALSE(eq.enabled());
    EqParams p{{peak("a", 1000, 6)}, -2};
    eq.configure(p, 44100);
    ASSERT_TRUE(eq.enabled());
    std::vector<float> buf = noise(512);
    eq.process(buf.data(), 512);
    // This is a copy of the filter, while the pointer below refers to the live storage: one
    // detects changed state, the other a rebuilt stage list.
    const Biquad before = eq.stages()[0].filter;
    const Equalizer::Stage *where = eq.stages().data();

    eq.configure(std::nullopt, 44100);
    EXPECT_FALSE(eq.enabled());
    std::vector<float> quiet = noise(512);
    const std::vector<float> orig = quiet;
    eq.process(quiet.data(), 512);
    EXPECT_EQ(quiet, orig);

    // The same params later resume the existing stages with their state.
    eq.configure(p, 44100);
    EXPECT_TRUE(eq.enabled());
    ASSERT_EQ(eq.stages().size(), 1u);
    EXPECT_EQ(eq.stages().data(), where);
    EXPECT_EQ(eq.stages()[0].filter.zl1, before.zl1);
    // Without this the state comparison above could pass trivially, with zero on both sides.
    EXPECT_NE(before.zl1, 0.0);
}

// The rows run in order on one equalizer, so each keepsState is relative to the row before it;
// inserting or moving a row changes what its neighbours test.
TEST(Equalizer, CoefficientChangesKeepStateShapeChangesRebuild) {
    const int fs = 48000;
    struct Step {
        const char *what;
        EqParams params;
        int rate;
        size_t stages;
        bool keepsState;
    };
    // Stage counts follow from the slope, one section per started 12 dB: 24 and 18 both give two,
    // 30 gives three. With the single peak stage that makes 3, 3 and 4.
    EqFilter lp24 = fixtures::filter(FilterType::LowPass, 5000, 0, 0.707f, 24, EqChannel::Both, "lp");
    EqFilter lp18 = lp24;
    lp18.slope = 18;
    EqFilter lp30 = lp24;
    lp30.slope = 30;
    EqFilter off = peak("a", 1000, 5);
    off.on = false;
    const Step steps[] = {
        {"start", {{peak("a", 1000, 3), lp24}, 0}, fs, 3, false},
        {"gain only", {{peak("a", 1000, 5), lp24}, 0}, fs, 3, true},
        {"freq and q", {{peak("a", 1200, 5, 2), lp24}, -1}, fs, 3, true},
        {"slope 24 to 18: two sections either way", {{peak("a", 1200, 5, 2), lp18}, -1}, fs, 3, true},
        {"slope 18 to 30 adds a section", {{peak("a", 1200, 5, 2), lp30}, -1}, fs, 4, false},
        {"gain below threshold drops the stage", {{peak("a", 1200, 0.005f, 2), lp30}, -1}, fs, 3, false},
        {"gain back above threshold adds it", {{peak("a", 1200, 0.5f, 2), lp30}, -1}, fs, 4, false},
        {"channel change", {{peak("a", 1200, 0.5f, 2, EqChannel::Left), lp30}, -1}, fs, 4, false},
        {"filter off", {{off, lp30}, -1}, fs, 3, false},
        {"same again", {{off, lp30}, -1}, fs, 3, true},
        {"new rate", {{off, lp30}, -1}, 44100, 3, false},
        {"different id, same shape otherwise", {{lp30}, -1}, 44100, 3, true},
    };
    Equalizer eq;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // The state must be captured before configure(), which may replace the stages.
        std::vector<double> z;
        for (const auto &st : eq.stages())
            z.push_back(st.filter.zl1);
        eq.configure(s.params, s.rate);
        ASSERT_EQ(eq.stages().size(), s.stages);
        EXPECT_EQ(eq.fs(), s.rate);
        if (s.keepsState) {
            ASSERT_EQ(z.size(), s.stages);
            for (size_t i = 0; i < z.size(); ++i)
                EXPECT_EQ(eq.stages()[i].filter.zl1, z[i]);
        } else {
            // The stage count alone cannot reveal a rebuild: the channel change keeps four stages
            // and the new rate keeps three, yet both must start from zero.
            for (const auto &st : eq.stages())
                EXPECT_EQ(st.filter.zl1, 0.0);
        }
        // Coefficients always follow the params.
        std::vector<Biquad::Coeffs> expected;
        for (const EqFilter &f : s.params.filters)
            for (const auto &c : f.sections(s.rate))
                expected.push_back(c);
        // Matching by index relies on sections() yielding nothing for a filter that is off or
        // below the gain threshold, and on stages following filter order.
        for (size_t i = 0; i < expected.size(); ++i) {
            const Biquad &b = eq.stages()[i].filter;
            EXPECT_EQ((Biquad::Coeffs{b.b0, b.b1, b.b2, b.a1, b.a2}), expected[i]);
        }
        // Leaves non-zero filter memory behind, so the next row can tell kept state from cleared
        // state.
        std::vector<float> buf = noise(256);
        eq.process(buf.data(), 256);
    }
}

TEST(Equalizer, PreampAndChannelFlags) {
    Equalizer eq;
    EqParams p{{peak("l", 1000, 6, 1, EqChannel::Left), peak("r", 500, 6, 1, EqChannel::Right)}, -6};
    eq.configure(p, 48000);
    ASSERT_EQ(eq.stages().size(), 2u);
    EXPECT_TRUE(eq.stages()[0].left);
    EXPECT_FALSE(eq.stages()[0].right);
    EXPECT_FALSE(eq.stages()[1].left);
    EXPECT_TRUE(eq.stages()[1].right);
    EXPECT_FLOAT_EQ(eq.preamp(), std::pow(10.0f, -6.0f / 20.0f));

    // Preamp only: every sample scaled.
    Equalizer gainOnly;
    // With no filters at all, a non-zero preamp must still be applied.
    gainOnly.configure(EqParams{{}, -6}, 48000);
    std::vector<float> buf = {1, -1, 0.5f, 0.25f};
    gainOnly.process(buf.data(), 2);
    const float g = std::pow(10.0f, -6.0f / 20.0f);
    // Exact equality holds because each sample is multiplied once in single precision by the same
    // gain; -6 dB is about 0.501.
    EXPECT_EQ(buf, (std::vector<float>{g, -g, 0.5f * g, 0.25f * g}));

    // A non-finite preamp counts as 0 dB instead of muting or blasting the output.
    Equalizer nanPre;
    nanPre.configure(EqParams{{peak("a", 1000, 3)}, std::nanf("")}, 48000);
    EXPECT_EQ(nanPre.preamp(), 1.0f);
    // This value is finite in dB, but 10^(1e6 / 20) = 10^50000 overflows a float, so the fallback
    // has to cover the computed gain as well as the input.
    nanPre.configure(EqParams{{peak("a", 1000, 3)}, 1e6f}, 48000);
    EXPECT_EQ(nanPre.preamp(), 1.0f);
}
