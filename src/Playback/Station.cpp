/*
 * Converts a station to and from a JSON object whose single key names the kind of radio. Album
 * keys travel one level down, under "_0"; song radio carries an empty object.
 */
#include "Playback/Station.h"

#include "Core/StrictJson.h"

QJsonObject Station::toJson() const {
    QJsonObject o;
    if (kind == Kind::albums)
        o.insert(QLatin1String("albums"), QJsonObject{{QLatin1String("_0"), QJsonArray::fromStringList(albumKeys)}});
    else
        o.insert(QLatin1String("songs"), QJsonObject());
    return o;
}

std::optional<Station> Station::fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    // Checked before either key is looked up, so an object naming both kinds fails instead of
    // being read as album radio.
    if (o.size() != 1)
        return std::nullopt;
    if (o.contains(QLatin1String("albums"))) {
        const QJsonValue nested = o.value(QLatin1String("albums"));
        if (!nested.isObject())
            return std::nullopt;
        auto keys = strictjson::texts(nested.toObject().value(QLatin1String("_0")));
        if (!keys)
            return std::nullopt;
        return Station{Kind::albums, *keys};
    }
    // Only the type matters here: members inside "songs" are ignored.
    if (o.value(QLatin1String("songs")).isObject())
        return Station{Kind::songs, {}};
    return std::nullopt;
}
