// Three songs from the fake Plex through the whole player: stems, then an original, then stems again,
// joined gaplessly. What the output plays equals the gains of each song's mix applied to its files as
// the ffmpeg program decodes them.
#include "LoadingFixture.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>

namespace {

struct EndToEnd : LoadingFixture {};

// `gains` per file, summed frame by frame.
std::vector<float> mixed(const std::vector<std::pair<std::vector<float>, float>> &stems) {
    std::vector<float> out(stems.front().first.size(), 0.f);
    for (const auto &[frames, gain] : stems)
        for (size_t i = 0; i < out.size() && i < frames.size(); ++i)
            out[i] += gain * frames[i];
    return out;
}

} // namespace

TEST_F(EndToEnd, EveryFrameIsTheSumOfGainTimesStem) {
    const double seconds = 1.5;
    // Songs 1 and 3 have vocals, drums and bass on the stem server; song 2 only its original.
    Track first = song(1, makeAudio("o1.flac", 200, seconds));
    const QString v1 = makeAudio("v1.flac", 440, seconds), d1 = makeAudio("d1.flac", 620, seconds),
                  b1 = makeAudio("b1.flac", 110, seconds);
    addStems(first, {{"vocals", v1}, {"drums", d1}, {"bass", b1}});
    const QString o2 = makeAudio("o2.flac", 330, seconds);
    Track second = song(2, o2);
    Track third = song(3, makeAudio("o3.flac", 250, seconds));
    const QString v3 = makeAudio("v3.flac", 520, seconds), d3 = makeAudio("d3.flac", 700, seconds),
                  b3 = makeAudio("b3.flac", 90, seconds);
    addStems(third, {{"vocals", v3}, {"drums", d3}, {"bass", b3}});
    stemsOnline();
    settings->setCrossfadeSec(0);

    auto &p = makeFast();
    p.setMaster(1.f);
    eq->setEnabled(false);
    ASSERT_FALSE(eq->currentParams().has_value());
    const Mix itemMix{{"vocals", StemSetting{0.4f, false, false}},
                      {"drums", StemSetting{StemSetting::defaultLevel, true, false}},
                      {"bass", StemSetting{1.0f, false, false}}};
    // A level's gain is (level / 0.8) squared.
    const float vocals = 0.25f, bass = 1.5625f;
    const std::vector<std::vector<float>> expected{
        mixed({{decoded(v1), vocals}, {decoded(d1), 0.f}, {decoded(b1), bass}}),
        decoded(o2),
        mixed({{decoded(v3), vocals}, {decoded(d3), 0.f}, {decoded(b3), bass}}),
    };

    QList<int> indexes;
    std::vector<qint64> pushedAt; // frames heard when the player took up each song
    std::vector<float> heard;     // the frames that carried audio, in order
    QObject::connect(&p, &PlaybackManager::indexChanged, [&] {
        indexes << p.index();
        pushedAt.push_back(qint64(heard.size() / 2));
    });
    p.playTracks({first, second, third}, QList<Mix>{itemMix, itemMix, itemMix});
    std::vector<float> buf(2 * 441);
    auto *out = static_cast<ManualAudioOutput *>(&p.engine()->output());
    // The output is pulled at twice real time (10 ms of sound, then the loop waits 5 ms): pulled as fast as
    // the loop could turn, it kept a core busy, and on a busy two-core machine the player's threads heard of
    // the third song a second of sound late.
    QDeadlineTimer deadline(30000);
    while (!PlaybackProbe::finished(p) && !deadline.hasExpired()) {
        const qint64 n = out->pull(buf.data(), 441);
        heard.insert(heard.end(), buf.begin(), buf.begin() + 2 * n);
        p.engine()->wake();
        QEventLoop pause;
        QTimer::singleShot(5, Qt::PreciseTimer, &pause, &QEventLoop::quit);
        pause.exec();
    }
    ASSERT_TRUE(PlaybackProbe::finished(p));
    EXPECT_EQ(indexes, (QList<int>{0, 1, 2}));
    EXPECT_EQ(p.source(), SourceKind::Stems);
    EXPECT_EQ(p.stemNames(), (QStringList{"vocals", "drums", "bass"}));

    // What the engine mixes ahead of the output when a mix arrives still has the older gains: at most
    // the output ring's fill plus the chunk the new gains ramp in over.
    const qint64 ahead = StemEngine::ringTargetFrames(44100 * 10, 44100, false) + 2 * StemEngine::kChunkFrames;
    qint64 start = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        const qint64 length = qint64(expected[k].size() / 2);
        ASSERT_GE(qint64(heard.size() / 2), start + length);
        // The first frame from which every frame of the song matches.
        qint64 from = length;
        for (qint64 i = length - 1; i >= 0; --i) {
            bool same = true;
            for (int c = 0; c < 2; ++c)
                same &= std::fabs(heard[size_t(2 * (start + i) + c)] - expected[k][size_t(2 * i + c)]) <= 1e-4f;
            if (!same)
                break;
            from = i;
        }
        const qint64 pushed = k == 0 ? 0 : pushedAt[k] - start;
        EXPECT_LE(from, std::max<qint64>(0, pushed) + ahead) << "frames after the mix was pushed differ";
        EXPECT_LT(from, length / 2);
        start += length;
    }
    // Nothing after the last song.
    for (size_t i = size_t(2 * start); i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0.f) << "at " << i;
}
