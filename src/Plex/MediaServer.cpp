/*
 * Converts server records to and from their stored JSON, and hashes them. Writing goes through
 * toJson() and reading through fromJson(), which fills a fresh record and gives it up at the first
 * field that fails. The field names and kind texts are the stored format, so both directions must
 * change together.
 */
#include "Plex/MediaServer.h"

#include "Core/RecordHash.h"
#include "Core/StrictJson.h"

QString MediaServer::label() const {
    if (!name.isEmpty())
        return name;
    return kind == Kind::plex ? QStringLiteral("Plex") : QStringLiteral("Jellyfin");
}

QString MediaServer::kindText(Kind kind) {
    return kind == Kind::plex ? QStringLiteral("plex") : QStringLiteral("jellyfin");
}

// Matching is exact, case included: "plex" is read, "Plex" (the text label() shows) is not.
std::optional<MediaServer::Kind> MediaServer::kindFromText(const QString &text) {
    if (text == u"plex")
        return Kind::plex;
    if (text == u"jellyfin")
        return Kind::jellyfin;
    return std::nullopt;
}

QJsonObject MediaServer::toJson() const {
    QJsonObject o;
    o.insert(QLatin1String("id"), id);
    o.insert(QLatin1String("kind"), kindText(kind));
    o.insert(QLatin1String("name"), name);
    o.insert(QLatin1String("url"), url);
    o.insert(QLatin1String("token"), token);
    o.insert(QLatin1String("user"), user);
    o.insert(QLatin1String("userId"), userId);
    o.insert(QLatin1String("machineId"), machineId);
    o.insert(QLatin1String("sections"), QJsonArray::fromStringList(sections));
    o.insert(QLatin1String("sectionTitles"), sectionTitles);
    // Leaving the key out keeps "no candidates known" distinct from an empty list, which is
    // written as [].
    if (connections)
        o.insert(QLatin1String("connections"), QJsonArray::fromStringList(*connections));
    return o;
}

std::optional<MediaServer> MediaServer::fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    MediaServer s;
    QString kind;
    if (!strictjson::text(o, QLatin1String("id"), s.id) || !strictjson::text(o, QLatin1String("kind"), kind) ||
        !strictjson::text(o, QLatin1String("name"), s.name) || !strictjson::text(o, QLatin1String("url"), s.url) ||
        !strictjson::text(o, QLatin1String("token"), s.token) || !strictjson::text(o, QLatin1String("user"), s.user) ||
        !strictjson::text(o, QLatin1String("userId"), s.userId) ||
        !strictjson::text(o, QLatin1String("machineId"), s.machineId) ||
        !strictjson::text(o, QLatin1String("sectionTitles"), s.sectionTitles))
        return std::nullopt;
    const auto k = kindFromText(kind);
    if (!k)
        return std::nullopt;
    s.kind = *k;
    auto sections = strictjson::texts(o.value(QLatin1String("sections")));
    if (!sections)
        return std::nullopt;
    s.sections = std::move(*sections);
    // Missing and null both leave the field absent; any other value must read as a list of texts,
    // or the record is refused.
    const QJsonValue connections = o.value(QLatin1String("connections"));
    if (!connections.isUndefined() && !connections.isNull()) {
        s.connections = strictjson::texts(connections);
        if (!s.connections)
            return std::nullopt;
    }
    return s;
}

QByteArray MediaServer::encodeList(const QList<MediaServer> &servers) { return strictjson::encodeList(servers); }

std::optional<QList<MediaServer>> MediaServer::decodeList(const QByteArray &json) {
    return strictjson::decodeList<MediaServer>(json);
}

// Covers the same fields as the defaulted ==, so equal records hash alike. A field added to the
// struct joins the comparison by itself, but must be added by hand here and in toJson() and
// fromJson().
size_t qHash(const MediaServer &s, size_t seed) noexcept {
    return recordhash::fields(seed, s.id, int(s.kind), s.name, s.url, s.token, s.user, s.userId, s.machineId,
                              s.sections, s.sectionTitles, s.connections);
}
