// The progress bar's waveform from stem envelopes and the mix, and the quality badge: tables of mixes,
// ranges and server samples that are not numbers.
#include "Playback/WaveformShape.h"
#include "Playback/QualityBadge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A stem whose peak envelope ramps from `from` to `to` over n buckets.
QList<float> ramp(float from, float to, int n = 64) {
    QList<float> out;
    for (int i = 0; i < n; ++i)
        out << from + (to - from) * float(i) / float(n - 1);
    return out;
}

Waveform stems(const QMap<QString, QList<float>> &s) {
    Waveform w;
    w.stems = s;
    return w;
}

bool allIn(const QList<float> &v, float lo, float hi) {
    return std::all_of(v.cbegin(), v.cend(), [&](float x) { return std::isfinite(x) && x >= lo && x <= hi; });
}
} // namespace

TEST(WaveformShape, NothingWithoutData) {
    EXPECT_FALSE(WaveformShape::envelope(std::nullopt, {}, {}));
    EXPECT_FALSE(WaveformShape::envelope(Waveform{}, {}, {}));
    EXPECT_TRUE(WaveformShape::shape({}, {}).isEmpty());
    EXPECT_EQ(WaveformShape::shape({-10, -20}, {}), (QList<float>{0.28f, 0.28f}));
}

TEST(WaveformShape, MixDbSumsWeightedStemsPerBucket) {
    // Shorter envelopes count as silence past their end; absent weights are 1.
    const QMap<QString, QList<float>> s{{"a", {1.0f, 0.5f, 0.25f}}, {"b", {0.0f, 0.5f}}};
    const QList<float> full = WaveformShape::mixDb(s);
    ASSERT_EQ(full.size(), 3);
    EXPECT_NEAR(full[0], 0.0, 1e-3);
    EXPECT_NEAR(full[1], 20 * std::log10(std::sqrt(0.5)), 1e-3);
    EXPECT_NEAR(full[2], 20 * std::log10(0.25), 1e-3);
    const QList<float> muted = WaveformShape::mixDb(s, {{"a", 0.0f}, {"b", 0.0f}});
    EXPECT_NEAR(muted[0], -120, 1e-3); // a silent bucket
    EXPECT_TRUE(WaveformShape::mixDb({}).isEmpty());
}

struct MixCase {
    const char *name;
    Mix mix;
    float minBar, maxBar; // every bar within
};

TEST(WaveformShape, TheMixReshapesTheBarsOnTheFullMixScale) {
    const Waveform w = stems({{"vocals", ramp(0.01f, 1.0f)}, {"drums", ramp(0.5f, 0.5f)}});
    const QStringList names{"vocals", "drums"};
    StemSetting mute;
    mute.muted = true;
    StemSetting solo;
    solo.solo = true;
    StemSetting loud;
    loud.level = 1.5f; // clamped to 1: weight 1.5625
    const MixCase cases[] = {
        {"default mix reaches the top", {}, 0.05f, 1.0f},
        {"all muted: every bar at its minimum", {{"vocals", mute}, {"drums", mute}}, 0.05f, 0.05f},
        {"solo of the flat quiet stem stays below the top", {{"drums", solo}}, 0.05f, 0.99f},
        {"a loud level stays within range", {{"vocals", loud}}, 0.05f, 1.0f},
    };
    for (const MixCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = WaveformShape::envelope(w, names, c.mix);
        ASSERT_TRUE(e);
        ASSERT_EQ(e->size(), 64);
        EXPECT_TRUE(allIn(*e, c.minBar, c.maxBar));
    }
    // The default mix: the loudest 1 % reach the top.
    EXPECT_FLOAT_EQ(WaveformShape::envelope(w, names, {})->last(), 1.0f);
    // A soloed flat stem: every bar equal, below the top since the full mix is louder.
    const auto soloed = *WaveformShape::envelope(w, names, {{"drums", solo}});
    EXPECT_FLOAT_EQ(soloed.first(), soloed.last());
    EXPECT_LT(soloed.first(), 1.0f);
}

