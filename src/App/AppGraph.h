#pragma once
// The composition root: builds every long-lived service once, in a fixed order. GUI thread.
#include "App/Owned.h"

#include <QStringList>

class Settings;
class Connectivity;
class Http;
class QNetworkAccessManager;
class PlexClient;
class HomeReach;
class StemServer;
class MediaCache;
class DecoderPool;
class EqController;
class PlaybackManager;
class StemPlaylists;
class Downloads;
class StemCoverage;
class NowPlaying;
class WebRadio;
class CarLibrary;

class AppGraph {
public:
    // The one instance of the running program; built on first access, never released.
    static AppGraph &shared();
    static bool exists();

    // Tests build their own graphs; the program uses shared().
    AppGraph();
    ~AppGraph();
    AppGraph(const AppGraph &) = delete;
    AppGraph &operator=(const AppGraph &) = delete;

    QString appSupport;
    QString caches;

    // Declared in construction order, so they are destroyed in reverse.
    Owned<Settings> settings;
    Owned<Connectivity> net;
    Owned<Http> apiHttp;
    Owned<Http> carHttp;
    QNetworkAccessManager *mediaSession = nullptr; // owned by `cache`, runs on the media network thread
    Owned<PlexClient> plex;
    Owned<HomeReach> reach;
    Owned<PlexClient> carPlex;
    Owned<StemServer> stems;
    Owned<MediaCache> cache;
    // The stem decoders' threads: gone before the cache, so none is still reading from it.
    Owned<DecoderPool> decoders;
    Owned<EqController> eq;
    Owned<StemPlaylists> stemPlaylists;
    Owned<PlaybackManager> playback;
    Owned<Downloads> downloads;
    Owned<StemCoverage> coverage;
    Owned<WebRadio> radio;
    Owned<NowPlaying> nowPlaying;
    Owned<CarLibrary> car;

    // Names of the construction steps as they ran; tests read it to check the order.
    QStringList trace;

    // Delay between a reachability change and the connection re-choice it starts.
    static constexpr int rerouteDelayMs = 1500;
    // The network is followed from the first frame on, or after this long when no frame comes.
    static constexpr int followNetworkMs = 2000;
};
