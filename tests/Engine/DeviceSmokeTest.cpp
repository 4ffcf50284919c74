#include "EngineFixture.h"

#include "Engine/DeviceAudioOutput.h"

#include <cstdio>

using testutil::spinUntil;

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
    ASSERT_TRUE(spinUntil([&] { return engine->playing(); }, 5000));
    // A new stream on a null sink may take its first buffers in a burst and then pause for a while: wait
    // until the clock moves at about real time for 300 ms in a row, then time two seconds.
    int windows = 0;
    ASSERT_TRUE(spinUntil(
        [&] {
            const qint64 before = engine->positionMs();
            testutil::spinFor(100);
            windows = engine->positionMs() - before >= 50 ? windows + 1 : 0;
            return windows >= 3;
        },
        10000))
        << "the sound server never pulled steadily";
    const qint64 from = engine->positionMs();
    QElapsedTimer t;
    t.start();
    testutil::spinFor(2000);
    const qint64 played = engine->positionMs() - from;
    const qint64 wall = t.elapsed();
    std::printf("played %lld ms of the track in %lld ms; output latency %lld ms\n", qlonglong(played),
                qlonglong(wall), qlonglong(engine->output().latencyNanos() / 1'000'000));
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
    ASSERT_TRUE(spinUntil([&] { return !engine->snapshot().running; }, 2000));
}
