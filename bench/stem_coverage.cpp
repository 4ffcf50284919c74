// Stem coverage at library scale: a recount of a 100 000-song listing against a 50 000-entry stem index
// (half the songs have stems, the rest walk every tail of their path), from the call on the GUI thread
// until the counts are back there, against the same number of bare StemServer::find calls measured in
// the same run. Also reports the longest the GUI thread was busy during a recount. Prints the ratio.
//
//   stem_coverage --walk plex|jellyfin [songs] [seconds]
// instead takes the library's listing from a server of `songs` real-shaped songs, or without `songs` from
// a server that answers full pages for ever under a total no library has, and prints how the walk ended,
// the peak memory growth and the longest GUI-thread stall (given up after `seconds`, 600 by default). Run
// it in a process of its own: the peak is the process's.
#include "Core/AppActivity.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "GeneratedStemIndex.h"
#include "HostileServers.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "StallProbe.h"
#include "Stems/StemCoverage.h"
#include "Stems/StemServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {
constexpr int entryCount = 50000;
constexpr int songCount = 100000;
constexpr double listedAt = 1800000000;

QString source(int i) { return bench::stemSource(i); }
qint64 lengthMs(int i) { return qint64(bench::stemSeconds(i) * 1000); }

// Songs 0 .. 49 999 are the indexed ones, under the server's own root; the others are not indexed.
QList<StemCoverage::Slim> songs() {
    QList<StemCoverage::Slim> out;
    out.reserve(songCount);
    for (int i = 0; i < songCount; ++i) {
        const QString file = QStringLiteral("/Volumes/Music/") + source(i);
        out.push_back(StemCoverage::Slim{QStringLiteral("s~%1").arg(i + 1000), QStringLiteral("s~a%1").arg(i / 12),
                                         QStringLiteral("s~r%1").arg(i / 120), file, lengthMs(i)});
    }
    return out;
}

struct World {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings{dir.filePath("prefs"), &secrets};
    Http http{6, 30, QString()};
    PlexClient plex{&http, &settings};
    std::unique_ptr<StemServer> stems;
    std::unique_ptr<StemCoverage> coverage;
    QList<Track> tracks; // what each recount looks up, built the same way

    World() {
        AppActivity::setPhone(false); // the stem server's loops wait; nothing is fetched
        MediaServer s;
        s.kind = MediaServer::Kind::plex;
        s.url = QStringLiteral("http://127.0.0.1:9");
        s.token = QStringLiteral("t");
        s.sections = {QStringLiteral("1")};
        ServerList::setServers(settings, {s});
        QFile index(dir.filePath("stem_index.json"));
        index.open(QIODevice::WriteOnly);
        index.write(bench::stemIndexBody(entryCount));
        index.close();
        const StemCoverage::Listing listing{ServerList::libraryKey(settings), listedAt, songs()};
        QFile file(dir.filePath("library_tracks.json"));
        file.open(QIODevice::WriteOnly);
        file.write(listing.encode());
        file.close();
        for (const StemCoverage::Slim &slim : listing.tracks) {
            Track t;
            t.ratingKey = slim.k;
            t.partFile = slim.f;
            t.durationMs = slim.d;
            tracks.push_back(t);
        }
        stems = std::make_unique<StemServer>(&http, &settings, dir.path());
        coverage = std::make_unique<StemCoverage>(&plex, stems.get(), &settings, dir.path(), [] { return listedAt; });
        while (!coverage->ready())
            QCoreApplication::processEvents();
    }
};
std::unique_ptr<World> world;

World &shared() {
    if (!world)
        world = std::make_unique<World>();
    return *world;
}

void BM_BareFind(benchmark::State &state) {
    World &w = shared();
    qint64 found = 0;
    for (auto _ : state)
        for (const Track &t : w.tracks)
            found += w.stems->find(t).has_value();
    state.counters["found"] = double(found) / double(state.iterations());
}

