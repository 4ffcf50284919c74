// Playback through load, heard through a real sound server: six generated FLAC stems decoded, mixed
// through the 14-filter EQ and the limiter, played by the program's own output into a private PulseAudio
// whose only output is a null sink; the sink's monitor is recorded and scanned for digital silence of
// 2.5 ms or more inside the music (a gap the listener hears), and the server's own underrun reports are
// counted beside the engine's. Cases, each as long as --seconds: an idle machine; twice as many busy
// threads as this process may use cores, with real-time priority granted (the stand-in broker does what
// rtkit does: round-robin priority 10 and a capped real-time budget) or refused (as on a desktop without
// rtkit set up for the user), the window shown (short ring) or hidden. The reference in the same run: a
// plain client of the server (pacat with a 200 ms target, as a well-kept library asks) playing the same
// mix under the same load. Witness threads at real-time priority, one per processor, report the longest
// time the machine itself kept one from running (a virtual machine's host can stop a processor; no
// priority helps then). Away from normal speed (--speed) the mixer also runs the time stretcher. The
// listener moves a fader every --fader-every milliseconds (0: never), between levels that silence nothing:
// each move has the mixer take back what it wrote ahead and mix it again.
//
//   output_soak [--seconds=300] [--load=<threads>] [--speed=1.0] [--fader-every=500]
//               [--cases=idle,granted,granted-hidden,refused,refused-hidden,reference]
#include "Core/AppActivity.h"
#include "CpuHog.h"
#include "Engine/DeviceAudioOutput.h"
#include "Engine/StemEngine.h"
#include "Platform/Realtime.h"
#include "Platform/SoundServer.h"
#include "SixStems.h"
#include "StandInBroker.h"
#include "support/PrivateSoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

struct Options {
    int seconds = 300;
    int load = 0; // busy threads; 0: twice the cores this process may use
    double speed = 1.0;
    int faderEveryMs = 500;
    QStringList cases = {"idle", "granted", "granted-hidden", "refused", "refused-hidden", "reference"};
};

bool value(const char *arg, const char *name, std::string &out) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    out = arg + n + 1;
    return true;
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string v;
        if (value(argv[i], "--seconds", v))
            o.seconds = std::max(1, std::stoi(v));
        else if (value(argv[i], "--load", v))
            o.load = std::max(0, std::stoi(v));
        else if (value(argv[i], "--cases", v))
            o.cases = QString::fromStdString(v).split(',', Qt::SkipEmptyParts);
        else if (value(argv[i], "--fader-every", v))
            o.faderEveryMs = std::max(0, std::stoi(v));
        else if (value(argv[i], "--speed", v))
            o.speed = StemEngine::clampSpeed(std::strtod(v.c_str(), nullptr));
        else
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
    }
    return o;
}

// One thread per usable processor, pinned to it, wakes every millisecond at real-time priority (asked of
// the kernel directly, whatever the engine's broker says) and keeps how late it woke: the host of a
// virtual machine may stop one processor, or all of them, and no priority inside helps then.
struct Witness {
    struct Cpu {
        qint64 longestNs = 0;
        int over50 = 0, over100 = 0;
    };
    std::atomic<bool> stop{false};
    std::atomic<bool> realtime{true};
    std::vector<Cpu> cpus;
    std::vector<std::thread> threads;
    Witness() {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        std::vector<int> ids;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                ids.push_back(c);
        cpus.resize(ids.size());
        std::atomic<int> started{0};
        for (size_t k = 0; k < ids.size(); ++k)
            threads.emplace_back([this, &started, cpu = ids[k], &mine = cpus[k]] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                sched_param p{};
                p.sched_priority = 20;
                if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) != 0)
                    realtime = false;
                ++started;
                QElapsedTimer t;
                t.start();
                qint64 last = t.nsecsElapsed();
                while (!stop.load(std::memory_order_relaxed)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    const qint64 now = t.nsecsElapsed();
                    const qint64 late = now - last - 1'000'000;
                    mine.longestNs = std::max(mine.longestNs, late);
                    mine.over50 += late > 50'000'000;
                    mine.over100 += late > 100'000'000;
                    last = now;
                }
            });
        while (started < int(ids.size()))
            std::this_thread::yield();
    }
    // Ends the witness; its figures may be read from then on.
    void finish() {
        stop = true;
        for (auto &t : threads)
            if (t.joinable())
                t.join();
    }
    ~Witness() { finish(); }
    // The most any one processor shows.
    Cpu worst() const {
        Cpu w;
        for (const Cpu &c : cpus) {
            w.longestNs = std::max(w.longestNs, c.longestNs);
            w.over50 = std::max(w.over50, c.over50);
            w.over100 = std::max(w.over100, c.over100);
        }
        return w;
    }
};

