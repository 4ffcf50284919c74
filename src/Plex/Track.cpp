/*
 * Gives a track its row identity, puts the server's tag on its keys, converts it to and from JSON
 * and hashes it. The three hand-written field lists in toJson, fromJson and qHash have to be kept
 * in step: a field missing from one of the first two is lost on a round trip.
 */
#include "Plex/Track.h"

#include "Core/LenientObject.h"
#include "Core/RecordHash.h"
#include "Plex/TaggedKey.h"

QString Track::id() const {
    if (!playlistItemId)
        return ratingKey;
    // Rating key "42" at playlist entry 7 gives "42#7"; outside a playlist the identity is plain
    // "42".
    return ratingKey + u'#' + QString::number(*playlistItemId);
}

void Track::tag(const QString &serverId) {
    // The leading :: is needed, since the member tagged() would otherwise hide the free function.
    // partFile and stemKey are left as they are.
    ratingKey = ::tagged(ratingKey, serverId);
    albumKey = ::tagged(albumKey, serverId);
    artistKey = ::tagged(artistKey, serverId);
    thumb = ::tagged(thumb, serverId);
    partKey = ::tagged(partKey, serverId);
}

Track Track::tagged(const QString &serverId) const {
    Track t = *this;
    t.tag(serverId);
    return t;
}

namespace {
template <typename T>
void put(QJsonObject &o, QLatin1String key, const std::optional<T> &v) {
    // An absent value writes no key at all, not a null, so an empty text that is present stays
    // distinct from a missing one.
    if (v)
        o.insert(key, *v);
}
} // namespace

QJsonObject Track::toJson() const {
    QJsonObject o;
    o.insert(QLatin1String("ratingKey"), ratingKey);
    o.insert(QLatin1String("title"), title);
    o.insert(QLatin1String("artist"), artist);
    o.insert(QLatin1String("album"), album);
    put(o, QLatin1String("albumKey"), albumKey);
    put(o, QLatin1String("artistKey"), artistKey);
    put(o, QLatin1String("index"), index);
    put(o, QLatin1String("disc"), disc);
    o.insert(QLatin1String("durationMs"), durationMs);
    put(o, QLatin1String("thumb"), thumb);
    put(o, QLatin1String("partKey"), partKey);
    put(o, QLatin1String("partId"), partId);
    put(o, QLatin1String("partFile"), partFile);
    put(o, QLatin1String("partSize"), partSize);
    put(o, QLatin1String("codec"), codec);
    put(o, QLatin1String("year"), year);
    put(o, QLatin1String("playlistItemId"), playlistItemId);
    put(o, QLatin1String("stemKey"), stemKey);
    return o;
}

std::optional<Track> Track::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    Track t;
    t.ratingKey = o->text(u"ratingKey");
    t.title = o->text(u"title");
    t.artist = o->text(u"artist");
    t.album = o->text(u"album");
    t.albumKey = o->str(u"albumKey");
    t.artistKey = o->str(u"artistKey");
    t.index = o->int64(u"index");
    t.disc = o->int64(u"disc");
    // A missing duration becomes 0, the same as in a default Track.
    t.durationMs = o->int64(u"durationMs").value_or(0);
    t.thumb = o->str(u"thumb");
    t.partKey = o->str(u"partKey");
    t.partId = o->int64(u"partId");
    t.partFile = o->str(u"partFile");
    t.partSize = o->int64(u"partSize");
    t.codec = o->str(u"codec");
    t.year = o->int64(u"year");
    t.playlistItemId = o->int64(u"playlistItemId");
    t.stemKey = o->str(u"stemKey");
    return t;
}

size_t qHash(const Track &t, size_t seed) noexcept {
    // Hashes the same fields that operator== compares. A field that equality ignored must not be
    // added here, or equal tracks could get different hashes.
    return recordhash::fields(seed, t.ratingKey, t.title, t.artist, t.album, t.albumKey, t.artistKey, t.index, t.disc,
                              t.durationMs, t.thumb, t.partKey, t.partId, t.partFile, t.partSize, t.codec, t.year,
                              t.playlistItemId, t.stemKey);
}
