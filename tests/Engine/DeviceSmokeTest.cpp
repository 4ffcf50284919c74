#include "EngineFixture.h"

#include "Engine/DeviceAudioOutput.h"

#include <cstdio>
#include <optional>

using testutil::spinUntil;

namespace {

// pactl against the sound server the test runs under; the answer's standard output, nothing on failure.
std::optional<QString> pactl(const QStringList &args) {
    QProcess p;
    p.start("pactl", args);
    if (!p.waitForFinished(testutil::kHangMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Waits until the position moves at about real time for 300 ms in a row.
bool flowing(StemEngine &engine, int timeoutMs) {
    int windows = 0;
    return spinUntil(
        [&] {
            const qint64 before = engine.positionMs();
            testutil::spinFor(100);
            windows = engine.positionMs() - before >= 50 ? windows + 1 : 0;
            return windows >= 3;
        },
        timeoutMs);
}

}

// Two seconds of a track through the sound card backend, with the position clock following what is
// played. Needs a sound server: tests/support/with-pulse gives it a private one with a null sink.
TEST_F(EngineFixture, PlaysTwoSecondsOnTheSoundCard) {
    if (!DeviceAudioOutput::deviceAvailable()) {
        if (qgetenv("QUAVORA_AUDIO_DEVICE") == "required")
            FAIL() << "no audio output device, but one is required here";
        const char *why = "no sound server or output device on this machine (CI machines have none); "
                          "the sound card smoke test is skipped";
        std::printf("%s\n", why);
        GTEST_SKIP() << why;
    }
    const QString file = makeStem("tone", 440, 8.0);
    engine = std::make_unique<StemEngine>(listener, std::make_unique<DeviceAudioOutput>());
    EXPECT_EQ(engine->output().kind(), AudioOutput::Kind::device);
    engine->load(session(1, {"mix"}, {file}), true);
    ASSERT_TRUE(spinUntil([&] { return engine->playing(); }));
    // A new stream on a null sink may take its first buffers in a burst and then pause for a while: wait
    // until the clock moves at about real time, then time two seconds.
    ASSERT_TRUE(flowing(*engine, testutil::kHangMs)) << "the sound server never pulled steadily";
    const qint64 from = engine->positionMs();
    QElapsedTimer t;
    t.start();
    testutil::spinFor(2000);
    const qint64 played = engine->positionMs() - from;
    const qint64 wall = t.elapsed();
    std::printf("played %lld ms of the track in %lld ms; output latency %lld ms\n", qlonglong(played), qlonglong(wall),
                qlonglong(engine->output().latencyNanos() / 1'000'000));
    EXPECT_NEAR(double(played), double(wall), 300.0);
    // At 1.5 the track moves on half as fast again as the clock on the wall, through the stretcher.
    engine->setSpeed(1.5);
    testutil::spinFor(300);
    const qint64 from15 = engine->positionMs();
    t.restart();
    testutil::spinFor(1000);
    const qint64 played15 = engine->positionMs() - from15;
    std::printf("at 1.5: played %lld ms of the track in %lld ms\n", qlonglong(played15), qlonglong(t.elapsed()));
    EXPECT_NEAR(double(played15), 1.5 * double(t.elapsed()), 300.0);
    EXPECT_TRUE(engine->playing());
    EXPECT_EQ(listener->count(EngineEvent::error), 0);
    EXPECT_EQ(engine->snapshot().token, 1);
    engine->setPlaying(false);
    ASSERT_TRUE(spinUntil([&] { return !engine->snapshot().running; }));
}

// The device in use goes away while playing: the output moves to the one that is now the default and the
// engine carries on. Only against the private server of tests/support/with-pulse, whose sinks it changes.
TEST_F(EngineFixture, LosingTheSoundCardMovesPlaybackToTheNextOne) {
    if (qgetenv("QUAVORA_AUDIO_DEVICE") != "required" || qgetenv("PULSE_SERVER").isEmpty() ||
        !DeviceAudioOutput::deviceAvailable()) {
        const char *why = "needs the private sound server of with-pulse (it unplugs a sink); skipped here";
        std::printf("%s\n", why);
        GTEST_SKIP() << why;
    }
    ASSERT_TRUE(pactl({"load-module", "module-null-sink", "sink_name=quavora_spare"}));
    const QString file = makeStem("tone", 440, 10.0);
    engine = std::make_unique<StemEngine>(listener, std::make_unique<DeviceAudioOutput>());
    engine->load(session(1, {"mix"}, {file}), true);
    ASSERT_TRUE(spinUntil([&] { return engine->playing(); }));
    ASSERT_TRUE(flowing(*engine, testutil::kHangMs));
    // Unplug the sink in use.
    QString module;
    for (const QString &line : pactl({"list", "short", "modules"}).value_or(QString()).split('\n'))
        if (line.contains("sink_name=quavora_null"))
            module = line.section('\t', 0, 0);
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(pactl({"unload-module", module}));
    testutil::spinFor(300);
    EXPECT_TRUE(flowing(*engine, testutil::kHangMs)) << "playback did not move to the remaining sink";
    EXPECT_EQ(listener->count(EngineEvent::error), 0);
    EXPECT_TRUE(engine->playing());
    engine.reset();
    // Put the server back as it was for the tests after this one.
    pactl({"load-module", "module-null-sink", "sink_name=quavora_null"});
    pactl({"set-default-sink", "quavora_null"});
    for (const QString &line : pactl({"list", "short", "modules"}).value_or(QString()).split('\n'))
        if (line.contains("sink_name=quavora_spare"))
            pactl({"unload-module", line.section('\t', 0, 0)});
}

// The sound server running out of our audio is a dropout the listener heard: this process is held off the
// processors past what the stream buffers, and the engine's count (what Troubleshooting shows) has it.
TEST_F(EngineFixture, AStarvedSoundCardStreamIsCountedAsDropouts) {
    if (qgetenv("QUAVORA_AUDIO_DEVICE") != "required" || !DeviceAudioOutput::deviceAvailable())
        GTEST_SKIP() << "needs the private sound server of with-pulse";
    const QString file = makeStem("tone", 440, 10.0);
    engine = std::make_unique<StemEngine>(listener, std::make_unique<DeviceAudioOutput>());
    engine->load(session(1, {"mix"}, {file}), true);
    ASSERT_TRUE(spinUntil([&] { return engine->playing(); }));
    ASSERT_TRUE(flowing(*engine, testutil::kHangMs));
    // A busy machine may have starved it already: only more than before counts.
    const qint64 before = engine->dropouts().count;
    ASSERT_TRUE(testutil::holdThisProcess(1500));
    ASSERT_TRUE(spinUntil([&] { return engine->dropouts().count > before && engine->dropouts().longestMs > 0; }))
        << "count " << engine->dropouts().count;
    EXPECT_TRUE(flowing(*engine, testutil::kHangMs)) << "plays on after the gap";
}
