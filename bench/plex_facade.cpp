// The media-server facade: a pooled list over three servers that answer after 50, 200 and 800 ms
// (it should take about as long as the slowest, not the sum, 1050 ms), and the name order of a joined
// list of 20 000 albums.
#include "BenchMain.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "support/FakePeer.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times two parts of a joined album list: fetching it from several servers at once, and sorting a
// large one by name. For the fetch, albumsJson supplies the body that each fake peer returns after
// its own delay, the peers are stored in the settings as servers, and the client then asks for
// albums through them. The sort needs no server and works on albums generated in memory.
QByteArray albumsJson(int n, const QString &prefix) {
    QByteArray items;
    for (int i = 0; i < n; ++i) {
        if (i)
            items += ',';
        // The first arg fills %1 and the second fills both %2 markers: prefix k and i = 7 give the
        // key k7 and the title Album 7.
        items += QStringLiteral(R"({"ratingKey":"%1%2","type":"album","title":"Album %2","parentTitle":"Artist"})")
                     .arg(prefix)
                     .arg(i)
                     .toUtf8();
    }
    return R"({"MediaContainer":{"size":)" + QByteArray::number(n) + R"(,"totalSize":)" + QByteArray::number(n) +
           R"(,"Metadata":[)" + items + "]}}";
}

} // namespace

static void poolOverSlowServers(benchmark::State &state) {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings(dir.path(), &secrets);
    Http http(6, 30, QString());
    // The peers must outlive the loop that creates them, because they answer requests during the
    // timed passes.
    std::vector<std::unique_ptr<FakePeer>> peers;
    QList<MediaServer> servers;
    const int latencies[] = {50, 200, 800};
    for (int i = 0; i < 3; ++i) {
        auto peer = std::make_unique<FakePeer>();
        const QByteArray body = albumsJson(50, QStringLiteral("k"));
        const int delay = latencies[i];
        // body and delay are captured by value, since the handler runs after this turn's locals
        // are gone.
        peer->route("GET", "/library/sections/*", [body, delay](const FakeRequest &) {
            FakeResponse r = FakeResponse::json(body);
            r.delayMs = delay;
            return r;
        });
        MediaServer s;
        s.id = i ? QStringLiteral("s%1").arg(i) : QString();
        s.url = peer->base().toString();
        s.token = QStringLiteral("t");
        s.sections = {QStringLiteral("1")};
        servers << s;
        peers.push_back(std::move(peer));
    }
    ServerList::setServers(settings, servers);
    PlexClient plex(&http, &settings);
    qsizetype joined = 0;
    for (auto _ : state) {
        // waitFor runs an event loop until the coroutine finishes, so the whole wait falls inside
        // the timed pass.
        joined = QCoro::waitFor(plex.albums(QStringLiteral("addedAt:desc"))).size();
        benchmark::DoNotOptimize(joined);
    }
    state.counters["albums"] = double(joined);
}
// Real time is needed because waiting for a reply uses hardly any CPU time. Five passes at the
// slowest server's 800 ms take about 4 s.
BENCHMARK(poolOverSlowServers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void byNameOf20000Albums(benchmark::State &state) {
    QList<Album> albums;
    // The fixed seed gives the same titles in each run, so timings can be compared between runs.
    QRandomGenerator rng(7);
    for (int i = 0; i < 20000; ++i) {
        Album a;
        a.ratingKey = QString::number(i);
        // 26 letters times 5000 numbers allow 130000 titles, so some of the 20000 albums may share
        // one.
        a.title = QStringLiteral("%1 Album %2").arg(QChar(u'a' + int(rng.bounded(26)))).arg(rng.bounded(5000));
        albums << a;
    }
    for (auto _ : state) {
        auto sorted = PlexClient::sortedByName(albums, false, [](const Album &a) { return a.title; });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * albums.size());
}
BENCHMARK(byNameOf20000Albums)->Unit(benchmark::kMillisecond);

QUAVORA_BENCHMARK_MAIN()
