#include "App/AppGraph.h"
#include "App/WidgetBridge.h"
#include "Cache/ArtLoader.h"
#include "Cache/MediaCache.h"
#include "Core/Connectivity.h"
#include "Core/Http.h"
#include "Core/Paths.h"
#include "Core/Settings.h"
#include "Downloads/Downloads.h"
#include "EQ/EqController.h"
#include "Engine/DecoderPool.h"
#include "Platform/IdleInhibitor.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"
#include "Playback/WebRadio.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Stems/StemCoverage.h"
#include "Stems/StemServer.h"
#include "System/CarLibrary.h"
#include "System/HomeReach.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <chrono>

namespace {
AppGraph *g_shared = nullptr;

QCoro::Task<> rerouteLater(QPointer<PlexClient> plex, QString reason, int delayMs) {
    // Each change gets its own wait; nothing is coalesced. The graph may be gone by the end of it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (plex)
        co_await plex->reroute(reason);
}
} // namespace

AppGraph &AppGraph::shared() {
    if (!g_shared)
        g_shared = new AppGraph; // never released: services live for the process
    return *g_shared;
}

bool AppGraph::exists() { return g_shared != nullptr; }

AppGraph::AppGraph() {
    appSupport = Paths::appSupport();
    caches = Paths::caches();
    QDir().mkpath(appSupport); // a failure shows later, in the writers

    settings = new Settings(Paths::preferences());
    ServerList::migrateLegacy(*settings); // the store's last construction step; it lives above core
    trace << QStringLiteral("settings");
    net = new Connectivity(nullptr, false); // the shell starts it at the first frame
    QTimer::singleShot(followNetworkMs, net.get(), &Connectivity::follow);
    trace << QStringLiteral("net");
    const QString httpCache = QDir(caches).filePath(QStringLiteral("http"));
    apiHttp = new Http(6, 30, httpCache);
    trace << QStringLiteral("apiHttp");
    carHttp = new Http(6, 30, httpCache);
    trace << QStringLiteral("carHttp");

    mediaSession = new QNetworkAccessManager;
    mediaSession->setTransferTimeout(90000); // 90 s without data; the cache bounds the whole transfer
    mediaSession->setCache(nullptr);
    trace << QStringLiteral("mediaSession");

    plex = new PlexClient(apiHttp, settings);
    trace << QStringLiteral("plex");
    net->onChange(
        [p = QPointer<PlexClient>(plex)] { rerouteLater(p, QStringLiteral("network changed"), rerouteDelayMs); });

    reach = new HomeReach(settings, net);
    trace << QStringLiteral("reach");
    carHttp->forceCache = [r = reach.get()] { return !r->last(); };
    carPlex = new PlexClient(carHttp, settings);
    trace << QStringLiteral("carPlex");

    stems = new StemServer(apiHttp, settings, appSupport);
    trace << QStringLiteral("stems");

    const QString mediaDir = QDir(appSupport).filePath(QStringLiteral("media"));
    QDir().mkpath(mediaDir);
    // The cache takes the media session over and runs it on its own network thread.
    cache = new MediaCache(mediaDir, mediaSession, [s = settings.get()] { return qint64(s->cacheLimitGb()) << 30; });
    trace << QStringLiteral("cache");
    decoders = new DecoderPool;

    eq = new EqController(appSupport);
    trace << QStringLiteral("eq");
    stemPlaylists = new StemPlaylists(appSupport);
    // The artwork loader draws the covers the listener chose from this store's folder, and from no other.
    ArtLoader::shared().setCoversFolder(stemPlaylists->artDirectory());
    trace << QStringLiteral("stemPlaylists");
    playback = new PlaybackManager(settings, plex, stems, cache, decoders, eq, appSupport);
    trace << QStringLiteral("playback");
    downloads = new Downloads(settings, plex, stems, cache, net, appSupport);
    // Automatic idle suspend waits while anything downloads; a child, so it goes with the manager.
    auto *inhibitor = new IdleInhibitor(QDBusConnection::systemBus(),
                                        QStringLiteral("Downloading music for offline listening"), downloads.get());
    downloads->setBackgroundHold([inhibitor](bool on) { inhibitor->hold(on); });
    // The downloads cannot see the stem playlists' store: the root hands them this lookup.
    downloads->setStemPlaylistTracks([lists = stemPlaylists.get()](const QString &id) -> std::optional<QList<Track>> {
        for (const StemPlaylist &p : lists->lists())
            if (p.id == id)
                return p.tracks();
        return std::nullopt;
    });
    trace << QStringLiteral("downloads");
    coverage = new StemCoverage(plex, stems, settings, appSupport);
    trace << QStringLiteral("coverage");
    radio = new WebRadio(playback);
    trace << QStringLiteral("radio");
    nowPlaying = new NowPlaying(playback, plex, radio, settings);
    radio->nowPlaying = nowPlaying;
    trace << QStringLiteral("nowPlaying");
    car = new CarLibrary(carPlex, CarLibrary::reachOf(reach), downloads, stems, playback, stemPlaylists);
    trace << QStringLiteral("car");

    settings->onChange({QStringLiteral("acapella"), QStringLiteral("presets"), QStringLiteral("presetOrder"),
                        QStringLiteral("hiddenPresets")},
                       [this] {
                           nowPlaying->publish();
                           WidgetBridge::shared().publish(playback, settings, false);
                       });
    WidgetBridge::shared().start(this);
    trace << QStringLiteral("widgets");
}

// Only test graphs are destroyed; the members go in reverse order of construction.
AppGraph::~AppGraph() = default;
