/*
 * Fills the bundle of services the settings view models use and wraps the ones that may be
 * missing. A field not set in fromApp keeps its default from the struct, and the helpers fall back
 * from there: to the system browser, the system clock or a null client. The two typed client
 * helpers go through client() and then test the concrete type.
 */
#include "UI/Settings/SettingsDeps.h"
#include "Plex/JellyfinClient.h"
#include "Plex/MediaServer.h"
#include "Plex/PlexAccountService.h"
#include "Plex/PlexClient.h"
#include "Plex/PlexServer.h"
#include "UI/Components/services/App.h"

#include <QDateTime>
#include <QDesktopServices>

SettingsDeps SettingsDeps::fromApp() {
    SettingsDeps d;
    // Without an App every pointer stays null and every function empty. pollMs and clockMs are not
    // taken from the App, so they keep 2000 ms and the system clock.
    if (const App *app = App::instance()) {
        d.settings = app->settings();
        d.plex = app->plex();
        d.stems = app->stems();
        d.open = app->services().openUrl;
        d.player = app->player();
        d.stemPlaylists = app->stemPlaylists();
        d.playback = app->playback();
        d.cache = app->cache();
        d.cachedBytes = app->services().cachedBytes;
        d.eq = app->services().eq;
        d.equaliser = app->equaliser();
        d.crossfadeChanged = app->services().crossfadeChanged;
        d.setKaraokeSoftDb = app->services().setKaraokeSoftDb;
        d.stemColor = app->services().stemColor;
    }
    return d;
}

void SettingsDeps::openUrl(const QUrl &url) const {
    if (open)
        open(url);
    else
        QDesktopServices::openUrl(url);
}

qint64 SettingsDeps::nowMs() const { return clockMs ? clockMs() : QDateTime::currentMSecsSinceEpoch(); }

std::shared_ptr<MediaSource> SettingsDeps::client(const MediaServer &server) const {
    return plex ? plex->make(server) : nullptr;
}

std::shared_ptr<PlexServer> SettingsDeps::plexServer(const MediaServer &server) const {
    // Null when no client was made and also when the record gives another kind of client.
    return std::dynamic_pointer_cast<PlexServer>(client(server));
}

std::shared_ptr<JellyfinClient> SettingsDeps::jellyfin(const MediaServer &server) const {
    return std::dynamic_pointer_cast<JellyfinClient>(client(server));
}

MediaServer SettingsDeps::plexAt(const QString &url) {
    MediaServer s;
    s.kind = MediaServer::Kind::plex;
    s.url = url;
    return s;
}

QString SettingsDeps::accountHost() { return PlexAccountService::base().host(); }
