#include "Platform/SoundStream.h"
#include "Core/Uptime.h"
#include "Platform/AudioSession.h"
#include "Platform/SoundServer.h"
#include "support/PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

// A stream that plays a quiet tone and counts what the server asked for. Stream thread writes, the test
// reads.
struct Tone {
    std::atomic<qint64> frames{0};
    std::atomic<qint64> lastLatency{-1};
    double phase = 0;
    SoundStream::Render render() {
        return [this](float *dst, qint64 n, qint64, qint64 latencyNanos) {
            for (qint64 i = 0; i < n; ++i) {
                dst[2 * i] = dst[2 * i + 1] = float(0.1 * std::sin(phase));
                phase += 2 * M_PI * 440 / 48000;
            }
            frames += n;
            lastLatency = latencyNanos;
        };
    }
};

// Our stream's index on the server, or empty.
QString ourInput(const PrivateSoundServer &pulse) {
    const QStringList lines = pulse.pactlOutput({"list", "short", "sink-inputs"}).split('\n', Qt::SkipEmptyParts);
    return lines.size() == 1 ? lines[0].split('\t').value(0) : QString();
}

} // namespace

TEST(SoundStream, PlaysCorksAndCountsWhatTheServerMissed) {
    PrivateSoundServer pulse(QList<QPair<QString, QString>>{{"quavora_a", "A"}});
    if (!pulse.running())
        GTEST_SKIP() << "no PulseAudio server to start";
    ASSERT_TRUE(SoundStream::serverHasOutput(pulse.address()));
    EXPECT_FALSE(SoundStream::serverHasOutput("unix:/nonexistent/quavora/native"));

    SoundStream stream(pulse.address());
    Tone tone;
    QString why;
    EXPECT_FALSE(stream.open(0, tone.render(), &why));
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(stream.open(48000, tone.render(), &why)) << why.toStdString();
    EXPECT_EQ(stream.sinkName(), "quavora_a");
    EXPECT_EQ(stream.bufferMs(), stream.realtime() ? SoundStream::kStartMs : SoundStream::kStartUnscheduledMs);
    // Opened corked: nothing is asked of the tone until it plays.
    testutil::spinFor(100);
    EXPECT_EQ(tone.frames, 0);

    ASSERT_TRUE(stream.play(&why)) << why.toStdString();
    EXPECT_TRUE(stream.playing());
    ASSERT_TRUE(testutil::spinUntil([&] { return tone.frames > 48000 / 2; }));
    EXPECT_GE(tone.lastLatency, 0);
    EXPECT_EQ(stream.underruns().count, 0) << "a quiet server played everything";

    // Corked, the server asks for nothing more.
    stream.pause();
    EXPECT_FALSE(stream.playing());
    testutil::spinFor(50);
    const qint64 paused = tone.frames;
    testutil::spinFor(200);
    EXPECT_EQ(tone.frames, paused);
    ASSERT_TRUE(stream.play());
    ASSERT_TRUE(testutil::spinUntil([&] { return tone.frames > paused + 4800; }));

    // This process kept off the processors past what the stream buffers: the server runs out of our
    // audio, an underrun it reports, with the silence that followed, and a longer buffer from then on.
    ASSERT_TRUE(testutil::holdThisProcess(1000));
    ASSERT_TRUE(
        testutil::spinUntil([&] { return stream.underruns().count >= 1 && stream.underruns().longestNanos > 0; }));
    EXPECT_GT(stream.bufferMs(), stream.realtime() ? SoundStream::kStartMs : SoundStream::kStartUnscheduledMs);
    EXPECT_LE(stream.bufferMs(), SoundStream::kMaxMs);
    const qint64 after = tone.frames;
    EXPECT_TRUE(testutil::spinUntil([&] { return tone.frames > after + 4800; })) << "plays on after the gap";

    stream.close();
    EXPECT_FALSE(stream.isOpen());
    EXPECT_TRUE(testutil::spinUntil([&] { return ourInput(pulse).isEmpty(); }));
}

