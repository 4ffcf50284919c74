#pragma once
// What the settings pages' view models work with: the store, the library facade (its Http and settings
// make every client they need), the stem server, how a web page is opened and how often a sign-in asks
// whether it went through, by which clock. GUI thread.
#include <QUrl>
#include <functional>
#include <memory>

class JellyfinClient;
class MediaSource;
class PlexClient;
class PlexServer;
struct MediaServer;
class Settings;
class StemServer;

struct SettingsDeps {
    using UrlOpener = std::function<void(const QUrl &)>;

    Settings *settings = nullptr;
    PlexClient *plex = nullptr;
    StemServer *stems = nullptr; // no stem service when null
    UrlOpener open;              // the system browser when empty
    int pollMs = 2000;
    std::function<qint64()> clockMs; // milliseconds since 1970; the system clock when empty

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
