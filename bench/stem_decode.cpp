// Stem decoding: throughput of one decoder (FLAC and Opus, as a multiple of real time) from a fully
// cached file, and the CPU that six decoders take while the mixer reads them at real time.
#include "BenchMain.h"
#include "Cache/CachedResource.h"
#include "Cache/MediaCache.h"
#include "Engine/DecoderPool.h"
#include "Engine/ResourceDataSource.h"
#include "Engine/StemDecoder.h"
#include "support/FakePeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int seconds = 60;

struct Fixture {
    QTemporaryDir tmp;
    FakePeer peer;
    MediaCache cache{tmp.filePath(QStringLiteral("media")), nullptr, [] { return qint64(1) << 40; }};
    DecoderPool pool; // after the cache: its decoders read from it

    // Music-like material: a few tones with a little noise, so FLAC compresses as it does on real stems.
    QString make(const QString &name, const QStringList &codec) {
        const QString path = tmp.filePath(name);
        if (!QFile::exists(path)) {
            QProcess p;
            p.start(
                QStringLiteral("ffmpeg"),
                QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral(
                                "aevalsrc='0.3*sin(2*PI*220*t)*sin(2*PI*0.5*t)+0.2*sin(2*PI*331*t)+0.05*random(0)|"
                                "0.3*sin(2*PI*277*t)+0.2*sin(2*PI*440*t)*sin(2*PI*0.3*t)+0.05*random(1)':s=44100:d=%1")
                                .arg(seconds)} +
                    codec + QStringList{path});
            p.waitForFinished(-1);
            peer.serveFile(QStringLiteral("/") + name, path);
        }
        return path;
    }

    // A decoder over a fully cached copy of `name`.
    std::unique_ptr<StemDecoder> open(const QString &stem, const QString &name, const QString &hint) {
        const QUrl url = peer.url(QStringLiteral("/") + name);
        auto res = cache.acquire(name, [url]() -> std::optional<QUrl> { return url; });
        res->downloadAll({}, [] { return false; });
        auto source = std::make_shared<ResourceDataSource>(res, [this, res] { cache.release(res); });
        return std::make_unique<StemDecoder>(pool, stem, source, 144000, hint);
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

QString flac() { return fixture().make(QStringLiteral("stem.flac"), {QStringLiteral("-c:a"), QStringLiteral("flac")}); }
QString opus() {
    return fixture().make(QStringLiteral("stem.opus"), {QStringLiteral("-c:a"), QStringLiteral("libopus"),
                                                        QStringLiteral("-b:a"), QStringLiteral("128k")});
}

// Decodes the whole file as fast as the ring is emptied.
void decodeAll(benchmark::State &state, const QString &name, const QString &hint) {
    qint64 frames = 0;
    int rate = 0;
    std::vector<float> buf(2 * 8192);
    for (auto _ : state) {
        auto d = fixture().open(QStringLiteral("bench"), name, hint);
        QElapsedTimer t;
        t.start();
        d->start(0, 0);
        frames = 0;
        for (;;) {
            const qint64 n = d->ring().read(buf.data(), 8192);
            frames += n;
            if (n == 0) {
                const auto st = d->ring().status();
                if (st.endOfStream && st.queuedFrames == 0)
                    break;
                std::this_thread::yield();
            }
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        rate = d->sampleRate();
        if (d->failed())
            state.SkipWithError(d->errorMessage().toUtf8().constData());
    }
    const double audioSeconds = double(frames) / std::max(1, rate);
    state.counters["x_realtime"] =
        benchmark::Counter(audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeFlac(benchmark::State &state) {
    flac();
    decodeAll(state, QStringLiteral("stem.flac"), QStringLiteral("flac"));
}
BENCHMARK(BM_DecodeFlac)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeOpus(benchmark::State &state) {
    opus();
    decodeAll(state, QStringLiteral("stem.opus"), QStringLiteral("opus"));
}
BENCHMARK(BM_DecodeOpus)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU time of this process's threads whose names start with `prefix`, in seconds (scheduler clock).
double threadCpu(const QString &prefix) {
    double total = 0;
    for (const QString &t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        if (!comm.open(QIODevice::ReadOnly) || !QString::fromUtf8(comm.readAll()).startsWith(prefix))
            continue;
        QFile sched(QStringLiteral("/proc/self/task/%1/schedstat").arg(t));
        if (sched.open(QIODevice::ReadOnly))
            total += sched.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// Six decoders while a reader takes 1024 frames per stem at real time, as the mixer does.
void sixAtRealTime(benchmark::State &state, const QString &name, const QString &hint) {
    const double playSeconds = double(state.range(0));
    double cpuShare = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<StemDecoder>> decoders;
        for (int i = 0; i < 6; ++i) {
            decoders.push_back(fixture().open(QStringLiteral("s%1").arg(i), name, hint));
            decoders.back()->start(0, 0);
        }
        for (auto &d : decoders)
            d->waitPrepared(std::chrono::seconds(10));
        const int rate = decoders[0]->sampleRate();
        // As the mixer's start does: half of each first fill taken lets the rest of the ring fill.
        std::vector<float> first(2 * StemDecoder::kFirstFillFrames);
        for (auto &d : decoders)
            for (qint64 got = 0; got < StemDecoder::kFirstFillFrames / 2;) {
                const qint64 n = d->ring().read(first.data(), StemDecoder::kFirstFillFrames / 2 - got);
                got += n;
                if (n == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        // Let the rings fill first: steady state is what the mixer lives with.
        while (decoders.back()->ring().queuedFrames() < 140000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<float> buf(2 * 1024);
        const double cpuBefore = threadCpu(QStringLiteral("stem-s"));
        QElapsedTimer t;
        t.start();
        qint64 taken = 0;
        while (t.nsecsElapsed() < qint64(playSeconds * 1e9)) {
            for (auto &d : decoders)
                d->ring().read(buf.data(), 1024);
            taken += 1024;
            const qint64 due = taken * 1'000'000'000 / rate;
            const qint64 wait = due - t.nsecsElapsed();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        }
        const double wall = t.nsecsElapsed() / 1e9;
        cpuShare = (threadCpu(QStringLiteral("stem-s")) - cpuBefore) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_pct_one_core"] = cpuShare * 100;
}

void BM_SixFlacAtRealTime(benchmark::State &state) {
    flac();
    sixAtRealTime(state, QStringLiteral("stem.flac"), QStringLiteral("flac"));
}
BENCHMARK(BM_SixFlacAtRealTime)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SixOpusAtRealTime(benchmark::State &state) {
    opus();
    sixAtRealTime(state, QStringLiteral("stem.opus"), QStringLiteral("opus"));
}
BENCHMARK(BM_SixOpusAtRealTime)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

QUAVORA_BENCHMARK_MAIN()
