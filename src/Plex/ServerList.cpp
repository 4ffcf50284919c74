/*
 * Reads and writes the server list as one JSON text in the settings. save and removeServer load
 * the list through servers(), edit the copy and hand it to setServers, while update and modify
 * edit inside a single settings.update call, where an absent result means nothing is written. Text
 * that does not decode passes through keepAside before setServers or modify replaces it. The id
 * functions keep ids distinct, and libraryKey condenses the ready servers into one comparable
 * string.
 */
#include "Plex/ServerList.h"

#include "Core/Log.h"
#include "Core/SecretStore.h"
#include "Core/Settings.h"

#include <QSet>
#include <QUuid>

namespace {

const QString serverListTag = QStringLiteral("settings");

// Keeps unreadable stored text before it is overwritten; the text carries tokens, so only the keychain
// gets it and the log says where it went.
void keepAside(Settings &settings, const QString &unreadable) {
    QString error;
    if (settings.secrets()->write(ServerList::asideKey, unreadable, &error))
        Log::e(serverListTag, QStringLiteral("stored server list unreadable; kept aside as \"%1\" before replacing it")
                                  .arg(ServerList::asideKey));
    else
        Log::e(serverListTag,
               QStringLiteral("stored server list unreadable and could not be kept aside: %1").arg(error));
}

} // namespace

QList<MediaServer> ServerList::servers(const Settings &settings) {
    return MediaServer::decodeList(settings.serversJson().toUtf8()).value_or(QList<MediaServer>());
}

void ServerList::setServers(Settings &settings, const QList<MediaServer> &servers) {
    const QString text = QString::fromUtf8(MediaServer::encodeList(servers));
    const QString current = settings.serversJson();
    if (text == current)
        return;
    // Empty text means nothing was stored, so there is nothing to keep. Other text is decoded
    // again here because servers() gives callers an empty list for unreadable text and hides the
    // difference.
    if (!current.isEmpty() && !MediaServer::decodeList(current.toUtf8()))
        keepAside(settings, current);
    settings.setServersJson(text);
}

// Over unreadable text this starts from an empty list, so the result holds just this server;
// setServers puts the old text aside first.
void ServerList::save(Settings &settings, const MediaServer &server) {
    QList<MediaServer> list = servers(settings);
    auto it = std::find_if(list.begin(), list.end(), [&](const MediaServer &s) { return s.id == server.id; });
    if (it != list.end())
        *it = server;
    else
        list.push_back(server);
    setServers(settings, list);
}

// Unlike modify, this leaves an undecodable list alone: there is no record to edit, and writing
// would replace the whole text.
bool ServerList::update(Settings &settings, const QString &id, const std::function<bool(MediaServer &)> &change) {
    return settings.update(QStringLiteral("servers"), [&](const QJsonValue &stored) -> std::optional<QJsonValue> {
        std::optional<QList<MediaServer>> list = MediaServer::decodeList(stored.toString().toUtf8());
        if (!list)
            return std::nullopt;
        auto it = std::find_if(list->begin(), list->end(), [&](const MediaServer &s) { return s.id == id; });
        // The end check must come first, since `change` is given the record itself. An edit made
        // before `change` returns false is dropped with the decoded copy.
        if (it == list->end() || !change(*it))
            return std::nullopt;
        return QString::fromUtf8(MediaServer::encodeList(*list));
    });
}

bool ServerList::modify(Settings &settings, const std::function<bool(QList<MediaServer> &)> &change) {
    return settings.update(QStringLiteral("servers"), [&](const QJsonValue &stored) -> std::optional<QJsonValue> {
        const QString current = stored.toString();
        std::optional<QList<MediaServer>> list = MediaServer::decodeList(current.toUtf8());
        // Must be noted before emplace() below, after which an unreadable list looks the same as
        // an empty one.
        const bool unreadable = !list && !current.isEmpty();
        if (!list)
            list.emplace();
        if (!change(*list))
            return std::nullopt;
        // Done only once `change` has agreed, so a declined change neither touches the keychain
        // nor logs.
        if (unreadable)
            keepAside(settings, current);
        return QString::fromUtf8(MediaServer::encodeList(*list));
    });
}

void ServerList::removeServer(Settings &settings, const QString &id) {
    QList<MediaServer> list = servers(settings);
    list.removeIf([&](const MediaServer &s) { return s.id == id; });
    setServers(settings, list);
}

QString ServerList::drawServerId() {
    // A UUID starting "1B4E28BA-" gives "s1b4e28". The id holds no "~", the character that ends
    // the server id in a tagged key.
    return u's' + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toLower();
}

QString ServerList::nextServerId(const Settings &settings, const std::function<QString()> &draw) {
    return nextServerId(servers(settings), draw);
}

// With ids "" and "s1b4e28" in use, it draws until something else comes up. `draw` must in time
// yield an unused id, or the loop does not end.
QString ServerList::nextServerId(const QList<MediaServer> &servers, const std::function<QString()> &draw) {
    QSet<QString> used;
    for (const MediaServer &s : servers)
        used.insert(s.id);
    if (!used.contains(QString()))
        return QString();
    // A drawn id that is already in use would make `save` replace that server: draw again.
    for (;;) {
        const QString id = draw();
        if (!used.contains(id))
            return id;
    }
}

bool ServerList::libraryReady(const Settings &settings) {
    const QList<MediaServer> list = servers(settings);
    return std::any_of(list.begin(), list.end(), [](const MediaServer &s) { return s.ready(); });
}

QString ServerList::libraryKey(const Settings &settings) { return libraryKey(servers(settings)); }

QString ServerList::libraryKey(const QList<MediaServer> &servers) {
    QStringList entries;
    for (const MediaServer &s : servers) {
        if (s.ready())
            entries.push_back(s.id + u'@' + s.url + u'/' + s.sections.join(u','));
    }
    return entries.join(u';');
}

void ServerList::migrateLegacy(Settings &settings) {
    // Tests for a stored value, not for a non-empty list, so a user who removed every server does
    // not get the old one back.
    if (!settings.value(QStringLiteral("servers")).isUndefined())
        return;
    // When the keychain could not be read, "servers" may exist there: writing a list now could replace it.
    if (!settings.keychainProblem().isEmpty())
        return;
    const QJsonValue token = settings.value(QStringLiteral("plexToken"));
    if (!token.isString() || token.toString().isEmpty())
        return;
    MediaServer s;
    s.kind = MediaServer::Kind::plex;
    s.name = QStringLiteral("Plex");
    s.url = settings.plexUrl();
    s.token = token.toString();
    s.user = settings.plexUser();
    s.machineId = settings.plexMachineId();
    // Skipping empty parts matters for an unset section: splitting "" would otherwise give one
    // section with an empty name instead of none.
    s.sections = settings.value(QStringLiteral("musicSection")).toString().split(u',', Qt::SkipEmptyParts);
    s.sectionTitles = settings.musicSectionTitle();
    setServers(settings, {s});
}