// From the call on the GUI thread until the counts are back there. Meanwhile the GUI thread idles in its
// event loop with a 1 ms timer: how late a tick comes beyond its period (or how long the call itself
// took) is how long the GUI thread was blocked.
void BM_Recompute(benchmark::State &state) {
    World &w = shared();
    qint64 longestNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        w.coverage->recompute();
        longestNs = std::max(longestNs, clock.nsecsElapsed());
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        qint64 last = clock.nsecsElapsed();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 at = clock.nsecsElapsed();
            longestNs = std::max(longestNs, at - last - 1000000);
            last = at;
            if (w.coverage->counting() == 0)
                loop.quit();
        });
        tick.start();
        loop.exec();
    }
    const Coverage first = w.coverage->albumCoverage(QStringLiteral("s~a0")).value_or(Coverage());
    state.counters["guiBlock_ms"] = double(longestNs) / 1e6;
    state.counters["albums"] = double(w.coverage->albums().size());
    state.counters["firstAlbumWithStems"] = first.withStems;
}

BENCHMARK(BM_BareFind)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Recompute)->Unit(benchmark::kMillisecond)->UseRealTime();

double perIteration[2] = {0, 0}; // bare, recount; seconds
double guiBlockMs = 0;

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.iterations <= 0)
                continue;
            const std::string name = r.benchmark_name();
            const double each = r.real_accumulated_time / double(r.iterations);
            if (name.rfind("BM_BareFind", 0) == 0)
                perIteration[0] = each;
            if (name.rfind("BM_Recompute", 0) == 0) {
                perIteration[1] = each;
                const auto it = r.counters.find("guiBlock_ms");
                guiBlockMs = it == r.counters.end() ? 0 : it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

QCoro::Task<> refreshed(StemCoverage *coverage, bool *done) {
    co_await coverage->refresh();
    *done = true;
}

int walk(const QString &kind, qint64 songs, int seconds) {
    AppActivity::setPhone(false);
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings{dir.filePath("prefs"), &secrets};
    Http http{6, 30, QString()};
    FakePeer peer;
    bench::serveListing(peer, bench::Items::songs, songs > 0 ? songs : bench::endlessTotal);
    ServerList::setServers(settings, {bench::listedServer(peer, kind)});
    PlexClient plex(&http, &settings);
    // A fresh listing: nothing is taken at start, the walk below is the only one.
    const StemCoverage::Listing fresh{ServerList::libraryKey(settings), listedAt, {}};
    QFile file(dir.filePath("library_tracks.json"));
    file.open(QIODevice::WriteOnly);
    file.write(fresh.encode());
    file.close();
    StemServer stems(&http, &settings, dir.path());
    StemCoverage coverage(&plex, &stems, &settings, dir.path(), [] { return listedAt; });
    runUntil([&] { return coverage.loaded(); }, 10000);
    const bench::PeakGrowth peak;
    StallProbe probe;
    bool done = false;
    QCoro::Task<> walking = refreshed(&coverage, &done);
    const bool ended = runUntil([&] { return done; }, seconds * 1000);
    runUntil([] { return false; }, 500); // what was listed and dropped is freed meanwhile
    const double ms = probe.elapsedMs();
    const qsizetype listed = coverage.listing() ? coverage.listing()->tracks.size() : 0;
    std::printf(
        "%s listing of %s from %s: %s after %.1f s, %lld songs in the listing; peak memory growth %.0f MB; "
        "longest GUI stall %.1f ms (%.1f ms unshared by sleeping threads)\n",
        songs > 0 ? "whole" : "hostile",
        qPrintable(songs > 0 ? QString::number(songs) + QStringLiteral(" songs") : QStringLiteral("an endless total")),
        qPrintable(kind), ended ? "ended" : "still running", ms / 1000.0, (long long)listed, peak.mb(), probe.longest(),
        probe.longestUnshared());
    bench::printLongestStall(probe);
    std::fflush(stdout);
    std::_Exit(ended ? 0 : 1); // a walk still running is not waited for
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--walk")
        return walk(QString::fromUtf8(argv[2]), argc >= 4 ? QByteArray(argv[3]).toLongLong() : 0,
                    argc >= 5 ? std::atoi(argv[4]) : 600);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (perIteration[0] > 0 && perIteration[1] > 0)
        std::printf("%d songs: bare finds %.1f ms, recount %.1f ms, ratio %.2fx (goal 1.5x); GUI thread blocked at "
                    "most %.2f ms (goal 5 ms)\n",
                    songCount, perIteration[0] * 1e3, perIteration[1] * 1e3, perIteration[1] / perIteration[0],
                    guiBlockMs);
    world.reset();
    return 0;
}
