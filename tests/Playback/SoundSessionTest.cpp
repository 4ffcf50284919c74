// The player on a real sound server: a private PulseAudio with null sinks, the engine's output a real
// stream. Run by their own CTest entry (QUAVORA_SOUND_SESSION=1), which points the process's streams at
// the one server every test here shares.
#include "Engine/DeviceAudioOutput.h"
#include "LoadingFixture.h"
#include "Platform/SoundServer.h"
#include "support/PrivateSoundServer.h"

#include <cmath>
#include <thread>

namespace {

// Null unless the suite runs as its own entry. SetUp, TearDown and the suite's own teardown all
// rely on that.
PrivateSoundServer *pulse = nullptr;

struct SoundSession : LoadingFixture {
    // The server is started once for the whole suite. Without the environment variable nothing is
    // started, pulse stays null and every test skips itself.
    static void SetUpTestSuite() {
        if (qgetenv("QUAVORA_SOUND_SESSION") != "1")
            return;
        pulse = new PrivateSoundServer({{"quavora_a", "Speakers"}, {"quavora_b", "Desk"}});
        // The address goes into the environment before any test opens a stream, since a PulseAudio
        // client reads it when it connects. Set later, it would leave streams on the user's own
        // server.
        if (pulse->running())
            qputenv("PULSE_SERVER", pulse->address());
        SoundServer::nameStreams(); // as the program does before its first stream
    }
    static void TearDownTestSuite() {
        delete pulse;
        pulse = nullptr;
    }
    void SetUp() override {
        // Both skips return before the base fixture is set up. GoogleTest still calls TearDown
        // after a skip, which is why TearDown repeats the same conditions before it touches the
        // base.
        if (!pulse)
            GTEST_SKIP() << "runs as its own test entry";
        if (!pulse->running())
            GTEST_SKIP() << "no PulseAudio server to start";
        LoadingFixture::SetUp();
        // The tests share the server and some leave quavora_b as the default, so each one begins
        // by putting quavora_a back and waiting until the session has seen it.
        ASSERT_TRUE(pulse->pactl({"set-default-sink", "quavora_a"}));
        real = std::make_unique<AudioSession>(std::make_unique<SoundServer>(pulse->address()));
        ASSERT_TRUE(testutil::spinUntil([&] { return real->currentRoute().value(0).id == "quavora_a"; }));
    }
    void TearDown() override {
        if (!pulse || !pulse->running())
            return;
        LoadingFixture::TearDown();
        // The player was given a bare pointer to this session, so the session is released only
        // after the base fixture has been torn down.
        real.reset();
    }

