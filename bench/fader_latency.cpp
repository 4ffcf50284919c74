// Fader to ear: the frames the mixer wrote between a level change and the first frame that carries the
// new gain. A fader drag goes through the mixer's view model, the player port and the player to the
// engine (and a volume drag through the port's master); the reference calls StemEngine::setMix and
// setMasterGain directly on the same engine in the same run. Six stems of constant samples from the fake
// stem server, so the first changed frame is exact; the output is pulled as a sound server does, 10 ms
// every 10 ms, with the window active. Goal: within one chunk of the mixer.
// Then the same fader drags through a real sound server (a private PulseAudio with a null sink, the
// program's own output): the time from the change until the stem's meter, read at the position the
// listener hears by the server's own latency report, shows the new level. Goal: within 250 ms, at each
// playback speed asked for (away from 1.0 the mixer's lead is stretched audio).
// With --stall, the process is first held still for 1 s at a time until the server's buffer has grown to
// its bound, and the buffer's size is followed as the stream plays on cleanly; the fader is timed once the
// buffer is back at its start.
// With --hidden, the changes through the server come with the window hidden (the mixer's lead is deepest).
//   fader_latency [changes] [--speed=0.8,1.0,1.25,1.5] [--stall] [--hidden]
#include "App/PlayerAdapter.h"
#include "BenchMain.h"
#include "Core/AppActivity.h"
#include "Core/Uptime.h"
#include "Engine/DeviceAudioOutput.h"
#include "Engine/OutputTap.h"
#include "Platform/Realtime.h"
#include "Playback/LoadingFixture.h"
#include "StandInBroker.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/NowPlaying/MixerModel.h"
#include "support/PrivateSoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

struct Figures {
    std::vector<double> frames;
    int missed = 0;
    double median() const { return frames.empty() ? -1 : percentile(frames, 0.5); }
    double most() const { return frames.empty() ? -1 : *std::max_element(frames.cbegin(), frames.cend()); }
};

class Rig : public LoadingFixture {
public:
    void TestBody() override {}
    void begin() { SetUp(); }
    void end() { TearDown(); }

    int run(int changes) {
        const QStringList names = {"vocals", "drums", "bass", "guitar", "piano", "other"};
        const double seconds = 600;
        Track t = song(1, tones::constantFile(tmp.filePath("o.flac"), 0.1, seconds));
        QList<QPair<QString, QString>> files;
        for (int i = 0; i < names.size(); ++i)
            files.append({names[i], tones::constantFile(tmp.filePath(names[i] + ".flac"), 0.01 * (i + 2), seconds)});
        addStems(t, files);
        stemsOnline();
        settings->setCrossfadeSec(0);
        // The listener is dragging a fader: the window is active, so the output ring is kept short.
        AppActivity::setPhone(true);
        PlaybackManager &p = makeFast();
        p.setMaster(0.8f);
        eq->setEnabled(false);
        p.playTracks({t}, QList<Mix>{Mix{}});
        out_ = static_cast<ManualAudioOutput *>(&p.engine()->output());
        // Until the stems play and the output holds one value.
        float last = 0;
        int steady = 0;
        for (QDeadlineTimer deadline(30000); steady < 8192 && !deadline.hasExpired();) {
            const std::vector<float> got = pull(256);
            p.engine()->wake();
            for (size_t k = 0; k < got.size(); k += 2) {
                steady = got[k] != 0 && std::abs(got[k] - last) < 1e-6f ? steady + 1 : 0;
                last = got[k];
            }
        }
        if (p.source() != SourceKind::Stems || steady < 8192) {
            std::fprintf(stderr, "fader_latency: the stems did not play\n");
            return 1;
        }

        PlayerAdapter port(p, *eq, *stems, *settings);
        Overlays overlays(delays);
        MixerModel mixer(NowPlayingDeps{.settings = settings.get()}, &port, &overlays);
        if (mixer.rowCount() != names.size()) {
            std::fprintf(stderr, "fader_latency: the mixer shows %d stems\n", mixer.rowCount());
            return 1;
        }
        StemEngine *engine = p.engine();
        Figures fader, volume, direct, directMaster;
        for (int i = 0; i < changes; ++i) {
            const int row = i % int(names.size());
            const double level = i % 2 ? 0.45 : 0.65;
            QHash<QString, float> gains;
            for (int s = 0; s < names.size(); ++s)
                gains.insert(names[s], s == row ? float(level) : 1.f);
            // Each change lands at another point of the output's 10 ms period.
            measure(fader, 3 * i, [&] { mixer.setLevel(row, level); });
            measure(volume, 3 * i + 1, [&] { port.setMaster(i % 2 ? 0.5 : 0.7); });
            measure(direct, 3 * i + 2, [&] { engine->setMix(gains); });
            measure(directMaster, 3 * i, [&] { engine->setMasterGain(i % 2 ? 0.4f : 0.6f); });
        }
        const auto line = [](const char *what, const Figures &f) {
            std::printf("  %-36s median %6.0f, most %6.0f frames (%d changes never heard)\n", what, f.median(),
                        f.most(), f.missed);
        };
        std::printf("fader_latency: frames written from the change to the first new-gain frame, %d changes each\n",
                    changes);
        line("fader drag -> setStemLevel:", fader);
        line("volume drag -> setMaster:", volume);
        line("StemEngine::setMix directly:", direct);
        line("StemEngine::setMasterGain directly:", directMaster);
        std::printf("  goal: within one chunk (%d frames); most of fader / direct %.2f, volume / direct %.2f\n",
                    StemEngine::kChunkFrames, direct.most() > 0 ? fader.most() / direct.most() : 0.0,
                    directMaster.most() > 0 ? volume.most() / directMaster.most() : 0.0);
        return fader.missed + volume.missed + direct.missed + directMaster.missed == 0 ? 0 : 1;
    }

