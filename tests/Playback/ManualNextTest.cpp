// A manual Next while a song plays, recorded as the output plays it: the outgoing song plays on unbroken,
// in its own mix, until the incoming one takes over (a short fade or a clean cut), never a step to silence
// or to the incoming song's mix inside it.
#include "LoadingFixture.h"

#include "Engine/DeviceAudioOutput.h"
#include "support/PrivateSoundServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <cmath>
#include <thread>

namespace {

struct ManualNext : LoadingFixture {
    // Constant samples: the outgoing song's drums are 0.07 (its vocals, 0.05, are muted in its mix), the
    // incoming song's two stems sum to 0.3 (its mix is the default).
    QList<Track> songs() {
        Track first = song(1, tones::constantFile(tmp.filePath("o1.flac"), 0.12, 20));
        addStems(first, {{"vocals", tones::constantFile(tmp.filePath("v1.flac"), 0.05, 20)},
                         {"drums", tones::constantFile(tmp.filePath("d1.flac"), 0.07, 20)}});
        Track second = song(2, tones::constantFile(tmp.filePath("o2.flac"), 0.3, 20));
        addStems(second, {{"vocals", tones::constantFile(tmp.filePath("v2.flac"), 0.1, 20)},
                          {"drums", tones::constantFile(tmp.filePath("d2.flac"), 0.2, 20)}});
        stemsOnline();
        settings->setCrossfadeSec(0);
        return {first, second};
    }
    // Pulls 10 ms of output every 10 ms of wall time, as a sound card does, until `done` holds.
    bool playPaced(PlaybackManager &p, const std::function<bool()> &done) {
        auto *out = static_cast<ManualAudioOutput *>(&p.engine()->output());
        out->setClocked(true);
        std::vector<float> buf(2 * 441);
        QElapsedTimer clock;
        clock.start();
        for (qint64 due = 0; !done(); due += 10'000'000) {
            if (clock.elapsed() > testutil::kHangMs)
                return false;
            if (const qint64 wait = due - clock.nsecsElapsed(); wait > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            out->pull(buf.data(), 441);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }
    void nextAt(double speed);
    void start(PlaybackManager &p) {
        p.setMaster(1.f);
        eq->setEnabled(false);
        const Mix vocalsMuted{{"vocals", StemSetting{StemSetting::defaultLevel, true, false}}};
        p.playTracks(songs(), QList<Mix>{vocalsMuted, Mix{}});
    }

    // Checks the left channel of `heard`: the first song at one value until its last frame, then perhaps a
    // fade and silence, then the second song at `ratio` times that value. Neither silence nor any other
    // value (another mix) comes before the first song's last frame.
    static void expectUnbroken(const std::vector<float> &heard, float ratio) {
        const qint64 n = qint64(heard.size() / 2);
        const auto at = [&](qint64 i) { return heard[size_t(2 * i)]; };
        // The first song: the value held longest before the second song's.
        qint64 firstSecond = -1;
        float a = 0;
        for (qint64 i = 1, run = 0, best = 0; i < n && firstSecond < 0; ++i) {
            run = at(i) != 0 && std::abs(at(i) - at(i - 1)) < 1e-4f ? run + 1 : 0;
            if (run > best) {
                best = run;
                a = at(i);
            }
            if (best > 4410 && std::abs(at(i) - ratio * a) < 0.005f)
                firstSecond = i;
        }
        ASSERT_GT(a, 0.f) << "the first song was never heard";
        ASSERT_GT(firstSecond, 0) << "the second song was never heard";
        EXPECT_NEAR(at(std::min(n - 1, firstSecond + 4410)), ratio * a, 0.005f);
        qint64 firstA = -1, lastA = -1;
        for (qint64 i = 0; i < firstSecond; ++i)
            if (std::abs(at(i) - a) < 0.002f) {
                firstA = firstA < 0 ? i : firstA;
                lastA = i;
            }
        qint64 off = -1;
        for (qint64 i = firstA; i <= lastA && off < 0; ++i)
            if (std::abs(at(i) - a) >= 0.002f)
                off = i;
        EXPECT_LT(off, 0) << "the first song steps to " << (off >= 0 ? at(off) : 0.f) << " from " << a << ", "
                          << (lastA - off) * 1000 / 44100 << " ms before its last frame";
        qint64 silence = 0;
        for (qint64 i = lastA + 1; i < firstSecond; ++i)
            silence += at(i) == 0.f;
        std::printf("manual Next: %lld ms of silence between the songs\n", qlonglong(silence * 1000 / 44100));
    }
};

} // namespace

TEST_F(ManualNext, TheOutgoingSongPlaysUnbrokenUntilTheNextTakesOver) { nextAt(1.0); }

// The stretcher holds audio of its own, which the click must not cut short either.
TEST_F(ManualNext, AtAnotherSpeed) { nextAt(1.25); }

void ManualNext::nextAt(double speed) {
    auto &p = makeFast();
    p.setSpeed(speed);
    start(p);
    auto *out = static_cast<ManualAudioOutput *>(&p.engine()->output());
    ASSERT_TRUE(playPaced(p, [&] { return p.engine()->playing() && p.source() == SourceKind::Stems; }));
    const QString wav = tmp.filePath("heard.wav");
    ASSERT_TRUE(out->startRecording(wav));
    // A second of the first song, its next one prepared meanwhile, then the click.
    const qint64 from = out->pulledFrames();
    ASSERT_TRUE(playPaced(p, [&] { return out->pulledFrames() - from > 44100; }));
    p.next();
    ASSERT_TRUE(playPaced(p, [&] { return p.index() == 1 && p.engine()->playing(); }));
    const qint64 taken = out->pulledFrames();
    ASSERT_TRUE(playPaced(p, [&] { return out->pulledFrames() - taken > 44100 / 2; }));
    ASSERT_TRUE(out->stopRecording());
    expectUnbroken(decoded(wav), 0.3f / 0.07f);
}

// The same through a sound server, recorded from its output's monitor.
TEST_F(ManualNext, ThroughASoundServer) {
    PrivateSoundServer server(QList<QPair<QString, QString>>{{"quavora_null", "Null Output"}});
    if (!server.running())
        GTEST_SKIP() << "no PulseAudio server to start";
    qputenv("PULSE_SERVER", server.address());
    make(); // the services; its player gives way to one on the sound server
    pm.reset();
    pm = std::make_unique<PlaybackManager>(
        settings.get(), plex.get(), stems.get(), cache.get(), pool.get(), eq.get(), tmp.path(),
        [](std::weak_ptr<StemEngineListener> l) {
            return std::make_unique<StemEngine>(std::move(l), std::make_unique<DeviceAudioOutput>());
        },
        &session, &delays);
    pm->timing = fast;
    PlaybackManager &p = *pm;
    start(p);
    ASSERT_TRUE(testutil::spinUntil([&] { return p.engine()->playing() && p.source() == SourceKind::Stems; }));
    const QString raw = tmp.filePath("heard.raw");
    QProcess rec;
    rec.start("parec", {"-s", QString::fromUtf8(server.address()), "-d", "quavora_null.monitor", "--raw",
                        "--format=float32le", "--rate=44100", "--channels=2", "--latency-msec=10", raw});
    ASSERT_TRUE(rec.waitForStarted(testutil::kHangMs));
    ASSERT_TRUE(testutil::spinUntil([&] { return QFileInfo(raw).size() > 44100 * 8; })) << "nothing recorded";
    p.next();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.index() == 1 && p.engine()->playing(); }));
    const qint64 taken = QFileInfo(raw).size();
    ASSERT_TRUE(testutil::spinUntil([&] { return QFileInfo(raw).size() > taken + 44100 * 8 / 2; }));
    rec.terminate();
    rec.waitForFinished(testutil::kHangMs);
    pm.reset();
    qunsetenv("PULSE_SERVER");
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    std::vector<float> heard(size_t(bytes.size()) / sizeof(float));
    std::memcpy(heard.data(), bytes.constData(), heard.size() * sizeof(float));
    expectUnbroken(heard, 0.3f / 0.07f);
}