    // Builds the player as the fixture does, but with the real session and real output streams.
    // The factory runs for every engine the player asks for, including those built after a server
    // restart, so enginesBuilt tells the tests when a replacement has happened.
    PlaybackManager &makeReal() {
        services();
        // The old player goes before the new one is built. Assigning alone would keep both alive
        // for a moment, each with its own stream.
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
        // A fatal assertion cannot be used in a function that returns a value, so a failure here
        // is recorded and the test goes on.
        EXPECT_TRUE(playing(p));
        return p;
    }
    // Wanting to play is not enough: the item must have finished loading and the engine must be
    // running. A time of 0 lets the check be used inside another wait without waiting itself.
    static bool playing(PlaybackManager &p, int ms = testutil::kHangMs) {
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
    ASSERT_TRUE(testutil::spinUntil([] { return streamSink() == "quavora_a"; })) << streamSink().toStdString();
    ASSERT_TRUE(pulse->pactl({"set-default-sink", "quavora_b"}));
    EXPECT_TRUE(testutil::spinUntil([] { return streamSink() == "quavora_b"; })) << streamSink().toStdString();
    EXPECT_TRUE(p.playWhenReady()); // another output chosen: playback goes on
    EXPECT_TRUE(playing(p));
    p.stop();
    // The server drops the stream some time after stop() returns, so its list is polled until it
    // is empty.
    EXPECT_TRUE(testutil::spinUntil([] {
        return pulse->pactlOutput({"list", "short", "sink-inputs"}).trimmed().isEmpty();
    }));
}

TEST_F(SoundSession, UnloadingTheSinkInUsePauses) {
    QString module;
    // The server unloads a sink by the number of the module that made it, and that number is found
    // through the sink name in the module's arguments.
    for (const QString &line : pulse->pactlOutput({"list", "short", "modules"}).split('\n', Qt::SkipEmptyParts))
        if (line.contains("sink_name=quavora_b"))
            module = line.split('\t').value(0);
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(pulse->pactl({"set-default-sink", "quavora_b"}));
    // The session must know quavora_b as the current route before it vanishes. Otherwise its
    // removal would not count as losing the output in use.
    ASSERT_TRUE(testutil::spinUntil([&] { return real->currentRoute().value(0).id == "quavora_b"; }));
    auto &p = playingItem4();
    ASSERT_TRUE(testutil::spinUntil([] { return streamSink() == "quavora_b"; })) << streamSink().toStdString();
    ASSERT_TRUE(pulse->pactl({"unload-module", module}));
    EXPECT_TRUE(testutil::spinUntil([&] { return !p.playWhenReady(); }));
    EXPECT_EQ(p.index(), 4);
    EXPECT_FALSE(p.message());
}

// Speed, volume and equaliser are set to values other than the neutral ones, so the checks at the
// end show that the new engine was given them and does not merely play.
TEST_F(SoundSession, ARestartedServerBringsTheItemBackWhereItWas) {
    settings->setPlaybackSpeed(1.25);
    settings->setMasterVolume(0.7f);
    services();
    eq->setEnabled(true);
    auto &p = playingItem4();
    p.seek(83000);
    // The seek is waited for until the position is near its target and sound is running again. A
    // restart in the middle of a seek would test something else.
    ASSERT_TRUE(testutil::spinUntil([&] { return std::abs(p.positionMs() - 83000) < 500 && playing(p, 0); }))
        << p.positionMs();
    ASSERT_TRUE(testutil::spinUntil([] { return streamSink() == "quavora_a"; })) << streamSink().toStdString();
    const int built = enginesBuilt;
    StemEngine *old = p.engine();

    ASSERT_TRUE(pulse->restart());
    // Lost and back: a new engine, item 4 reopened where it was, and sound on the new server once Qt's
    // own connection is back (it tries again 3 s after the loss).
    ASSERT_TRUE(testutil::spinUntil([&] { return enginesBuilt == built + 1; }));
    EXPECT_NE(p.engine(), old);
    EXPECT_EQ(p.index(), 4);
    EXPECT_TRUE(p.playWhenReady());
    const qint64 reopenedAt = p.positionMs();
    // The window leaves 500 ms below the target for the seek's own tolerance and 2000 ms above it
    // for what played before the server went away.
    EXPECT_GE(reopenedAt, 82500);
    EXPECT_LE(reopenedAt, 85000);
    EXPECT_TRUE(playing(p));
    EXPECT_TRUE(testutil::spinUntil([] { return streamSink() == "quavora_a"; })) << streamSink().toStdString();
    // A position that moves on by 250 ms shows that audio is really being consumed, which the
    // player's state alone would not prove.
    EXPECT_TRUE(testutil::spinUntil([&] { return p.positionMs() > reopenedAt + 250; })) << p.positionMs();
    EXPECT_LT(p.positionMs(), 90000);
    EXPECT_EQ(p.engine()->snapshot().speed, 1.25);
    EXPECT_FLOAT_EQ(p.engine()->masterGain(), 0.7f * 0.7f * 0.7f);
    ASSERT_TRUE(p.engine()->eqParams().has_value());
    EXPECT_EQ(p.engine()->eqParams(), eq->currentParams());
    EXPECT_FALSE(p.message());
}

TEST_F(SoundSession, ARestartWhilePausedOrIdleOnlyReplacesTheEngine) {
    auto &p = playingItem4();
    p.pause();
    // The position is read only once the engine has stopped running, so it no longer moves while
    // the restart is compared against it.
    ASSERT_TRUE(testutil::spinUntil([&] { return !p.engine()->snapshot().running; }));
    const qint64 at = p.positionMs();
    int built = enginesBuilt;
    ASSERT_TRUE(pulse->restart());
    ASSERT_TRUE(testutil::spinUntil([&] { return enginesBuilt == built + 1; }));
    EXPECT_EQ(p.index(), 4);
    EXPECT_FALSE(p.playWhenReady()); // paused stays paused
    EXPECT_NEAR(double(p.positionMs()), double(at), 300.0);

    // This destroys the first player, so p must not be used from here on.
    auto &idle = makeReal(); // an empty queue
    // The count is taken again once the new player exists, so that only the engine built by the
    // restart is waited for.
    built = enginesBuilt;
    ASSERT_TRUE(pulse->restart());
    ASSERT_TRUE(testutil::spinUntil([&] { return enginesBuilt == built + 1; }));
    EXPECT_EQ(idle.index(), -1);
    EXPECT_FALSE(idle.playWhenReady());
    EXPECT_FALSE(idle.message());
}

TEST_F(SoundSession, ACallCorksPlaybackAsAnInterruptionAndItsEndResumes) {
    // The server's role policy: a "phone" stream corks the "music" ones while it plays.
    const QString module = pulse->pactlOutput({"load-module", "module-role-cork"}).trimmed();
    ASSERT_FALSE(module.isEmpty());
    auto &p = playingItem4();
    // Our stream says what it is.
    ASSERT_TRUE(testutil::spinUntil(
        [] {
            const QString inputs = pulse->pactlOutput({"list", "sink-inputs"});
            return inputs.contains("media.role = \"music\"") && inputs.contains("application.name = \"Quavora\"");
        },
        60000))
        << pulse->pactlOutput({"list", "sink-inputs"}).toStdString();

    QProcess call;
    call.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The zero device never ends, so the call lasts until the process is terminated and the test
    // decides when the interruption is over.
    call.start("pacat", {"-s", QString::fromUtf8(pulse->address()), "--property=media.role=phone", "/dev/zero"});
    ASSERT_TRUE(call.waitForStarted(10000));
    EXPECT_TRUE(testutil::spinUntil([&] { return !p.playWhenReady(); }, 60000)); // the call interrupts
    EXPECT_EQ(p.index(), 4);

    call.terminate();
    call.waitForFinished(10000);
    // The call ended with "should resume": playback goes on where it was.
    EXPECT_TRUE(testutil::spinUntil([&] { return p.playWhenReady(); }, 60000));
    EXPECT_TRUE(playing(p, 60000));
    EXPECT_EQ(p.index(), 4);
    EXPECT_TRUE(pulse->pactl({"unload-module", module}));
}

TEST_F(SoundSession, TheListenersMuteIsNoInterruption) {
    auto &p = playingItem4();
    QString input;
    // Waits for exactly one stream and keeps its number, the first column of the row, which the
    // mute commands need.
    ASSERT_TRUE(testutil::spinUntil([&] {
        const QStringList lines = pulse->pactlOutput({"list", "short", "sink-inputs"}).split('\n', Qt::SkipEmptyParts);
        input = lines.size() == 1 ? lines[0].split('\t').value(0) : QString();
        return !input.isEmpty();
    }));
    ASSERT_TRUE(pulse->pactl({"set-sink-input-mute", input, "1"}));
    // A change the server reports after the mute: once the session has it, it has seen the mute too.
    ASSERT_TRUE(pulse->pactl({"set-default-sink", "quavora_b"}));
    ASSERT_TRUE(testutil::spinUntil([&] { return real->currentRoute().value(0).id == "quavora_b"; }));
    // Corking and muting both silence the stream, but only corking counts as an interruption, so
    // the wish to play must survive the mute and its removal.
    EXPECT_TRUE(p.playWhenReady());
    EXPECT_TRUE(playing(p));
    ASSERT_TRUE(pulse->pactl({"set-sink-input-mute", input, "0"}));
    EXPECT_TRUE(p.playWhenReady());
}
