#include "Engine/AudioThread.h"
#include "Engine/DeviceAudioOutput.h"
#include "Engine/ManualAudioOutput.h"
#include "Engine/NullAudioOutput.h"
#include "Engine/OutputTap.h"
#include "Engine/WavWriter.h"
#include "ThreadNames.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cfloat>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::shared_ptr<OutputTap> tapWith(int rate, qint64 frames, qint64 ringFrames = 0) {
    auto tap = std::make_shared<OutputTap>(rate, ringFrames ? ringFrames : std::max<qint64>(frames, 16));
    std::vector<float> v(size_t(frames) * 2);
    for (qint64 i = 0; i < frames; ++i) {
        v[size_t(2 * i)] = float(i) / float(frames);
        v[size_t(2 * i + 1)] = -float(i) / float(frames);
    }
    tap->ring().write(v.data(), qint64(v.size()));
    return tap;
}

} // namespace

TEST(ManualAudioOutput, PullsOnDemandAndRecordsAWavFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    ManualAudioOutput out;
    auto tap = tapWith(44100, 3000, 8192);
    ASSERT_TRUE(out.attach(tap));
    std::vector<float> buf = out.pull(100);
    for (float v : buf)
        ASSERT_EQ(v, 0.0f); // not started: silence, ring untouched
    EXPECT_EQ(tap->ring().queuedFrames(), 3000);

    tap->setRunning(true);
    out.start();
    ASSERT_TRUE(out.startRecording(path));
    std::vector<float> a(2 * 2000);
    EXPECT_EQ(out.pull(a.data(), 2000), 2000);
    EXPECT_FLOAT_EQ(a[2 * 1500], 0.5f);
    std::vector<float> b(2 * 2000);
    EXPECT_EQ(out.pull(b.data(), 2000), 1000); // then the ring runs dry
    EXPECT_EQ(b[2 * 1500], 0.0f);
    ASSERT_TRUE(out.stopRecording());
    EXPECT_EQ(out.pulledFrames(), 4100);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    ASSERT_EQ(wav.size(), 58 + 4000 * 8);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 3); // IEEE float
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 44100u);
    EXPECT_EQ(wav.mid(50, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 54), 32000u);
    float s;
    std::memcpy(&s, wav.constData() + 58 + 8 * 1500, 4);
    EXPECT_FLOAT_EQ(s, 0.5f);
    // ffmpeg reads it back as 4000 stereo float frames.
    QTemporaryDir probeDir;
    const QString raw = probeDir.filePath(QStringLiteral("raw.f32"));
    const QString cmd = QStringLiteral("ffmpeg -v error -y -i '%1' -f f32le '%2'").arg(path, raw);
    ASSERT_EQ(std::system(cmd.toUtf8().constData()), 0);
    EXPECT_EQ(QFileInfo(raw).size(), 4000 * 8);
}

TEST(ManualAudioOutput, PausedOrDetachedIsSilence) {
    ManualAudioOutput out;
    auto tap = tapWith(48000, 500);
    tap->setRunning(true);
    ASSERT_TRUE(out.attach(tap));
    out.start();
    out.pause();
    std::vector<float> buf(200, 1.0f);
    EXPECT_EQ(out.pull(buf.data(), 100), 0);
    EXPECT_EQ(buf[50], 0.0f);
    EXPECT_TRUE(out.attach(nullptr));
    out.start();
    EXPECT_FALSE(out.isRunning());
    EXPECT_FALSE(out.attach(std::make_shared<OutputTap>(0, 16)));
}

TEST(NullAudioOutput, ConsumesTheTapAtRealTime) {
    NullAudioOutput out;
    auto tap = tapWith(48000, 48000);
    tap->setRunning(true);
    ASSERT_TRUE(out.attach(tap));
    EXPECT_TRUE(threadnames::exists(QStringLiteral("audio-null")));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tap->consumed(), 0) << "nothing is taken before start";
    QElapsedTimer t;
    t.start();
    out.start();
    EXPECT_TRUE(out.isRunning());
    // It keeps to the clock: never ahead of it, and on to 200 ms' worth (the ceiling only bounds a hang;
    // a thread held up by load catches up when it runs).
    bool ahead = false;
    EXPECT_TRUE(testutil::spinUntil([&] {
        const qint64 taken = tap->consumed();
        ahead = ahead || taken > t.elapsed() * 48 + 48 * 5;
        return taken >= 48 * 200;
    }));
    EXPECT_FALSE(ahead);
    out.pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const qint64 paused = tap->consumed();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(tap->consumed(), paused);
    EXPECT_GT(tap->presented(0x7fffffffffff, 1 << 30), 0);
}

