/*
 * Gives a downloaded group its identity and its JSON form. Kind names serve both the stored file
 * and the ids, so changing one breaks the match with what was saved before.
 */
#include "Downloads/DownloadGroup.h"

#include "Core/LenientObject.h"
#include "Core/StrictJson.h"

#include <QJsonArray>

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

// Searches through kindName(), so the two directions can't disagree; a new kind must be added to
// this list, or its stored groups are dropped on reading.
std::optional<DownloadGroup::Kind> DownloadGroup::kindFromName(const QString &name) {
    for (Kind k : {Kind::playlist, Kind::stemPlaylist, Kind::album, Kind::artist})
        if (kindName(k) == name)
            return k;
    return std::nullopt;
}

// The kind is part of the id, so an album and an artist with the same key stay two groups.
QString DownloadGroup::idOf(Kind kind, const QString &key) { return kindName(kind) + u':' + key; }

QJsonObject DownloadGroup::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("kind"), kindName(kind));
    o.insert(QStringLiteral("key"), key);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("subtitle"), subtitle);
    // Left out when absent, so that it reads back as absent and not as an empty text.
    if (thumb)
        o.insert(QStringLiteral("thumb"), *thumb);
    o.insert(QStringLiteral("trackKeys"), QJsonArray::fromStringList(trackKeys));
    o.insert(QStringLiteral("added"), added);
    return o;
}

std::optional<DownloadGroup> DownloadGroup::fromJson(const QJsonValue &v) {
    // A group without a known kind or a key has no identity; every other member falls back to its default.
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    const auto kind = kindFromName(o->text(u"kind"));
    const auto key = o->str(u"key");
    if (!kind || !key)
        return std::nullopt;
    DownloadGroup g;
    g.kind = *kind;
    g.key = *key;
    g.title = o->text(u"title");
    g.subtitle = o->text(u"subtitle");
    g.thumb = o->str(u"thumb");
    // One element that is not a text empties the whole list, but the group itself survives.
    g.trackKeys = strictjson::texts(o->value(u"trackKeys")).value_or(QStringList());
    g.added = o->int64(u"added").value_or(0);
    return g;
}
