#pragma once
// The composition root: builds every long-lived service once, in a fixed order. GUI thread.
#include <QStringList>

class Settings;
class Connectivity;
class Http;
class QNetworkAccessManager;
class PlexClient;
class HomeReach;
class StemServer;
class MediaCache;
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

    Settings *settings = nullptr;
    Connectivity *net = nullptr;
    Http *apiHttp = nullptr;
    Http *carHttp = nullptr;
    QNetworkAccessManager *mediaSession = nullptr; // owned by `cache`, runs on the media network thread
    PlexClient *plex = nullptr;
    HomeReach *reach = nullptr;
    PlexClient *carPlex = nullptr;
    StemServer *stems = nullptr;
    MediaCache *cache = nullptr;
    EqController *eq = nullptr;
    StemPlaylists *stemPlaylists = nullptr;
    PlaybackManager *playback = nullptr;
    Downloads *downloads = nullptr;
    StemCoverage *coverage = nullptr;
    WebRadio *radio = nullptr;
    NowPlaying *nowPlaying = nullptr;
    CarLibrary *car = nullptr;

    // Names of the construction steps as they ran; tests read it to check the order.
    QStringList trace;

    // Delay between a reachability change and the connection re-choice it starts.
    static constexpr int rerouteDelayMs = 1500;
};
