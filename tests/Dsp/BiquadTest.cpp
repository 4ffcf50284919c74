// Cookbook sections checked against the ffmpeg CLI's biquad filters, which implement the same formulas.
#include "Dsp/Biquad.h"
#include "Dsp/EqFilter.h"
#include "support/TestUtil.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Frames in each response. The impulse fed to ffmpeg, its output and our buffer all share this
// length, so the two results can be compared index by index.
constexpr int kLen = 2048;

// The impulse response of one ffmpeg filter graph, computed in double precision by ffmpeg itself.
std::vector<double> ffmpegImpulse(const QString &filter, int fs) {
    // The directory is deleted when this object goes out of scope, so the output is read fully
    // into memory before the function returns.
    QTemporaryDir dir;
    std::vector<double> impulse(kLen, 0.0);
    impulse[0] = 1.0;
    const QString in = dir.filePath("in.raw"), out = dir.filePath("out.raw");
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // Headerless samples in host byte order, 2048 * 8 = 16384 bytes. They match the f64le input
    // format given below on a little-endian machine.
    f.write(reinterpret_cast<const char *>(impulse.data()), qint64(impulse.size() * sizeof(double)));
    f.close();
    QProcess p;
    // Options before -i describe the raw input, those after it the output. Arguments go as a list
    // without a shell, so the graph needs no quoting. The precision option is glued onto the end
    // of the text, so the graph has to be one filter that already has options.
    p.start("ffmpeg", {"-v", "error", "-f", "f64le", "-ar", QString::number(fs), "-ac", "1", "-i", in, "-af",
                       filter + ":precision=f64", "-f", "f64le", "-y", out});
    // A program that cannot start, or runs past the time limit, takes this branch too. ADD_FAILURE
    // is used because an ASSERT cannot stand in a function that returns a value; the empty result
    // then stops the caller at its size check.
    if (!p.waitForFinished(testutil::kHangMs) || p.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    QFile r(out);
    if (!r.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = r.readAll();
    std::vector<double> y(size_t(bytes.size()) / sizeof(double));
    memcpy(y.data(), bytes.constData(), y.size() * sizeof(double));
    return y;
}

// Our impulse response, run through the stereo processing path on the left channel.
std::vector<double> ourImpulse(const Biquad::Coeffs &c) {
    // A fresh section per call, so no state from an earlier case leaks into the response.
    Biquad b;
    b.setCoeffs(c);
    std::vector<float> buf(2 * kLen, 0.0f);
    buf[0] = 1.0f;
    b.process(buf.data(), kLen, true, false);
    std::vector<double> y(kLen);
    // Frames are interleaved, left at 2 * i and right at 2 * i + 1, so frame 3 is read from index
    // 6.
    for (int i = 0; i < kLen; ++i)
        y[size_t(i)] = buf[size_t(2 * i)];
    return y;
}

struct RefCase {
    FilterType type;
    int fs;
    double f0, gain, q;
    const char *ffmpeg; // graph with %1 f, %2 q, %3 gain
};

} // namespace

TEST(Biquad, MatchesFfmpegBiquadsSampleBySample) {
    const RefCase cases[] = {
        {FilterType::Peak, 44100, 1000, 6, 1.41, "equalizer=f=%1:t=q:w=%2:g=%3"},
        {FilterType::Peak, 48000, 60, -9.5, 0.7, "equalizer=f=%1:t=q:w=%2:g=%3"},
        {FilterType::LowShelf, 44100, 105, 5.5, 0.707, "lowshelf=f=%1:t=q:w=%2:g=%3"},
        {FilterType::LowShelf, 96000, 300, -4, 1.2, "lowshelf=f=%1:t=q:w=%2:g=%3"},
        {FilterType::HighShelf, 48000, 8000, 3, 0.707, "highshelf=f=%1:t=q:w=%2:g=%3"},
        {FilterType::HighShelf, 44100, 2500, -7, 0.5, "highshelf=f=%1:t=q:w=%2:g=%3"},
        {FilterType::LowPass, 44100, 5000, 0, 0.707, "lowpass=f=%1:t=q:w=%2"},
        {FilterType::HighPass, 48000, 80, 0, 1.3, "highpass=f=%1:t=q:w=%2"},
        {FilterType::BandPass, 44100, 1500, 0, 2, "bandpass=f=%1:t=q:w=%2"},
        {FilterType::Notch, 48000, 50, 0, 10, "bandreject=f=%1:t=q:w=%2"},
        {FilterType::AllPass, 44100, 700, 0, 0.9, "allpass=f=%1:t=q:w=%2"},
    };
    for (const RefCase &c : cases) {
        SCOPED_TRACE(c.ffmpeg);
        SCOPED_TRACE(c.fs);
        QString graph = QString::fromLatin1(c.ffmpeg);
        // The numbers put in contain no percent sign, so one replacement cannot disturb the next.
        // Graphs without a gain have no %3, and the last replacement then finds nothing.
        graph.replace("%1", QString::number(c.f0))
            .replace("%2", QString::number(c.q))
            .replace("%3", QString::number(c.gain));
        const std::vector<double> ref = ffmpegImpulse(graph, c.fs);
        // Has to stop the test here: after a failed ffmpeg run ref is empty, and the loop below
        // would read past its end.
        ASSERT_EQ(ref.size(), size_t(kLen));
        const std::vector<double> ours = ourImpulse(Biquad::design(c.type, c.fs, c.f0, c.gain, c.q));
        // Keeping only the largest error gives one message per case instead of up to 2048.
        double worst = 0;
        for (int i = 0; i < kLen; ++i)
            worst = std::max(worst, std::fabs(ours[size_t(i)] - ref[size_t(i)]));
        EXPECT_LT(worst, 2e-6) << graph.toStdString(); // ours is stored as 32-bit floats
    }
}

TEST(Biquad, ProcessesOnlyTheChannelsAsked) {
    Biquad b;
    b.setCoeffs(Biquad::design(FilterType::Peak, 48000, 1000, 12, 1));
    std::vector<float> buf(64);
    // The integer division i / 2 gives both channels of a frame the same value: indices 10 and 11
    // both hold sin(1.5). A difference between the channels afterwards can only come from the
    // channel flags.
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = float(std::sin(0.3 * double(i / 2)));
    const std::vector<float> orig = buf;
    b.process(buf.data(), 32, false, true);
    bool rightChanged = false;
    for (size_t i = 0; i < buf.size(); i += 2) {
        // Exact comparison on purpose: a channel that is switched off must keep its samples bit
        // for bit, not pass through a filter that nearly does nothing.
        EXPECT_EQ(buf[i], orig[i]);
        rightChanged |= buf[i + 1] != orig[i + 1];
    }
    EXPECT_TRUE(rightChanged);
    // The state of the skipped channel must stay at rest too, or old audio would ring out when
    // that channel is switched on later.
    EXPECT_EQ(b.zl1, 0.0);
    EXPECT_EQ(b.zl2, 0.0);
}

TEST(Biquad, NewSectionPassesAudioAndTinyStateIsFlushed) {
    Biquad b;
    // The 1e-30 sample shows that flushing applies to the state and not to the audio, which has to
    // come out unchanged however quiet it is.
    std::vector<float> buf = {0.5f, -0.25f, 1e-30f, 3.0f};
    b.process(buf.data(), 2, true, true);
    EXPECT_EQ(buf, (std::vector<float>{0.5f, -0.25f, 1e-30f, 3.0f}));

    // A decaying resonance ends in state below 1e-25, which is set to zero rather than left denormal.
    Biquad r;
    r.setCoeffs(Biquad::design(FilterType::LowPass, 48000, 1000, 0, 0.707));
    // One second of stereo at 48 kHz. For this low-pass a2 is about 0.83, so the state shrinks by
    // sqrt(0.83), about 0.91, per frame, and the fall from 1e-20 to 1e-25 takes roughly 125
    // frames.
    std::vector<float> tail(2 * 48000, 0.0f);
    tail[0] = tail[1] = 1e-20f;
    r.process(tail.data(), 48000, true, true);
    EXPECT_EQ(r.zl1, 0.0);
    EXPECT_EQ(r.zl2, 0.0);
    EXPECT_EQ(r.zr1, 0.0);
    EXPECT_EQ(r.zr2, 0.0);

    // A NaN that got in does not stay in the state.
    std::vector<float> bad = {std::nanf(""), 0.0f, 0.0f, 0.0f};
    r.process(bad.data(), 2, true, true);
    EXPECT_EQ(r.zl1, 0.0);
    EXPECT_EQ(r.zl2, 0.0);
}

TEST(Biquad, PairedSectionsMatchTwoPassesExactly) {
    struct Pair {
        FilterType a, b;
        double fa, fb, ga, gb, qa, qb;
    } pairs[] = {{FilterType::Peak, FilterType::Peak, 125, 4000, 6, -4, 1.41, 0.7},
                 {FilterType::LowShelf, FilterType::HighPass, 80, 30, 3, 0, 0.707, 2.5},
                 {FilterType::Notch, FilterType::AllPass, 1000, 9000, 0, 0, 5, 0.3}};
    for (const auto &p : pairs) {
        Biquad a1, b1, a2, b2;
        a1.setCoeffs(Biquad::design(p.a, 44100, p.fa, p.ga, p.qa));
        b1.setCoeffs(Biquad::design(p.b, 44100, p.fb, p.gb, p.qb));
        // Copied before any audio runs, so both routes start with the same coefficients and the
        // same state.
        a2 = a1;
        b2 = b1;
        std::vector<float> x(2 * 1000);
        unsigned seed = 11;
        for (auto &v : x) {
            // A fixed seed and unsigned wraparound make the noise the same on each run. After the
            // shift 23 bits remain, so the conversion to int stays non-negative and samples lie
            // between -1.0 and 0.999.
            seed = seed * 1103515245u + 12345u;
            v = float(int(seed >> 9) % 2000 - 1000) / 1000.f;
        }
        std::vector<float> y = x;
        for (int block = 0; block < 3; ++block) { // state carries across blocks alike
            // The buffers are not refilled, so each block filters the output of the one before and
            // a small difference would carry on into later blocks.
            a1.process(x.data(), 1000, true, true);
            b1.process(x.data(), 1000, true, true);
            Biquad::processPair(a2, b2, y.data(), 1000);
            // Compares bytes, which is stricter than ==: even 0.0 against -0.0 would fail. The
            // paired loop therefore has to do its arithmetic in the same order and precision as
            // two single passes.
            ASSERT_EQ(0, memcmp(x.data(), y.data(), x.size() * sizeof(float))) << "block " << block;
        }
        EXPECT_EQ(a1.zl1, a2.zl1);
        EXPECT_EQ(b1.zr2, b2.zr2);
    }
}
