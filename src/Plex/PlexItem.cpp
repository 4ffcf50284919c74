/*
 * Turns Plex JSON items into the app's records. One table of fields serves two readers: fromJson()
 * extends it to the whole item, while trackFromJson() reads it alone and goes straight on to
 * toTrack(). The builders read only the item they are called on and fill gaps from parent or
 * grandparent fields, the first media version or fixed defaults, so a sparse item still gives a
 * record.
 */
#include "Plex/PlexItem.h"

namespace {

// The fields toTrack() reads.
const LenientFields<PlexItem> &songFields() {
    // A field that toTrack() starts to use must be added here too, and for media or parts in their
    // own song tables; otherwise songs from trackFromJson() lack it while those built through
    // fromJson() have it.
    static const LenientFields<PlexItem> fields{
        {u"ratingKey", &PlexItem::ratingKey},
        {u"title", &PlexItem::title},
        {u"originalTitle", &PlexItem::originalTitle},
        {u"parentTitle", &PlexItem::parentTitle},
        {u"grandparentTitle", &PlexItem::grandparentTitle},
        {u"parentRatingKey", &PlexItem::parentRatingKey},
        {u"grandparentRatingKey", &PlexItem::grandparentRatingKey},
        {u"index", &PlexItem::index},
        {u"parentIndex", &PlexItem::parentIndex},
        {u"duration", &PlexItem::duration},
        {u"thumb", &PlexItem::thumb},
        {u"parentThumb", &PlexItem::parentThumb},
        {u"grandparentThumb", &PlexItem::grandparentThumb},
        {u"year", &PlexItem::year},
        {u"parentYear", &PlexItem::parentYear},
        {u"playlistItemID", &PlexItem::playlistItemID},
        {u"Media", &PlexItem::media, &PlexMedia::songFromJson},
    };
    return fields;
}

} // namespace

std::optional<PlexItem> PlexItem::fromJson(const QJsonValue &v) {
    // A page holds a thousand items: each is walked once.
    static const LenientFields<PlexItem> all = songFields().with({
        {u"key", &PlexItem::key},
        {u"type", &PlexItem::type},
        {u"titleSort", &PlexItem::titleSort},
        {u"composite", &PlexItem::composite},
        {u"originallyAvailableAt", &PlexItem::originallyAvailableAt},
        {u"addedAt", &PlexItem::addedAt},
        {u"leafCount", &PlexItem::leafCount},
        {u"playlistType", &PlexItem::playlistType},
        {u"smart", &PlexItem::smart},
        {u"Media", &PlexItem::media},
        {u"Genre", &PlexItem::genres},
    });
    return all.read(v);
}

std::optional<Track> PlexItem::trackFromJson(const QJsonValue &v) {
    const std::optional<PlexItem> i = songFields().read(v);
    if (!i)
        return std::nullopt;
    return i->toTrack();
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

// Presence alone decides: a present but empty string wins over b.
template <typename T>
std::optional<T> firstOf(const std::optional<T> &a, const std::optional<T> &b) {
    return a ? a : b;
}

} // namespace

Track PlexItem::toTrack() const {
    // Only the first media version and its first part count; m is null without media, and part is
    // null whenever m is.
    const PlexMedia *m = media.isEmpty() ? nullptr : &media.front();
    const PlexPart *part = (m && !m->parts.isEmpty()) ? &m->parts.front() : nullptr;

    Track t;
    t.ratingKey = ratingKey;
    t.title = title;
    // A blank original title counts as absent, so the album artist steps in.
    if (originalTitle && hasNonBlank(*originalTitle))
        t.artist = *originalTitle;
    else
        t.artist = grandparentTitle.value_or(QStringLiteral("Unknown Artist"));
    t.album = parentTitle.value_or(QString());
    t.albumKey = parentRatingKey;
    t.artistKey = grandparentRatingKey;
    t.index = index;
    t.disc = parentIndex;
    // The item's length wins, then the media's, then the part's: with only a media duration of
    // 215000 the song gets 215000, with none of the three it gets 0.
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
    // The album's year goes first: parentYear 1999 with year 2011 gives 1999.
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
    // Ten characters are the length of a full date such as 2011-05-06; a bare 2011 is left out.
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
