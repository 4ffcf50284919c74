#pragma once
// What the settings pages' view models work with: the store, the library facade (its Http and settings
// make every client they need), the stem server, how a web page is opened and how often a sign-in asks
// whether it went through, by which clock; the player, the stores a backup holds, the media cache, the
// equaliser and the player's hooks the pages call. GUI thread.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

class EqController;
class JellyfinClient;
class MediaCache;
class MediaSource;
class PlaybackManager;
class PlayerPort;
class PlexClient;
class PlexServer;
struct MediaServer;
class Settings;
class StemPlaylists;
class StemServer;

struct SettingsDeps {
    using UrlOpener = std::function<void(const QUrl &)>;

    Settings *settings = nullptr;
    PlexClient *plex = nullptr;
    StemServer *stems = nullptr; // no stem service when null
    UrlOpener open;              // the system browser when empty
    int pollMs = 2000;
    std::function<qint64()> clockMs; // milliseconds since 1970; the system clock when empty
    PlayerPort *player = nullptr;    // the diagnostics' output rows read "None" and "Not granted" when null
    // A backup's stores: the stem playlists and the player's song mixes; no backup when either is null.
    StemPlaylists *stemPlaylists = nullptr;
    PlaybackManager *playback = nullptr;
    MediaCache *cache = nullptr;         // the storage page's sizes and clearing; its changes re-read `cachedBytes`
    std::function<qint64()> cachedBytes; // nothing cached when empty
    std::function<std::pair<bool, QString>()> eq;      // switched on, and the active profile's name; off when empty
    EqController *equaliser = nullptr;                 // its changes re-read `eq`; read once when null
    std::function<void()> crossfadeChanged;            // after the crossfade settings were written; none when empty
    std::function<void(int)> setKaraokeSoftDb;         // stores the level and applies it; only stored when empty
    std::function<quint32(const QString &)> stemColor; // 0xRRGGBB of a stem name; grey for every stem when empty

    // The installed App's services and the system browser.
    static SettingsDeps fromApp();
    void openUrl(const QUrl &url) const;
    qint64 nowMs() const;
    // Clients made as the library facade makes them, over its Http and settings; null without one.
    std::shared_ptr<MediaSource> client(const MediaServer &server) const;
    std::shared_ptr<PlexServer> plexServer(const MediaServer &server) const;
    std::shared_ptr<JellyfinClient> jellyfin(const MediaServer &server) const;
    // A Plex record holding only `url` (empty for the account service).
    static MediaServer plexAt(const QString &url);
    // The host of the Plex account service.
    static QString accountHost();
};
