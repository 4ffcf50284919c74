/*
 * Converts a station to and from a JSON object of three texts, and leaves whole lists to the
 * strictjson helpers.
 */
#include "Plex/WebStation.h"

#include "Core/StrictJson.h"

QJsonObject WebStation::toJson() const {
    return QJsonObject{{QLatin1String("id"), id}, {QLatin1String("name"), name}, {QLatin1String("url"), url}};
}

std::optional<WebStation> WebStation::fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    WebStation s;
    // The first key that fails ends the reading; the half-filled station is dropped, so the caller
    // gets a full one or none.
    if (!strictjson::text(o, QLatin1String("id"), s.id) || !strictjson::text(o, QLatin1String("name"), s.name) ||
        !strictjson::text(o, QLatin1String("url"), s.url))
        return std::nullopt;
    return s;
}

QByteArray WebStation::encodeList(const QList<WebStation> &stations) { return strictjson::encodeList(stations); }

std::optional<QList<WebStation>> WebStation::decodeList(const QByteArray &json) {
    return strictjson::decodeList<WebStation>(json);
}