// Digital silence inside the music, from a recording of the sink's monitor (stereo float): runs of frames
// that are exactly zero on both channels, between the first and the last frame that is not.
struct Heard {
    int gaps = 0;
    double silentMs = 0, longestMs = 0, seconds = 0;
};

Heard scan(const QString &path, int rate) {
    Heard h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const qint64 minRun = qint64(rate) * 25 / 10000; // 2.5 ms
    qint64 frame = 0, first = -1, last = -1, run = 0;
    std::vector<float> buf(2 * 65536);
    for (;;) {
        const qint64 got = f.read(reinterpret_cast<char *>(buf.data()), qint64(buf.size() * sizeof(float)));
        if (got <= 0)
            break;
        const qint64 frames = got / qint64(2 * sizeof(float));
        for (qint64 i = 0; i < frames; ++i, ++frame) {
            if (buf[size_t(2 * i)] == 0.f && buf[size_t(2 * i + 1)] == 0.f) {
                ++run;
                continue;
            }
            if (first < 0)
                first = frame;
            else if (run >= minRun) {
                ++h.gaps;
                const double ms = double(run) * 1000.0 / rate;
                h.silentMs += ms;
                h.longestMs = std::max(h.longestMs, ms);
            }
            run = 0;
            last = frame;
        }
    }
    h.seconds = first < 0 ? 0 : double(last - first) / rate;
    return h;
}

// Records the server's null sink until it goes.
struct Recorder {
    QProcess p;
    Recorder(const PrivateSoundServer &server, const QString &path) {
        p.setStandardOutputFile(path);
        p.start("parec",
                {"-s", QString::fromUtf8(server.address()), "-d", "quavora_null.monitor", "--raw", "--format=float32le",
                 QStringLiteral("--rate=%1").arg(bench::SixStems::kRate), "--channels=2", "--latency-msec=50"});
        p.waitForStarted(10000);
    }
    ~Recorder() {
        p.terminate();
        p.waitForFinished(10000);
    }
};

struct Result {
    Heard heard;
    StemEngine::Dropouts dropouts; // the engine's own count (the server's underruns and the ring's)
    double positionSeconds = 0;
    qint64 leadMs = 0;
    int bufferMs = 0;
    bool realtime = false;
    int bufferings = 0; // times the mixer stopped the output for want of decoded audio
    int faderMoves = 0;
    qint64 remixes = 0;             // of which the mixer mixed again what it had written ahead
    AudioOutput::ServerGaps server; // of the dropouts, the server's underruns
};

