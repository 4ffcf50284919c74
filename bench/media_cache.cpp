// Media cache throughput: filling a 200 MB file from a loopback FakePeer against curl fetching the
// same URL in the same run, and reading a fully cached file with readAt.
#include "BenchMain.h"
#include "Cache/CachedResource.h"
#include "Cache/MediaCache.h"
#include "support/FakePeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// 200 MiB is a whole number of the 1 MiB chunks that Fixture writes, so its loop ends on exactly
// this size after 200 writes.
constexpr qint64 fileSize = 200ll << 20;

struct Fixture {
    QTemporaryDir tmp;
    FakePeer peer;
    QString source;
    QUrl url;
    Fixture() {
        source = tmp.filePath(QStringLiteral("source.bin"));
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run. fillRange counts 32-bit words, hence
        // the division by 4.
        QRandomGenerator gen(42);
        for (qint64 done = 0; done < fileSize; done += chunk.size()) {
            gen.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            f.write(chunk);
        }
        // Closing flushes the buffered writes, so the peer serves the whole file.
        f.close();
        peer.serveFile(QStringLiteral("/media.bin"), source);
        url = peer.url(QStringLiteral("/media.bin"));
    }
};

// Built on the first call and shared by both benchmarks, so the source file is written once,
// outside their timed loops.
Fixture &fixture() {
    static Fixture f;
    return f;
}

double curlSeconds(const QUrl &url) {
    QProcess curl;
    QElapsedTimer t;
    t.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url.toString()});
    // No timeout. The time includes starting the curl process.
    curl.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

void BM_FillFromPeer(benchmark::State &state) {
    Fixture &fx = fixture();
    double curlTotal = 0, oursTotal = 0;
    for (auto _ : state) {
        // A new directory each iteration keeps the cache empty, so every fill downloads the whole
        // file.
        QTemporaryDir dir;
        MediaCache cache(dir.path(), nullptr, [] { return qint64(1) << 40; });
        QElapsedTimer t;
        t.start();
        auto r = cache.acquire(QStringLiteral("bench"), [&fx]() -> std::optional<QUrl> { return fx.url; });
        r->downloadAll({}, [] { return false; });
        const bool complete = r->isComplete();
        cache.release(r);
        const double ours = t.nsecsElapsed() / 1e9;
        // Only the fill counts as iteration time; making the directory and the curl run stay out
        // of it.
        state.SetIterationTime(ours);
        if (!complete)
            state.SkipWithError("fill incomplete");
        oursTotal += ours;
        curlTotal += curlSeconds(fx.url);
    }
    const double mb = double(fileSize) / (1 << 20) * state.iterations();
    state.counters["cache_MBps"] = mb / oursTotal;
    state.counters["curl_MBps"] = mb / curlTotal;
    // Both sides fetch the same bytes, so the speed ratio is the inverse of the times: curl 0.4 s
    // against 0.5 s here gives 0.8, slower than curl.
    state.counters["ratio"] = curlTotal / oursTotal; // cache speed / curl speed
    state.SetBytesProcessed(int64_t(fileSize) * state.iterations());
}
BENCHMARK(BM_FillFromPeer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CachedReadAt(benchmark::State &state) {
    Fixture &fx = fixture();
    QTemporaryDir dir;
    MediaCache cache(dir.path(), nullptr, [] { return qint64(1) << 40; });
    auto r = cache.acquire(QStringLiteral("bench"), [&fx]() -> std::optional<QUrl> { return fx.url; });
    // Filled before the loop, so the timed reads find the file already cached.
    r->downloadAll({}, [] { return false; });
    const qint64 chunk = state.range(0);
    QByteArray buf(chunk, 0);
    qint64 offset = 0;
    for (auto _ : state) {
        qint64 n = r->readAt(offset, buf.data(), chunk);
        // A negative result is taken as the end: the same iteration reads again from the start.
        // With 4096-byte chunks that comes after 51 200 full reads.
        if (n < 0) {
            offset = 0;
            n = r->readAt(0, buf.data(), chunk);
        }
        offset += n;
        benchmark::DoNotOptimize(buf.data());
    }
    // Counts a full chunk per iteration; the registered sizes all divide the file evenly, leaving
    // no short tail.
    state.SetBytesProcessed(int64_t(chunk) * state.iterations());
    cache.release(r);
}
BENCHMARK(BM_CachedReadAt)->Arg(4096)->Arg(65536)->Arg(1 << 20);

} // namespace

QUAVORA_BENCHMARK_MAIN()