// Runs against a real sound server (tests/support/with-pulse gives it a null sink); skips without one
// unless QUAVORA_AUDIO_DEVICE=required.
TEST(DeviceAudioOutput, PullsTheTapThroughTheSoundServerAndNeverStops) {
    if (!DeviceAudioOutput::deviceAvailable()) {
        if (qgetenv("QUAVORA_AUDIO_DEVICE") == "required")
            FAIL() << "no audio output device";
        GTEST_SKIP() << "no audio output device on this machine";
    }
    const auto waitFor = [](const std::function<bool()> &done, int ms) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (done())
                return true;
            if (t.elapsed() >= ms)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // Flowing: the sound server takes frames at about real time for 300 ms in a row. A new stream's
    // first requests may come seconds late (a null sink starts at a long latency and then adapts).
    const auto flowing = [&](const std::shared_ptr<OutputTap> &tap) {
        int windows = 0;
        return waitFor(
            [&] {
                const qint64 before = tap->consumed();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                windows = tap->consumed() - before >= tap->rate() / 20 ? windows + 1 : 0;
                return windows >= 3;
            },
            testutil::kHangMs);
    };
    DeviceAudioOutput out;
    EXPECT_FALSE(out.attach(std::make_shared<OutputTap>(0, 4096))) << "no stream at rate 0";
    auto tap = tapWith(48000, 48000 * 10, 48000 * 10);
    tap->setRunning(true);
    ASSERT_TRUE(out.attach(tap));
    out.start();
    EXPECT_TRUE(out.isRunning());
    EXPECT_TRUE(threadnames::exists(QStringLiteral("audio-out")));
    EXPECT_GE(out.latencyNanos(), 20'000'000);
    ASSERT_TRUE(flowing(tap));

    // About real time: half a second of sound is taken, never faster than the clock runs plus what the
    // stream buffers (a loaded machine may starve the pull for a while, which only makes it slower).
    qint64 before = tap->consumed();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitFor([&] { return tap->consumed() - before >= 24000; }, testutil::kHangMs));
    const qint64 taken = tap->consumed() - before;
    const qint64 allowed = (clock.nsecsElapsed() + out.latencyNanos()) * 48 / 1'000'000 + 4800;
    EXPECT_LT(taken, allowed) << "taken faster than real time";

    // Silence while the tap is stopped must not make the sink give up pulling.
    tap->setRunning(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    before = tap->consumed();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tap->consumed(), before);
    EXPECT_TRUE(out.isRunning());
    tap->setRunning(true);
    EXPECT_TRUE(waitFor([&] { return tap->consumed() > before + 4800; }, testutil::kHangMs))
        << "the sink stopped pulling";

    // The same for an empty ring (an underrun).
    tap->flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<float> more(2 * 9600, 0.25f);
    tap->ring().write(more.data(), qint64(more.size()));
    EXPECT_TRUE(waitFor([&] { return tap->ring().queuedFrames() == 0; }, testutil::kHangMs))
        << "the sink stopped pulling";

    out.pause();
    EXPECT_FALSE(out.isRunning());
    tap->ring().write(more.data(), qint64(more.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    before = tap->consumed();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tap->consumed(), before);
    out.start();
    EXPECT_TRUE(out.isRunning());
    EXPECT_TRUE(waitFor([&] { return tap->ring().queuedFrames() == 0; }, testutil::kHangMs));

    // A new tap at another rate gets a new stream.
    auto tap44 = tapWith(44100, 44100 * 10, 44100 * 10);
    tap44->setRunning(true);
    ASSERT_TRUE(out.attach(tap44));
    out.start();
    EXPECT_TRUE(flowing(tap44));
    EXPECT_TRUE(out.attach(nullptr));
    EXPECT_FALSE(out.isRunning());
}

TEST(AudioThread, BeginNamesTheThreadAndFlushesDenormals) {
    QString name;
    bool flushed = false;
    float tiny = 0;
    std::thread th([&] {
        AudioThread::begin(QStringLiteral("stem-a-very-long-stem-name"));
        name = AudioThread::currentName();
        flushed = AudioThread::denormalsFlushed();
        volatile float x = FLT_MIN;
        tiny = x / 4.0f;
    });
    th.join();
    EXPECT_EQ(name, QStringLiteral("stem-a-very-lon"));
    EXPECT_TRUE(flushed);
    EXPECT_EQ(tiny, 0.0f);
}

TEST(AudioThread, NamesAreCutOnACharacterBoundary) {
    QString name;
    std::thread th([&] {
        AudioThread::setName(QStringLiteral("stem-ééééééééé")); // 5 + 2 x 9 bytes
        name = AudioThread::currentName();
    });
    th.join();
    EXPECT_EQ(name, QStringLiteral("stem-ééééé"));
}