Result playOurs(bench::SixStems &stems, const PrivateSoundServer &server, const QString &path, int seconds,
                qint64 token, double speed, int faderEveryMs) {
    Result r;
    Recorder rec(server, path);
    auto out = std::make_unique<DeviceAudioOutput>();
    DeviceAudioOutput *device = out.get();
    auto engine = std::make_unique<StemEngine>(std::weak_ptr<StemEngineListener>(), std::move(out));
    engine->setSpeed(speed);
    engine->setEqParams(bench::SixStems::eq());
    engine->setMix(bench::SixStems::mix());
    engine->load(stems.session(token), true);
    QElapsedTimer started;
    started.start();
    while (!engine->playing() && started.elapsed() < 60'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const qint64 from = engine->positionMs();
    QElapsedTimer wall;
    wall.start();
    bool wasBuffering = false;
    const qint64 remixesBefore = engine->remixes();
    while (wall.elapsed() < qint64(seconds) * 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (faderEveryMs > 0 && wall.elapsed() >= qint64(r.faderMoves + 1) * faderEveryMs) {
            QHash<QString, float> mix = bench::SixStems::mix();
            const QString stem = QStringLiteral("s%1").arg(r.faderMoves % bench::SixStems::kStems);
            mix[stem] *= r.faderMoves % 2 ? 0.8f : 0.6f;
            engine->setMix(mix);
            ++r.faderMoves;
        }
        QCoreApplication::processEvents(); // the engine's events (its dropout log) land here
        const bool buffering = engine->buffering();
        r.bufferings += buffering && !wasBuffering;
        wasBuffering = buffering;
    }
    r.remixes = engine->remixes() - remixesBefore;
    r.positionSeconds = double(engine->positionMs() - from) / 1000.0 / speed;
    r.dropouts = engine->dropouts();
    r.leadMs = engine->leadMs();
    r.bufferMs = device->bufferMs();
    r.server = device->serverGaps();
    r.realtime = engine->realtime();
    engine.reset();
    return r;
}

Result playReference(const PrivateSoundServer &server, const QString &mix, const QString &path, int seconds) {
    Result r;
    Recorder rec(server, path);
    QProcess pacat;
    pacat.start("pacat",
                {"-s", QString::fromUtf8(server.address()), "--raw", "--format=float32le",
                 QStringLiteral("--rate=%1").arg(bench::SixStems::kRate), "--channels=2", "--latency-msec=200", mix});
    pacat.waitForStarted(10000);
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < qint64(seconds) * 1000 && pacat.state() == QProcess::Running)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pacat.kill();
    pacat.waitForFinished(10000);
    return r;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const Options o = parse(argc, argv);
    const int cores = bench::usableCores();
    const int load = o.load > 0 ? o.load : 2 * cores;
    PrivateSoundServer server(QList<QPair<QString, QString>>{{"quavora_null", "Null Output"}});
    if (!server.running()) {
        std::fprintf(stderr, "output soak: no PulseAudio server could be started\n");
        return 2;
    }
    qputenv("PULSE_SERVER", server.address());
    SoundServer::nameStreams();
    // A desktop's sound server runs at real-time priority (its own request to the broker): so does this one
    // where the bench may set it, or a loaded machine starves the server itself, whoever its clients are.
    const bool serverRealtime = QProcess::execute("chrt", {"-a", "-r", "-p", "5", QString::number(server.pid())}) == 0;
    std::printf("output soak: six stems through a private PulseAudio (%s), %d s a case, %d busy threads on %d "
                "cores, speed %.2f\n",
                serverRealtime ? "real-time" : "normal priority", o.seconds, load, cores, o.speed);
    std::fflush(stdout);
    bench::SixStems stems(int(std::ceil(o.seconds * o.speed)) + 30);
    QTemporaryDir dir;
    // The reference plays the same mix, made once.
    const QString mix = dir.filePath("mix.raw");
    if (o.cases.contains("reference")) {
        QStringList args = {"-v", "error", "-y"};
        for (const QString &f : stems.files)
            args << "-i" << f;
        args << "-filter_complex"
             << QStringLiteral("amix=inputs=%1:normalize=0,volume=0.5").arg(bench::SixStems::kStems) << "-t"
             << QString::number(o.seconds + 10) << "-f"
             << "f32le"
             << "-ac"
             << "2"
             << "-ar" << QString::number(bench::SixStems::kRate) << mix;
        QProcess ff;
        ff.start("ffmpeg", args);
        ff.waitForFinished(-1);
    }

    QHash<QString, int> gapsOf;
    qint64 token = 1;
    for (const QString &c : o.cases) {
        const bool loaded = c != "idle";
        const bool granted = c.startsWith("granted") || c == "idle";
        const bool shown = !c.endsWith("-hidden");
        Realtime::setBroker(granted ? std::function<bool()>(bench::grantLikeTheBroker)
                                    : std::function<bool()>([] { return false; }));
        AppActivity::setPhone(shown);
        const QString rec = dir.filePath(c + ".raw");
        std::printf("%s:\n", qPrintable(c));
        std::fflush(stdout);
        Result r;
        qint64 machineStallMs = 0;
        {
            bench::CpuHog busy(loaded ? load : 0);
            Witness witness;
            r = c == "reference" ? playReference(server, mix, rec, o.seconds)
                                 : playOurs(stems, server, rec, o.seconds, token++, o.speed, o.faderEveryMs);
            witness.finish();
            machineStallMs = witness.worst().longestNs / 1'000'000;
        }
        r.heard = scan(rec, bench::SixStems::kRate);
        QFile::remove(rec);
        gapsOf.insert(c, r.heard.gaps);
        std::printf("  heard %.1f s: %d gaps, %.1f ms silent, longest %.1f ms; longest machine stall %lld ms\n",
                    r.heard.seconds, r.heard.gaps, r.heard.silentMs, r.heard.longestMs, (long long)machineStallMs);
        if (c != "reference")
            std::printf("  engine: real-time %s, dropouts counted %lld (longest %lld ms; the server's underruns %lld, "
                        "longest %lld ms), position ran %.1f s in %d s, lead %lld ms, server buffer %d ms, stopped "
                        "%d times to buffer; %d fader moves, %lld mixed again\n",
                        r.realtime ? "granted" : "refused", (long long)r.dropouts.count,
                        (long long)r.dropouts.longestMs, (long long)r.server.count,
                        (long long)(r.server.longestNanos / 1'000'000), r.positionSeconds, o.seconds,
                        (long long)r.leadMs, r.bufferMs, r.bufferings, r.faderMoves, (long long)r.remixes);
        std::fflush(stdout);
    }
    const auto gaps = [&](const char *c) {
        return gapsOf.contains(c) ? QString::number(gapsOf.value(c)) : QStringLiteral("-");
    };
    std::printf("granted %s gaps, refused %s gaps, reference %s gaps\n", qPrintable(gaps("granted")),
                qPrintable(gaps("refused")), qPrintable(gaps("reference")));
    return 0;
}
