// The stem index at library scale: building a 50 000-entry index (decode of the server's body and the
// lookup table), and 100 000 lookups of library paths against it: under a learned root, and of paths
// the index does not hold (the longest walk).
#include "Core/AppActivity.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "GeneratedStemIndex.h"
#include "Stems/StemIndex.h"
#include "Stems/StemIndexFile.h"
#include "Stems/StemServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int entryCount = 50000;
constexpr int lookups = 100000;

QString source(int i) { return bench::stemSource(i); }
QByteArray indexBody() { return bench::stemIndexBody(entryCount); }

QStringList libraryPaths(bool known) {
    QStringList out;
    out.reserve(lookups);
    for (int i = 0; i < lookups; ++i) {
        const int n = (i * 7919) % entryCount;
        out << (known ? QStringLiteral("/Volumes/Music/") + source(n).toUpper()
                      : QStringLiteral("/Volumes/Music/Nobody/Nothing/%1.flac").arg(i));
    }
    return out;
}

void BM_BuildIndex(benchmark::State &state) {
    const QByteArray body = indexBody();
    for (auto _ : state) {
        std::optional<StemIndexFile> file = StemIndexFile::decode(body);
        StemIndex index(std::move(file->tracks));
        benchmark::DoNotOptimize(index.entries().size());
    }
    state.counters["entries"] = entryCount;
    state.counters["body_MB"] = double(body.size()) / 1e6;
}

// Lookups of `lookups` paths. Known paths under a learned root: one prefix test and one table lookup
// (the usual case after the first match). Unknown paths: every lookup walks all of its tails.
void lookupRun(benchmark::State &state, bool known, bool learned) {
    std::optional<StemIndexFile> file = StemIndexFile::decode(indexBody());
    const QStringList paths = libraryPaths(known);
    const QStringList roots = learned ? QStringList{QStringLiteral("/volumes/music/")} : QStringList{};
    qint64 found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StemIndex index(file->tracks, roots);
        state.ResumeTiming();
        for (const QString &p : paths)
            found += index.find(p, 0) != nullptr;
    }
    state.counters["lookups/s"] =
        benchmark::Counter(double(lookups) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["found"] = double(found) / double(state.iterations());
}

void BM_FindUnderLearnedRoot(benchmark::State &state) { lookupRun(state, true, true); }
void BM_FindMiss(benchmark::State &state) { lookupRun(state, false, false); }

// The same lookups through the client, as the player and the screens make them: the track's stem key
// first, the snapshot of the index, the match, and the check of the saved roots.
void BM_ServerFind(benchmark::State &state) {
    int argc = 1;
    char name[] = "stem_index";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    AppActivity::setPhone(false); // the client's loops wait; nothing is fetched
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("stem_index.json"));
        f.open(QIODevice::WriteOnly);
        f.write(indexBody());
    }
    MemorySecretStore secrets;
    Settings settings(dir.filePath("prefs"), &secrets);
    Http http(6, 30, QString());
    StemServer server(&http, &settings, dir.path());
    QList<Track> tracks;
    for (const QString &p : libraryPaths(true)) {
        Track t;
        t.partFile = p;
        tracks << t;
    }
    qint64 found = 0;
    for (auto _ : state)
        for (const Track &t : tracks)
            found += server.find(t).has_value();
    state.counters["lookups/s"] =
        benchmark::Counter(double(lookups) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["found"] = double(found) / double(state.iterations());
}

BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindUnderLearnedRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMiss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerFind)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
