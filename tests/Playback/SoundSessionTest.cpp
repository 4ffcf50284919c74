// The player on a real sound server: a private PulseAudio with null sinks, the engine's output a real
// stream. Run by their own CTest entry (QUAVORA_SOUND_SESSION=1): Qt's audio layer binds to one server per
// process, so every test here shares the one started first.
#include "Engine/DeviceAudioOutput.h"
#include "LoadingFixture.h"
#include "Platform/SoundServer.h"
#include "support/PrivateSoundServer.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace {

PrivateSoundServer *pulse = nullptr;

struct SoundSession : LoadingFixture {
    static void SetUpTestSuite() {
        if (qgetenv("QUAVORA_SOUND_SESSION") != "1")
            return;
        pulse = new PrivateSoundServer({{"quavora_a", "Speakers"}, {"quavora_b", "Desk"}});
        if (pulse->running())
            qputenv("PULSE_SERVER", pulse->address());
    }
    static void TearDownTestSuite() {
        delete pulse;
        pulse = nullptr;
    }
    void SetUp() override {
        if (!pulse)
            GTEST_SKIP() << "runs as its own test entry";
        if (!pulse->running())
            GTEST_SKIP() << "no PulseAudio server to start";
        LoadingFixture::SetUp();
        ASSERT_TRUE(pulse->pactl({"set-default-sink", "quavora_a"}));
        real = std::make_unique<AudioSession>(std::make_unique<SoundServer>(pulse->address()));
        ASSERT_TRUE(testutil::spinUntil([&] { return real->currentRoute().value(0).id == "quavora_a"; }, 5000));
    }
    void TearDown() override {
        if (!pulse || !pulse->running())
            return;
        LoadingFixture::TearDown();
        real.reset();
    }

    PlaybackManager &makeReal() {
        services();
        pm.reset();
        pm = std::make_unique<PlaybackManager>(
            settings.get(), plex.get(), stems.get(), cache.get(), pool.get(), eq.get(), tmp.path(),
            [this](std::weak_ptr<StemEngineListener> listener) {
                ++enginesBuilt;
                return std::make_unique<StemEngine>(std::move(listener), std::make_unique<DeviceAudioOutput>());
            },
            real.get(), &delays);
        pm->timing = fast;
        return *pm;
    }
    // Five songs of 100 s (one generated file), item 4 playing.
    PlaybackManager &playingItem4() {
        const QString file = makeAudio("long.flac", 440, 100.0);
        QList<Track> list;
        for (int i = 0; i < 5; ++i)
            list << song(i, file);
        auto &p = makeReal();
        p.playTracks(list, std::nullopt, 4);
        EXPECT_TRUE(playing(p));
        return p;
    }
    static bool playing(PlaybackManager &p, int ms = 20000) {
        return testutil::spinUntil(
            [&] { return p.engine()->playing() && !PlaybackProbe::loading(p) && p.engine()->snapshot().running; }, ms);
    }
    // The sink our stream plays to, or empty.
    static QString streamSink() {
        QHash<QString, QString> names;
        for (const QString &line : pulse->pactlOutput({"list", "short", "sinks"}).split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split('\t');
            names.insert(f.value(0), f.value(1));
        }
        const QStringList inputs = pulse->pactlOutput({"list", "short", "sink-inputs"}).split('\n', Qt::SkipEmptyParts);
        return inputs.size() == 1 ? names.value(inputs[0].split('\t').value(1)) : QString();
    }

    std::unique_ptr<AudioSession> real;
};

} // namespace

TEST_F(SoundSession, TheStreamFollowsTheDefaultOutputAndStopFreesIt) {
    auto &p = playingItem4();
    ASSERT_TRUE(testutil::spinUntil([] { return streamSink() == "quavora_a"; }, 5000)) << streamSink().toStdString();
    ASSERT_TRUE(pulse->pactl({"set-default-sink", "quavora_b"}));
    EXPECT_TRUE(testutil::spinUntil([] { return streamSink() == "quavora_b"; }, 5000)) << streamSink().toStdString();
    EXPECT_TRUE(p.playWhenReady()); // another output chosen: playback goes on
    EXPECT_TRUE(playing(p, 5000));
    p.stop();
    EXPECT_TRUE(testutil::spinUntil(
        [] {
            return pulse->pactlOutput({"list", "short", "sink-inputs"}).trimmed().isEmpty();
        },
        5000));
}

TEST_F(SoundSession, UnloadingTheSinkInUsePauses) {
    QString module;
    for (const QString &line : pulse->pactlOutput({"list", "short", "modules"}).split('\n', Qt::SkipEmptyParts))
        if (line.contains("sink_name=quavora_b"))
            module = line.split('\t').value(0);
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(pulse->pactl({"set-default-sink", "quavora_b"}));
    ASSERT_TRUE(testutil::spinUntil([&] { return real->currentRoute().value(0).id == "quavora_b"; }, 5000));
    // Qt learns of the new default on its own time; the stream opens where Qt says.
    ASSERT_TRUE(testutil::spinUntil([] { return QMediaDevices::defaultAudioOutput().id() == "quavora_b"; }, 5000));
    auto &p = playingItem4();
    ASSERT_TRUE(testutil::spinUntil([] { return streamSink() == "quavora_b"; }, 5000)) << streamSink().toStdString();
    ASSERT_TRUE(pulse->pactl({"unload-module", module}));
    EXPECT_TRUE(testutil::spinUntil([&] { return !p.playWhenReady(); }, 5000));
    EXPECT_EQ(p.index(), 4);
    EXPECT_FALSE(p.message());
}