TEST(WaveformShape, RangeIsClampedBetween6And24Db) {
    // 2 dB of audible range is spread over 6 dB; 60 dB is cut at 24 dB below the 99th percentile.
    QList<float> narrow, wide;
    for (int i = 0; i < 100; ++i) {
        narrow << -20.0f + 2.0f * float(i) / 99.0f;
        wide << -59.0f + 59.0f * float(i) / 99.0f;
    }
    const QList<float> n = WaveformShape::shape(narrow, narrow);
    EXPECT_NEAR(n.last(), 1.0, 1e-6);
    // The quietest value is 2 of 6 dB... below the top: t = 4/6.
    EXPECT_NEAR(n.first(), std::pow(4.0 / 6.0, 1.8) * 0.95 + 0.05, 1e-5);
    const QList<float> w = WaveformShape::shape(wide, wide);
    EXPECT_NEAR(w.first(), 0.05, 1e-6); // more than 24 dB down: at the floor
    EXPECT_NEAR(w.last(), 1.0, 1e-6);
    // Loudness curve of the original: shaped against itself.
    Waveform loud;
    loud.loudnessDb = narrow;
    EXPECT_EQ(*WaveformShape::envelope(loud, {}, {}), n);
}

// Envelopes and loudness come from a server: NaN and infinities must not reach the sort or the bars.
TEST(WaveformShape, ServerSamplesThatAreNotNumbersNeverReachTheBars) {
    struct Bad {
        const char *name;
        Waveform w;
    };
    Waveform loudNaN;
    loudNaN.loudnessDb = QList<float>{-10, kNan, -20, kInf, -kInf, -30, kNan};
    const Bad cases[] = {
        {"NaN stem samples", stems({{"vocals", {0.5f, kNan, 0.7f, kNan}}, {"drums", {kNan, kNan, 0.2f, 0.1f}}})},
        {"infinite stem samples", stems({{"vocals", {kInf, 0.3f, -kInf, 0.9f}}, {"drums", {kInf, kInf, 0.2f, 0.1f}}})},
        {"huge stem samples", stems({{"vocals", {3e38f, 3e38f, 0.2f}}, {"drums", {3e38f, 0.1f, 0.1f}}})},
        {"all NaN", stems({{"vocals", {kNan, kNan}}})},
        {"NaN loudness", loudNaN},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = WaveformShape::envelope(c.w, c.w.stemNames(), {});
        ASSERT_TRUE(e);
        EXPECT_TRUE(allIn(*e, 0.05f, 1.0f));
    }
    // A NaN sample reads as 0 (silence), an out-of-range one as 1.
    const QList<float> db = WaveformShape::mixDb({{"a", {kNan, 5.0f, -1.0f}}});
    EXPECT_NEAR(db[0], -120, 1e-3);
    EXPECT_NEAR(db[1], 0, 1e-3);
    EXPECT_NEAR(db[2], -120, 1e-3);
    // A NaN in the loudness reads as -120 dB: the lowest bar.
    const QList<float> s = WaveformShape::shape({kNan, -10}, {kNan, -10, -12});
    EXPECT_FLOAT_EQ(s[0], 0.05f);
}

TEST(QualityBadge, ReadsSourceStemsAndQuality) {
    struct Case {
        const char *name;
        SourceKind source;
        int stems;
        StemQuality wanted, effective;
        std::optional<QString> codec;
        std::optional<QString> badge;
    };
    const Case cases[] = {
        {"five stems at Standard",
         SourceKind::Stems,
         5,
         StemQuality::Standard,
         StemQuality::Standard,
         {},
         QStringLiteral("5 STEMS · OPUS 160")},
        {"server cannot make Opus",
         SourceKind::Stems,
         5,
         StemQuality::Standard,
         StemQuality::Lossless,
         {},
         QStringLiteral("5 STEMS · FLAC")},
        {"High", SourceKind::Stems, 6, StemQuality::High, StemQuality::High, {}, QStringLiteral("6 STEMS · OPUS 256")},
        {"Saver",
         SourceKind::Stems,
         4,
         StemQuality::Saver,
         StemQuality::Saver,
         {},
         QStringLiteral("4 STEMS · OPUS 96")},
        {"Lossless wanted",
         SourceKind::Stems,
         2,
         StemQuality::Lossless,
         StemQuality::Lossless,
         {},
         QStringLiteral("2 STEMS · FLAC")},
        {"original flac", SourceKind::Original, 0, StemQuality::High, StemQuality::High, QStringLiteral("flac"),
         QStringLiteral("ORIGINAL · FLAC")},
        {"original without codec",
         SourceKind::Original,
         0,
         StemQuality::High,
         StemQuality::High,
         {},
         QStringLiteral("ORIGINAL")},
        {"original empty codec", SourceKind::Original, 0, StemQuality::High, StemQuality::High, QString(),
         QStringLiteral("ORIGINAL")},
        {"nothing", SourceKind::None, 0, StemQuality::High, StemQuality::High, QStringLiteral("mp3"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QualityBadge::of(c.source, c.stems, c.wanted, c.effective, c.codec), c.badge);
    }
}
