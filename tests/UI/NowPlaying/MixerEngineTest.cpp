// The mixer's meters over a real stem engine: six tones of different loudness, pulled by hand.
#include "Core/Settings.h"
#include "Engine/BufferSource.h"
#include "Engine/ManualAudioOutput.h"
#include "Engine/StemEngine.h"
#include "Engine/TrackSession.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/NowPlaying/MixerModel.h"
#include "support/FakePlayer.h"
#include "support/ManualDelays.h"
#include "support/QuietEngineListener.h"
#include "support/TestUtil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// A stereo tone of `seconds` at 44.1 kHz.
std::vector<float> tone(double freq, double amplitude, double seconds) {
    const qint64 n = qint64(seconds * 44100);
    std::vector<float> out(size_t(2 * n));
    for (qint64 k = 0; k < n; ++k)
        out[size_t(2 * k)] = out[size_t(2 * k + 1)] = float(amplitude * std::sin(2 * M_PI * freq * double(k) / 44100));
    return out;
}
} // namespace

TEST(MixerEngine, MetersRankAsTheStemsLevelsAndFallToRestWhenPaused) {
    const QStringList names = {"vocals", "drums", "bass", "guitar", "piano", "other"};
    // Loudness order: other, vocals, piano, drums, guitar, bass.
    const double amplitude[] = {0.25, 0.08, 0.01, 0.04, 0.15, 0.4};
    auto listener = std::make_shared<QuietEngineListener>();
    auto *output = new ManualAudioOutput;
    StemEngine engine(listener, std::unique_ptr<AudioOutput>(output));
    std::vector<std::shared_ptr<StemSource>> sources;
    for (int i = 0; i < names.size(); ++i)
        sources.push_back(std::make_shared<BufferSource>(44100, tone(220 + 110 * i, amplitude[i], 20.0)));
    engine.load(std::make_shared<TrackSession>(1, names, std::move(sources)), true);

    QTemporaryDir dir;
    Settings settings(dir.path());
    ManualDelays delays;
    Overlays overlays(delays);
    FakePlayer player;
    // The levels of the frame the engine last published as heard: the test pulls the output by hand, so
    // reading at the wall clock's now would run past what was pulled whenever the machine is slow.
    player.setLevels([&engine](std::vector<float> &out) { return engine.levelsNow(out, engine.snapshot().nanos); });
    MixerModel model(NowPlayingDeps{.settings = &settings}, &player, &overlays);
    player.setStems(SourceKind::Stems, names);
    player.setPlayWhenReady(true);
    model.setShown(true);
    ASSERT_TRUE(model.ticking());

    const auto meters = [&] {
        std::vector<double> m;
        for (int i = 0; i < model.rowCount(); ++i)
            m.push_back(model.index(i).data(MixerModel::MeterRole).toDouble());
        return m;
    };
    const auto ranked = [&] {
        const std::vector<double> m = meters();
        return m[5] > m[0] && m[0] > m[4] && m[4] > m[1] && m[1] > m[3] && m[3] > m[2] && m[2] > 0;
    };
    // Each step of the mixer's own timer, a step's worth of output is pulled: however late the steps come,
    // the tones last far longer than the meters take to rank.
    QSignalSpy steps(&model, &QAbstractItemModel::dataChanged);
    const qint64 perStep = 44100 * MixerModel::tickMs / 1000;
    qsizetype seen = 0;
    bool pulled = false;
    ASSERT_TRUE(testutil::spinUntil([&] {
        if (steps.size() == seen)
            return false;
        seen = steps.size();
        if (pulled && ranked())
            return true;
        output->pull(perStep);
        pulled = true;
        engine.wake();
        return false;
    })) << "meters never ranked as the tones";
    // The loudest tone (0.4 of full scale, -11 dBFS as RMS) is near its place on the 48 dB scale.
    const double rms = 0.4 / std::sqrt(2.0);
    EXPECT_NEAR(meters()[5], (20 * std::log10(rms) + 48) / 48, 0.03);

    // Paused: the meters fall to rest, the timer stops, and nothing moves them any more. Timers fire in the
    // order they fall due, so by the time one of some six steps set now has fired, a running timer would
    // have stepped.
    player.setPlayWhenReady(false);
    ASSERT_TRUE(testutil::spinUntil([&] { return !model.ticking(); })) << "the meters never came to rest";
    for (const double m : meters())
        EXPECT_EQ(m, 0.0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    bool later = false;
    QTimer::singleShot(6 * MixerModel::tickMs, Qt::PreciseTimer, &model, [&later] { later = true; });
    ASSERT_TRUE(testutil::spinUntil([&] { return later; }));
    EXPECT_EQ(changed.size(), 0);
}
