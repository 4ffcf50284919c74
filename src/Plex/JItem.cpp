/*
 * Reads one JSON item into a flat JItem and builds the track, album, artist and playlist records
 * from it. fromJson() settles the fallbacks between fields that can stand in for each other, such
 * as first artist and album artist, or media source and item. The builders then only copy fields
 * and fill in defaults, so they ask for no JSON again. The static ...FromJson functions chain the
 * two steps for a single value. Nothing is shared between calls, and ids leave here without a
 * server tag.
 */
#include "Plex/JItem.h"

#include "Core/LenientObject.h"
#include "Core/StrictJson.h"
#include "Plex/JRef.h"
#include "Plex/JSource.h"

#include <QJsonObject>

// Hashes the UTF-8 bytes, so equal texts give equal numbers. An empty text skips the loop and
// gives the start value with its top bit cleared, 0x4bf29ce484222325.
qint64 stableId(const QString &text) {
    quint64 h = 0xcbf29ce484222325ULL;
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        // Where char is signed, a byte above 0x7f would widen with its high bits set and change
        // the hash; the cast keeps it to 0-255.
        h ^= static_cast<quint8>(c);
        h *= 0x100000001b3ULL;
    }
    return static_cast<qint64>(h & 0x7fffffffffffffffULL);
}

namespace {

// "ImageTags" counts only when it is an object of texts.
std::optional<QString> primaryTagOf(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject tags = v.toObject();
    // One tag that is not a text voids them all: {"Primary": "a", "Logo": 5} gives no tag.
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    const QJsonValue primary = tags.value(u"Primary");
    if (!primary.isString())
        return std::nullopt;
    return primary.toString();
}

std::optional<QString> firstGenre(const QJsonValue &v) {
    const auto genres = strictjson::texts(v);
    if (!genres || genres->isEmpty())
        return std::nullopt;
    return genres->front();
}

// An absent length counts as 0 ms; 2345678 ticks give 234 ms.
qint64 ticksToMs(const std::optional<qint64> &ticks) {
    return ticks ? *ticks / ticksPerMs : 0; // C++ division truncates toward zero
}

} // namespace

std::optional<JItem> JItem::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    JItem i;
    i.id = o->text(u"Id");
    i.name = o->text(u"Name");
    i.type = o->text(u"Type");
    i.sortName = o->str(u"SortName");
    i.album = o->str(u"Album");
    i.albumId = o->str(u"AlbumId");
    i.albumArtist = o->str(u"AlbumArtist");

    const QList<JRef> albumArtists = o->list<JRef>(u"AlbumArtists");
    const QList<JRef> artists = o->list<JRef>(u"ArtistItems");
    const QList<JSource> sources = o->list<JSource>(u"MediaSources");
    // Set before the artists are looked at, because an item without any falls back to this id.
    if (!albumArtists.isEmpty())
        i.albumArtistId = albumArtists.front().id;
    if (!artists.isEmpty()) {
        i.artistId = artists.front().id;
        i.artist = artists.front().name;
    } else {
        // Only the id falls back; the artist's name stays absent, and toTrack() then takes the
        // album artist's name.
        i.artistId = i.albumArtistId;
    }

    i.index = o->int64(u"IndexNumber");
    i.disc = o->int64(u"ParentIndexNumber");
    i.ticks = o->int64(u"RunTimeTicks");
    i.year = o->int64(u"ProductionYear");
    i.premiere = o->str(u"PremiereDate");
    i.path = o->str(u"Path");
    if (!i.path && !sources.isEmpty())
        i.path = sources.front().path;
    if (!sources.isEmpty()) {
        i.size = sources.front().size;
        i.container = sources.front().container;
    }
    // Also reached when there is a first source but it names no container.
    if (!i.container)
        i.container = o->str(u"Container");
    i.primaryTag = primaryTagOf(o->value(u"ImageTags"));
    i.albumPrimaryTag = o->str(u"AlbumPrimaryImageTag");
    i.childCount = o->int64(u"ChildCount");
    // A count of 0 is present and therefore stands; only a missing one is replaced.
    if (!i.childCount)
        i.childCount = o->int64(u"SongCount");
    i.genre = firstGenre(o->value(u"Genres"));
    i.mediaType = o->str(u"MediaType");
    i.playlistItemId = o->str(u"PlaylistItemId");
    i.collectionType = o->str(u"CollectionType");
    return i;
}

// The tags only show that artwork exists and are not part of the result. With album artwork alone
// the result is still absent if the item has no album id.
std::optional<QString> JItem::thumb() const {
    if (primaryTag)
        return id;
    if (albumPrimaryTag)
        return albumId;
    return std::nullopt;
}

Track JItem::toTrack(std::optional<qint64> playlistItemId) const {
    Track t;
    t.ratingKey = id;
    t.title = name;
    // The default is for absent names only: a name that is present but empty is used as it is.
    t.artist = artist ? *artist : albumArtist ? *albumArtist : QStringLiteral("Unknown Artist");
    t.album = album.value_or(QString());
    t.albumKey = albumId;
    // The key prefers the album artist while the name above prefers the song's own, so on a
    // compilation the two may mean different artists.
    t.artistKey = albumArtistId ? albumArtistId : artistId;
    t.index = index;
    t.disc = disc;
    t.durationMs = ticksToMs(ticks);
    t.thumb = thumb();
    t.partKey = id; // a song's file is addressed by its item id
    t.partId = stableId(id);
    t.partFile = path;
    t.partSize = size;
    t.codec = container;
    t.year = year;
    // The parameter hides the member of the same name: the numeric position goes into the track,
    // not the entry's text id.
    t.playlistItemId = playlistItemId;
    return t;
}

Album JItem::toAlbum() const {
    Album a;
    a.ratingKey = id;
    a.title = name;
    a.artist = albumArtist.value_or(QStringLiteral("Unknown Artist"));
    a.artistKey = albumArtistId;
    a.year = year;
    a.thumb = thumb();
    a.trackCount = childCount;
    a.genre = genre;
    // Keeps the date of a full timestamp: "2001-05-15T00:00:00Z" becomes "2001-05-15".
    if (premiere)
        a.released = premiere->left(10);
    return a;
}

std::optional<Album> JItem::albumFromJson(const QJsonValue &v) {
    const std::optional<JItem> i = fromJson(v);
    return i ? std::optional(i->toAlbum()) : std::nullopt;
}

std::optional<Track> JItem::trackFromJson(const QJsonValue &v) {
    const std::optional<JItem> i = fromJson(v);
    return i ? std::optional(i->toTrack()) : std::nullopt;
}

std::optional<Artist> JItem::artistFromJson(const QJsonValue &v) {
    const std::optional<JItem> i = fromJson(v);
    return i ? std::optional(i->toArtist()) : std::nullopt;
}

Artist JItem::toArtist() const { return Artist{id, name, sortName.value_or(name), thumb()}; }

QList<Playlist> JItem::toPlaylists(const QList<JItem> &items) {
    QList<Playlist> out;
    out.reserve(items.size());
    for (const JItem &i : items) {
        // A playlist without a media type is not equal to "Video" and so is kept.
        if (i.mediaType == QLatin1String("Video"))
            continue;
        Playlist p;
        p.ratingKey = i.id;
        p.title = i.name;
        if (i.primaryTag)
            p.thumb = i.id + u'|' + *i.primaryTag;
        else if (i.albumPrimaryTag)
            p.thumb = i.albumId;
        p.trackCount = i.childCount.value_or(0);
        p.durationMs = ticksToMs(i.ticks);
        out.push_back(std::move(p));
    }
    return out;
}
