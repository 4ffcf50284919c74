#include "Plex/PlexItem.h"

std::optional<PlexItem> PlexItem::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    PlexItem i;
    i.ratingKey = o->text(u"ratingKey");
    i.key = o->text(u"key");
    i.type = o->text(u"type");
    i.title = o->text(u"title");
    i.titleSort = o->str(u"titleSort");
    i.originalTitle = o->str(u"originalTitle");
    i.parentTitle = o->str(u"parentTitle");
    i.grandparentTitle = o->str(u"grandparentTitle");
    i.parentRatingKey = o->str(u"parentRatingKey");
    i.grandparentRatingKey = o->str(u"grandparentRatingKey");
    i.index = o->int64(u"index");
    i.parentIndex = o->int64(u"parentIndex");
    i.duration = o->int64(u"duration");
    i.thumb = o->str(u"thumb");
    i.parentThumb = o->str(u"parentThumb");
    i.grandparentThumb = o->str(u"grandparentThumb");
    i.composite = o->str(u"composite");
    i.year = o->int64(u"year");
    i.parentYear = o->int64(u"parentYear");
    i.originallyAvailableAt = o->str(u"originallyAvailableAt");
    i.addedAt = o->int64(u"addedAt");
    i.leafCount = o->int64(u"leafCount");
    i.playlistItemID = o->int64(u"playlistItemID");
    i.playlistType = o->str(u"playlistType");
    i.smart = o->boolean(u"smart");
    i.media = o->list<PlexMedia>(u"Media");
    i.genres = o->list<PlexTag>(u"Genre");
    return i;
}

namespace {

// Blank: the tab and the Unicode space separators; a line break is not blank.
bool hasNonBlank(const QString &s) {
    for (const QChar c : s) {
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return true;
    }
    return false;
}

template <typename T>
std::optional<T> firstOf(const std::optional<T> &a, const std::optional<T> &b) {
    return a ? a : b;
}

} // namespace

Track PlexItem::toTrack() const {
    const PlexMedia *m = media.isEmpty() ? nullptr : &media.front();
    const PlexPart *part = (m && !m->parts.isEmpty()) ? &m->parts.front() : nullptr;

    Track t;
    t.ratingKey = ratingKey;
    t.title = title;
    if (originalTitle && hasNonBlank(*originalTitle))
        t.artist = *originalTitle;
    else
        t.artist = grandparentTitle.value_or(QStringLiteral("Unknown Artist"));
    t.album = parentTitle.value_or(QString());
    t.albumKey = parentRatingKey;
    t.artistKey = grandparentRatingKey;
    t.index = index;
    t.disc = parentIndex;
    t.durationMs = duration.value_or(m && m->duration ? *m->duration : part && part->duration ? *part->duration : 0);
    t.thumb = firstOf(firstOf(thumb, parentThumb), grandparentThumb);
    if (part) {
        t.partKey = part->key;
        t.partId = part->id;
        t.partFile = part->file;
        t.partSize = part->size;
    }
    if (m && m->audioCodec)
        t.codec = m->audioCodec;
    else if (part)
        t.codec = part->container;
    t.year = firstOf(parentYear, year);
    t.playlistItemId = playlistItemID;
    return t;
}

Album PlexItem::toAlbum() const {
    Album a;
    a.ratingKey = ratingKey;
    a.title = title;
    a.artist = parentTitle.value_or(QStringLiteral("Unknown Artist"));
    a.artistKey = parentRatingKey;
    a.year = year;
    a.thumb = thumb;
    a.trackCount = leafCount;
    if (!genres.isEmpty())
        a.genre = genres.front().tag;
    if (originallyAvailableAt && originallyAvailableAt->size() >= 10)
        a.released = originallyAvailableAt;
    return a;
}

Artist PlexItem::toArtist() const { return Artist{ratingKey, title, titleSort.value_or(title), thumb}; }

Playlist PlexItem::toPlaylist() const {
    return Playlist{ratingKey,
                    title,
                    firstOf(thumb, composite),
                    leafCount.value_or(0),
                    duration.value_or(0),
                    smart.value_or(false)};
}