    // Fader drags through a sound server: milliseconds from each change to the first heard meter block of
    // the new level. Returns the number of changes never heard, or -1 without a server.
    int runServer(int changes, double speed, std::vector<double> &ms, bool stall = false) {
        PrivateSoundServer server(QList<QPair<QString, QString>>{{"quavora_null", "Null Output"}});
        if (!server.running())
            return -1;
        qputenv("PULSE_SERVER", server.address());
        const QStringList names = {"vocals", "drums", "bass", "guitar", "piano", "other"};
        const double seconds = 600;
        Track t = song(2, tones::constantFile(tmp.filePath("s.flac"), 0.1, seconds));
        QList<QPair<QString, QString>> files;
        for (int i = 0; i < names.size(); ++i)
            files.append(
                {names[i], tones::constantFile(tmp.filePath("s" + names[i] + ".flac"), 0.01 * (i + 2), seconds)});
        addStems(t, files);
        stemsOnline();
        pm.reset();
        pm = std::make_unique<PlaybackManager>(
            settings.get(), plex.get(), stems.get(), cache.get(), pool.get(), eq.get(), tmp.path(),
            [](std::weak_ptr<StemEngineListener> listener) {
                return std::make_unique<StemEngine>(std::move(listener), std::make_unique<DeviceAudioOutput>());
            },
            &session, &delays);
        pm->timing = fast;
        PlaybackManager &p = *pm;
        p.setSpeed(speed);
        p.playTracks({t}, QList<Mix>{Mix{}});
        // The stems' meters at the heard position, in the engine's order (empty when none is heard yet).
        const auto meters = [&] {
            std::vector<float> levels(names.size());
            return p.engine()->levelsNow(levels, uptimeNanos()) ? levels : std::vector<float>{};
        };
        const auto moved = [](const std::vector<float> &a, const std::vector<float> &b) {
            if (a.empty() || b.size() != a.size())
                return false;
            for (size_t k = 0; k < a.size(); ++k)
                if (std::abs(b[k] - a[k]) > 0.1f * a[k])
                    return true;
            return false;
        };
        const auto spin = [&](int msLeft, const std::function<bool()> &done) {
            for (QDeadlineTimer d(msLeft); !d.hasExpired();) {
                if (done())
                    return true;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        };
        // Until the server plays: the engine may be playing into an output that has not started yet.
        if (!spin(30000, [&] {
                return p.engine()->playing() && p.source() == SourceKind::Stems && !meters().empty() &&
                       p.engine()->snapshot().positionMs(uptimeNanos()) > 200;
            }))
            return changes;
        spin(1000, [] { return false; }); // the stream settles
        if (stall && !stallAndRecover(p))
            return changes;
        PlayerAdapter port(p, *eq, *stems, *settings);
        Overlays overlays(delays);
        MixerModel mixer(NowPlayingDeps{.settings = settings.get()}, &port, &overlays);
        int missed = 0;
        for (int i = 0; i < changes; ++i) {
            const int row = i % int(names.size());
            const std::vector<float> before = meters();
            const qint64 t0 = uptimeNanos();
            mixer.setLevel(row, (i / int(names.size())) % 2 ? 0.45 : 0.65); // each row moves every time
            if (spin(2000, [&] { return moved(before, meters()); }))
                ms.push_back(double(uptimeNanos() - t0) / 1e6);
            else
                ++missed;
            spin(150 + 37 * (i % 5), [] { return false; }); // the next change lands elsewhere in a period
        }
        pm.reset();
        return missed;
    }

    // Holds the process still 1 s at a time until the server's buffer reaches its bound, then plays on
    // until the buffer is back at its start, printing its size every 10 s. False when the buffer never
    // came back within 10 minutes.
    bool stallAndRecover(PlaybackManager &p) {
        auto *out = dynamic_cast<DeviceAudioOutput *>(&p.engine()->output());
        if (!out)
            return false;
        const int start = out->bufferMs();
        for (int i = 0; i < 12 && out->bufferMs() < SoundStream::kMaxMs; ++i) {
            testutil::holdThisProcess(1000);
            testutil::spinFor(300); // the server's note of the underrun
        }
        std::printf("  after the stalls: buffer %d ms (from %d ms), %lld underruns\n", out->bufferMs(), start,
                    qlonglong(out->serverGaps().count));
        QElapsedTimer t;
        t.start();
        while (out->bufferMs() > start && t.elapsed() < 600'000) {
            std::printf("  %4lld s: buffer %d ms\n", t.elapsed() / 1000, out->bufferMs());
            std::fflush(stdout);
            testutil::spinFor(10'000);
        }
        std::printf("  %4lld s: buffer %d ms%s\n", t.elapsed() / 1000, out->bufferMs(),
                    out->bufferMs() > start ? " (never came back)" : " (back at its start)");
        return out->bufferMs() <= start;
    }

private:
    // Only the frames that carry audio: an underrun's silence is not a change. Lets the event loop run.
    std::vector<float> pull(qint64 frames) {
        std::vector<float> got(size_t(2 * frames));
        got.resize(size_t(2 * out_->pull(got.data(), frames)));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return got;
    }

    // What a sound server does: 10 ms of audio every 10 ms of wall time. The mixer wakes on its own.
    std::vector<float> tick() {
        if (!clock_.isValid())
            clock_.start();
        next_ += 10'000'000;
        const qint64 wait = next_ - clock_.nsecsElapsed();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        else
            next_ = clock_.nsecsElapsed(); // fell behind: no burst to catch up
        return pull(441);
    }

    // The frames the mixer wrote after `change`, made `phase` ms into a period, before the output
    // changed value.
    void measure(Figures &f, int phase, const std::function<void()> &change) {
        std::vector<float> last;
        for (int i = 0; i < 8 || last.empty(); ++i) {
            last = tick();
            if (i > 200) {
                ++f.missed;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(phase % 10));
        const float before = last[last.size() - 2];
        const std::shared_ptr<OutputTap> tap = out_->tap();
        const qint64 consumed = tap->consumed();
        const qint64 written = consumed + tap->ring().queuedFrames();
        change();
        qint64 at = consumed;
        for (int i = 0; i < 200; ++i) { // two seconds without a change: never heard
            const std::vector<float> got = tick();
            for (size_t k = 0; k < got.size(); k += 2, ++at)
                if (std::abs(got[k] - before) > 1e-5f) {
                    f.frames.push_back(double(std::max<qint64>(0, at - written)));
                    for (int j = 0; j < 5; ++j) // the ramp ends within its chunk
                        tick();
                    return;
                }
        }
        ++f.missed;
    }

    ManualAudioOutput *out_ = nullptr;
    QElapsedTimer clock_;
    qint64 next_ = 0;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int changes = 24;
    std::vector<double> speeds = {1.0};
    bool stall = false;
    bool hidden = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith("--speed=")) {
            speeds.clear();
            for (const QString &v : a.mid(8).split(',', Qt::SkipEmptyParts))
                speeds.push_back(StemEngine::clampSpeed(v.toDouble()));
        } else if (a == QLatin1String("--stall")) {
            stall = true;
        } else if (a == QLatin1String("--hidden")) {
            hidden = true;
        } else {
            changes = std::max(1, a.toInt());
        }
    }
    Rig rig;
    rig.begin();
    int rc = rig.run(changes);
    if (hidden)
        AppActivity::setPhone(false);
    const char *window = hidden ? ", window hidden" : "";
    // Real-time priority granted (the stand-in broker does what rtkit does), then refused.
    for (const bool granted : {true, false}) {
        Realtime::setBroker(granted ? std::function<bool()>(bench::grantLikeTheBroker)
                                    : std::function<bool()>([] { return false; }));
        QString summary = QStringLiteral("speeds");
        QString mosts;
        for (const double speed : speeds) {
            std::vector<double> ms;
            const int missed = rig.runServer(changes, speed, ms, stall && granted);
            if (missed < 0) {
                std::printf("through a sound server: skipped, no PulseAudio server could be started\n");
                rig.end();
                return rc;
            }
            const double most = ms.empty() ? -1.0 : *std::max_element(ms.cbegin(), ms.cend());
            std::printf("through a sound server at %gx, real-time %s%s: fader drag to the heard meter, %d changes: "
                        "median %.0f ms, most %.0f ms (%d never heard); goal: within 250 ms\n",
                        speed, granted ? "granted" : "refused", window, changes,
                        ms.empty() ? -1.0 : percentile(ms, 0.5), most, missed);
            std::fflush(stdout);
            summary += ' ' + (speed == std::floor(speed) ? QString::number(speed, 'f', 1) : QString::number(speed));
            mosts += QStringLiteral(" %1").arg(most, 0, 'f', 0);
            rc = rc || missed > 0;
        }
        std::printf("%s: most%s ms (%s%s)\n", qPrintable(summary), qPrintable(mosts), granted ? "granted" : "refused",
                    window);
    }
    rig.end();
    return rc;
}
