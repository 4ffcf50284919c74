#pragma once
// The configured servers as clients: one per stored server with a token, rebuilt only when the stored
// "servers" text changes, and keys routed back to the client that issued them. Any thread.
#include "Plex/JellyfinPlaySessions.h"
#include "Plex/MediaSource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class Http;
class Settings;

class ServerSet {
public:
    using Source = std::shared_ptr<MediaSource>;
    using Maker = std::function<Source(const MediaServer &)>;

    // Reads nothing yet: the set is built on first use. A null maker makes the real clients.
    ServerSet(Http *http, Settings *settings, Maker maker);

    // A new client for one server record; not kept. A Jellyfin client shares the play session of the
    // server's other clients alive, so a set rebuilt mid-song keeps the song's session.
    Source make(const MediaServer &server) const;
    // Every configured server with a token, in stored order. A copy.
    QList<Source> all() const;
    // The usable part of `all`: a token and at least one switched-on section.
    QList<Source> sources() const;
    // The client that issued `key` and the key as that server knows it; nothing when none fits.
    std::optional<std::pair<Source, QString>> route(const QString &key) const;
    // `route`, failing with NotSignedIn when the key routes nowhere.
    std::pair<Source, QString> routed(const QString &key) const;
    // The local keys, in order, of those keys that route to this very client.
    QStringList keys(const QStringList &keys, const Source &source) const;

    Http *http() const { return http_; }
    Settings *settings() const { return settings_; }

private:
    Http *const http_;
    Settings *const settings_;
    const Maker maker_;
    mutable JellyfinPlaySessions sessions_;
    mutable std::mutex lock_;             // guards builtFrom_ and built_; the settings' lock nests inside
    mutable QString builtFrom_{QChar(0)}; // equals no stored text, so the first use builds
    mutable QList<Source> built_;
};