// A stall early in a session grows the server's buffer; clean playing afterwards shrinks it back step by
// step to where it started, and the server then holds that little again. The stream's clock is moved on
// by the test, 21 s at a time, rather than waited for.
TEST(SoundStream, TheBufferShrinksBackAfterCleanPlaying) {
    PrivateSoundServer pulse(QList<QPair<QString, QString>>{{"quavora_a", "A"}});
    if (!pulse.running())
        GTEST_SKIP() << "no PulseAudio server to start";
    std::atomic<qint64> ahead{0};
    SoundStream stream(pulse.address(), [&] { return uptimeNanos() + ahead.load(); });
    Tone tone;
    ASSERT_TRUE(stream.open(48000, tone.render()));
    const int start = stream.bufferMs();
    ASSERT_TRUE(stream.play());
    ASSERT_TRUE(testutil::spinUntil([&] { return tone.frames > 48000 / 4; }));

    ASSERT_TRUE(testutil::holdThisProcess(1000));
    ASSERT_TRUE(testutil::spinUntil([&] { return stream.bufferMs() > start; })) << "the stall grew nothing";
    std::vector<int> sizes{stream.bufferMs()};
    for (int step = 0; step < 20 && stream.bufferMs() > start; ++step) {
        const int before = stream.bufferMs();
        ahead += 21'000'000'000;
        ASSERT_TRUE(testutil::spinUntil([&] { return stream.bufferMs() != before; }))
            << "no step after " << before << " ms";
        sizes.push_back(stream.bufferMs());
    }
    EXPECT_EQ(stream.bufferMs(), start);
    EXPECT_GE(sizes.size(), 2u);
    // What the server holds of ours falls back to about the start's size.
    EXPECT_TRUE(testutil::spinUntil([&] { return stream.latencyNanos() <= qint64(start) * 2'000'000; }))
        << stream.latencyNanos();
    EXPECT_GE(stream.underruns().count, 1);
    const qint64 after = tone.frames;
    EXPECT_TRUE(testutil::spinUntil([&] { return tone.frames > after + 4800; })) << "plays on";
}

TEST(SoundStream, AServerThatGoesAwayFailsTheStreamAndOpenConnectsAgain) {
    PrivateSoundServer pulse(QList<QPair<QString, QString>>{{"quavora_a", "A"}});
    if (!pulse.running())
        GTEST_SKIP() << "no PulseAudio server to start";
    SoundStream stream(pulse.address());
    Tone tone;
    ASSERT_TRUE(stream.open(48000, tone.render()));
    ASSERT_TRUE(stream.play());
    ASSERT_TRUE(pulse.restart());
    ASSERT_TRUE(testutil::spinUntil([&] { return stream.failed(); }));
    EXPECT_FALSE(stream.playing());
    EXPECT_FALSE(stream.play());
    QString why;
    ASSERT_TRUE(stream.open(48000, tone.render(), &why)) << why.toStdString();
    EXPECT_FALSE(stream.failed());
    ASSERT_TRUE(stream.play());
    const qint64 before = tone.frames;
    EXPECT_TRUE(testutil::spinUntil([&] { return tone.frames > before + 4800; }));
}

// A call holds the music still; the listener muting the program in a volume mixer does not.
TEST(SoundStream, ACallCorksTheMusicAndAMuteDoesNot) {
    struct Row {
        const char *what;
        bool rolePolicy; // the server corks music streams itself while a call plays
        bool pauseFirst; // the player's pause reaches the server before the call ends
    } rows[] = {{"a server with a role policy", true, true},
                {"a call that ends before the pause arrives", true, false},
                {"a server without one", false, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        PrivateSoundServer pulse({{"quavora_a", "A"}, {"quavora_b", "B"}});
        if (!pulse.running()) {
            GTEST_SKIP() << "no PulseAudio server to start";
        }
        if (r.rolePolicy) {
            ASSERT_FALSE(pulse.pactlOutput({"load-module", "module-role-cork"}).trimmed().isEmpty());
        }
        AudioSession session(std::make_unique<SoundServer>(pulse.address()));
        SoundServer probe(pulse.address());
        SoundStream stream(pulse.address());
        Tone tone;
        ASSERT_TRUE(stream.open(48000, tone.render()));
        ASSERT_TRUE(stream.play());
        ASSERT_TRUE(testutil::spinUntil([&] { return !ourInput(pulse).isEmpty(); }));

        // The listener's mute, then a change the server reports after it: by then the mute was seen.
        ASSERT_TRUE(pulse.pactl({"set-sink-input-mute", ourInput(pulse), "1"}));
        ASSERT_TRUE(pulse.pactl({"set-default-sink", "quavora_b"}));
        ASSERT_TRUE(testutil::spinUntil([&] { return probe.defaultSink() == "quavora_b"; }));
        EXPECT_FALSE(probe.corked());
        ASSERT_TRUE(pulse.pactl({"set-sink-input-mute", ourInput(pulse), "0"}));

        QProcess call;
        call.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        call.start("pacat", {"-s", QString::fromUtf8(pulse.address()), "--property=media.role=phone", "/dev/zero"});
        ASSERT_TRUE(call.waitForStarted(testutil::kHangMs));
        EXPECT_TRUE(testutil::spinUntil([&] { return probe.corked(); }));
        if (r.pauseFirst) {
            stream.pause(); // as the player does for an interruption
            ASSERT_TRUE(testutil::spinUntil([&] {
                return pulse.pactlOutput({"list", "sink-inputs"}).contains("Corked: yes");
            }));
        }
        call.terminate();
        call.waitForFinished(testutil::kHangMs);
        EXPECT_TRUE(testutil::spinUntil([&] { return !probe.corked(); }));
        stream.close();
    }
}
