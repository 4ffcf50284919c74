#pragma once
// The configured servers kept in the settings ("servers"): decoding, saving, removing, ids and the
// library identity. Stateless; any thread, as Settings is.
//
// The list is read strictly: one malformed record empties it. Before such unreadable text is replaced,
// it is kept aside in the keychain under `asideKey` (it holds tokens) and an error is logged.
// `save` and `removeServer` are a read and a write of the list, each atomic in the store, not together.
#include "Plex/MediaServer.h"

#include <QList>
#include <QString>
#include <functional>

class Settings;

class ServerList {
public:
    static inline const QString asideKey = QStringLiteral("servers.unreadable");

    // Empty when the stored text is empty or does not decode.
    static QList<MediaServer> servers(const Settings &settings);
    // Writes the compact JSON text; an unchanged text writes and announces nothing.
    static void setServers(Settings &settings, const QList<MediaServer> &servers);

    // Replaces the first stored server with the same id in its place, or appends.
    static void save(Settings &settings, const MediaServer &server);
    // Changes the first stored server with this id in one step of the store, so that no other writer's
    // change made meanwhile is lost or undone. `change` edits the record as stored now and returns false
    // to leave it. Nothing is written when no such server is stored (it was removed) or the list does
    // not decode. True when the stored record changed.
    static bool update(Settings &settings, const QString &id, const std::function<bool(MediaServer &)> &change);
    // The whole list in one step of the store; `change` returns false to leave it. Unreadable stored
    // text counts as an empty list and is kept aside before it is replaced. True when the list changed.
    static bool modify(Settings &settings, const std::function<bool(QList<MediaServer> &)> &change);
    // Removes every stored server with this id (and writes the list back even when none was there).
    static void removeServer(Settings &settings, const QString &id);
    // The empty id while no stored server has it, else "s" and six lower-case hex digits not yet in use.
    // `draw` makes one candidate (tests pass their own).
    static QString nextServerId(const Settings &settings, const std::function<QString()> &draw = drawServerId);
    static QString nextServerId(const QList<MediaServer> &servers, const std::function<QString()> &draw = drawServerId);
    // "s" and the first six characters of a new random UUID, lower case.
    static QString drawServerId();

    // Some stored server has a token and a switched-on section.
    static bool libraryReady(const Settings &settings);
    // "<id>@<url>/<section>,<section>" of every ready server, joined with ";"; empty when none is ready.
    static QString libraryKey(const Settings &settings);
    static QString libraryKey(const QList<MediaServer> &servers);

    // Turns the single-server settings of earlier versions into the first stored server, once: only when
    // "servers" was never stored and a legacy token is. Run right after the store is built.
    static void migrateLegacy(Settings &settings);
};
