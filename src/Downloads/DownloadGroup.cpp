#include "Downloads/DownloadGroup.h"

#include "Core/StrictJson.h"

#include <QJsonArray>
#include <cmath>

QString DownloadGroup::kindName(Kind kind) {
    switch (kind) {
    case Kind::playlist:
        return QStringLiteral("playlist");
    case Kind::stemPlaylist:
        return QStringLiteral("stemPlaylist");
    case Kind::album:
        return QStringLiteral("album");
    case Kind::artist:
        return QStringLiteral("artist");
    }
    return {};
}

std::optional<DownloadGroup::Kind> DownloadGroup::kindFromName(const QString &name) {
    for (Kind k : {Kind::playlist, Kind::stemPlaylist, Kind::album, Kind::artist})
        if (kindName(k) == name)
            return k;
    return std::nullopt;
}

QString DownloadGroup::idOf(Kind kind, const QString &key) { return kindName(kind) + u':' + key; }

QJsonObject DownloadGroup::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("kind"), kindName(kind));
    o.insert(QStringLiteral("key"), key);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("subtitle"), subtitle);
    if (thumb)
        o.insert(QStringLiteral("thumb"), *thumb);
    o.insert(QStringLiteral("trackKeys"), QJsonArray::fromStringList(trackKeys));
    o.insert(QStringLiteral("added"), added);
    return o;
}

std::optional<DownloadGroup> DownloadGroup::fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    DownloadGroup g;
    QString kind;
    if (!strictjson::text(o, QLatin1String("kind"), kind) || !strictjson::text(o, QLatin1String("key"), g.key) ||
        !strictjson::text(o, QLatin1String("title"), g.title) ||
        !strictjson::text(o, QLatin1String("subtitle"), g.subtitle))
        return std::nullopt;
    const auto k = kindFromName(kind);
    if (!k)
        return std::nullopt;
    g.kind = *k;
    if (o.contains(QLatin1String("thumb"))) {
        QString thumb;
        if (!strictjson::text(o, QLatin1String("thumb"), thumb))
            return std::nullopt;
        g.thumb = thumb;
    }
    const auto keys = strictjson::texts(o.value(QLatin1String("trackKeys")));
    if (!keys)
        return std::nullopt;
    g.trackKeys = *keys;
    // An integer: a JSON number with no fraction that fits 64 bits.
    const QJsonValue added = o.value(QLatin1String("added"));
    if (!added.isDouble())
        return std::nullopt;
    const double d = added.toDouble();
    if (d != std::floor(d) || d < -9.2e18 || d > 9.2e18)
        return std::nullopt;
    g.added = added.toInteger();
    return g;
}
