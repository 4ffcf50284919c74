// Listing a 50 000-song library from the fake Plex server on loopback, in 50 pages of 1000, through the
// Plex client as the library's walks do (pages asked in order, the next ones fetched and decoded meanwhile;
// request, JSON decode, songs tagged with their server), against the same 50 pages fetched raw by curl over
// one connection. Prints both wall times, the client's memory growth while listing, and the ratio.
//
//   plex_listing --hostile plex|jellyfin [seconds]
// instead lists every album of a server that answers full pages of real-shaped albums for ever under a
// total no library has, through the facade as the albums screen does, and prints how it ended, the peak
// memory growth and the longest GUI-thread stall (given up after `seconds`, 600 by default). Run it in a
// process of its own: the peak is the process's.
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "HostileServers.h"
#include "Plex/PlexClient.h"
#include "Plex/PlexServer.h"
#include "Plex/ServerList.h"
#include "StallProbe.h"
#include "support/FakePlex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kPages = 50;
constexpr int kPageSize = 1000;

struct World {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{tmp.filePath("settings"), &secrets};
    Http http{6, 30, QString()}; // no offline cache: the listing alone is measured
    FakePeer peer;
    FakePlex plex{peer, [] {
                      FakePlex::Options o;
                      o.sections = {FakePlex::music("1", 50, 20, 50)}; // 50 000 songs
                      return o;
                  }()};
    std::unique_ptr<PlexClient> client;
    std::shared_ptr<PlexServer> server; // its request layer, for the requests alone

    World() {
        const MediaServer s = plex.server();
        ServerList::setServers(settings, {s});
        client = std::make_unique<PlexClient>(&http, &settings);
        server = std::make_shared<PlexServer>(&http, &settings, s);
    }
};

World *world = nullptr;
std::vector<double> clientMs, curlMs, growthMb;

double residentMb() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return double(fields.value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QCoro::Task<qint64> listAll(PlexClient *client, QList<Track> *out) {
    qint64 total = 0;
    for (int page = 0; page < kPages; ++page) {
        TracksPage p = co_await client->tracksPage(qint64(page) * kPageSize, kPageSize, QString());
        total = p.total;
        // A list view knows the count after the first page, as here: growing by pages would move every
        // song already listed again and again.
        if (page == 0)
            out->reserve(qsizetype(total));
        out->append(std::move(p.tracks));
    }
    co_return total;
}

void BM_ClientListing(benchmark::State &state) {
    for (auto _ : state) {
        const double before = residentMb();
        std::atomic<bool> stop{false};
        std::atomic<double> peak{before};
        std::thread sampler([&] {
            while (!stop.load()) {
                const double now = residentMb();
                if (now > peak.load())
                    peak.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QElapsedTimer clock;
        clock.start();
        QList<Track> tracks;
        const qint64 total = QCoro::waitFor(listAll(world->client.get(), &tracks));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        stop = true;
        sampler.join();
        if (tracks.size() != 50000 || total != 50000)
            state.SkipWithError("the listing is incomplete");
        clientMs.push_back(ms);
        growthMb.push_back(peak.load() - before);
        state.SetIterationTime(ms / 1000.0);
        benchmark::DoNotOptimize(tracks);
    }
    state.counters["tracks"] = 50000;
    state.counters["peak_growth_MB"] = *std::max_element(growthMb.begin(), growthMb.end());
}

// The same pages through the client's request layer, bodies not decoded: what transport alone costs.
QCoro::Task<qint64> fetchAll(std::shared_ptr<PlexServer> client, Http *http) {
    qint64 bytes = 0;
    for (int page = 0; page < kPages; ++page) {
        HttpRequest r =
            client->request(client->url("/library/sections/1/all", {{"type", 10}, {"sort", ""}}), true, "GET");
        r.setHeader("X-Plex-Container-Start", QByteArray::number(page * kPageSize));
        r.setHeader("X-Plex-Container-Size", QByteArray::number(kPageSize));
        bytes += (co_await http->data(std::move(r))).size();
    }
    co_return bytes;
}

void BM_RequestsOnly(benchmark::State &state) {
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bytes = QCoro::waitFor(fetchAll(world->server, &world->http));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_CurlListing(benchmark::State &state) {
    QStringList args{"-s", "--fail",
                     "-w", "%{size_download}\n",
                     "-H", "Accept: application/json",
                     "-H", "X-Plex-Token: " + world->plex.options().token};
    for (int page = 0; page < kPages; ++page)
        args << "-o"
             << "/dev/null"
             << world->peer
                    .url("/library/sections/1/all?type=10&sort=&X-Plex-Container-Start=" +
                         QString::number(page * kPageSize) + "&X-Plex-Container-Size=" + QString::number(kPageSize))
                    .toString();
    for (auto _ : state) {
        QProcess curl;
        QElapsedTimer clock;
        clock.start();
        curl.start("curl", args);
        curl.waitForFinished(120000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        qint64 bytes = 0;
        for (const QByteArray &line : curl.readAllStandardOutput().split('\n'))
            bytes += line.toLongLong();
        if (curl.exitCode() != 0)
            state.SkipWithError("curl failed");
        curlMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        state.counters["MB"] = double(bytes) / 1e6;
    }
}

BENCHMARK(BM_ClientListing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RequestsOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlListing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QCoro::Task<> listAlbums(PlexClient *client, bool *done, QString *outcome) {
    try {
        const QList<Album> albums = co_await client->albums(QStringLiteral("titleSort"));
        *outcome = QStringLiteral("%1 albums").arg(albums.size());
    } catch (const std::exception &e) {
        *outcome = QString::fromUtf8(e.what());
    }
    *done = true;
}

int hostile(const QString &kind, int seconds) {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{tmp.filePath("settings"), &secrets};
    Http http{6, 30, QString()};
    FakePeer peer;
    bench::serveListing(peer, bench::Items::albums, bench::endlessTotal);
    ServerList::setServers(settings, {bench::listedServer(peer, kind)});
    PlexClient client(&http, &settings);
    const bench::PeakGrowth peak;
    StallProbe probe;
    bool done = false;
    QString outcome;
    QCoro::Task<> listing = listAlbums(&client, &done, &outcome);
    const bool ended = runUntil([&] { return done; }, seconds * 1000);
    // What was listed is freed too: a stall then counts.
    runUntil([] { return false; }, 500);
    const double ms = probe.elapsedMs();
    std::printf("hostile %s album listing: %s after %.1f s (%s); peak memory growth %.0f MB; longest GUI stall "
                "%.1f ms (%.1f ms unshared by sleeping threads)\n",
                qPrintable(kind), ended ? "ended" : "still running", ms / 1000.0,
                qPrintable(ended ? outcome : QStringLiteral("given up")), peak.mb(), probe.longest(),
                probe.longestUnshared());
    bench::printLongestStall(probe);
    std::fflush(stdout);
    std::_Exit(ended ? 0 : 1); // a listing still running is not waited for
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--hostile")
        return hostile(QString::fromUtf8(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 600);
    benchmark::Initialize(&argc, argv);
    World w;
    world = &w;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double client = median(clientMs), raw = median(curlMs);
    if (client > 0 && raw > 0)
        std::printf(
            "50 000 songs in %d pages: client %.1f ms, curl %.1f ms, ratio %.2f; client memory growth %.1f MB\n",
            kPages, client, raw, client / raw, median(growthMb));
    world = nullptr;
    return 0;
}
