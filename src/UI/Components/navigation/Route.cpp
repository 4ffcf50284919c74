/*
 * Builds navigation destinations through one maker per kind that carries values, each starting
 * from of() and filling either the texts or one record. Names, labels and hashes are derived from
 * those same fields, so a new value has to be added to each of them.
 */
#include "UI/Components/navigation/Route.h"

#include <QMetaEnum>

Route Route::of(Kind kind) {
    Route r;
    r.kind_ = kind;
    return r;
}

Route Route::eqFilters(const QString &profileId) {
    Route r = of(EqFilters);
    r.texts_ = {profileId};
    return r;
}

Route Route::eqFilterPage(const QString &profileId, const QString &filterId) {
    Route r = of(EqFilterPage);
    r.texts_ = {profileId, filterId};
    return r;
}

Route Route::server(const QString &id) {
    Route r = of(Server);
    r.texts_ = {id};
    return r;
}

Route Route::genrePage(const QString &genre) {
    Route r = of(GenrePage);
    r.texts_ = {genre};
    return r;
}

Route Route::artistPage(const Artist &artist) {
    Route r = of(ArtistPage);
    r.artist_ = artist;
    return r;
}

Route Route::albumPage(const Album &album) {
    Route r = of(AlbumPage);
    r.album_ = album;
    return r;
}

Route Route::playlistPage(const Playlist &playlist) {
    Route r = of(PlaylistPage);
    r.playlist_ = playlist;
    return r;
}

Route Route::stemPlaylistPage(const QString &id) {
    Route r = of(StemPlaylistPage);
    r.texts_ = {id};
    return r;
}

// Missing texts read as empty strings. AlbumPage with "12" and "Blue" gives an album with that key
// and title and its other fields empty, so it need not equal a route made from the full record.
Route Route::fromTexts(Kind kind, const QStringList &texts) {
    const QString key = texts.value(0), title = texts.value(1);
    switch (kind) {
    case ArtistPage:
        return artistPage(Artist{key, title, title, {}});
    case AlbumPage:
        return albumPage(Album{key, title, {}, {}, {}, {}, {}, {}, {}});
    case PlaylistPage:
        return playlistPage(Playlist{key, title, {}, 0, 0, false});
    default:
        break;
    }
    Route r = of(kind);
    // Texts given for a kind without values are dropped, so such a route still equals the one from
    // of().
    if (hasValues(kind))
        r.texts_ = texts;
    return r;
}

// Keep in step with the makers: a text kind left out here would lose its values in fromTexts().
bool Route::hasValues(Kind kind) {
    switch (kind) {
    case EqFilters:
    case EqFilterPage:
    case Server:
    case GenrePage:
    case ArtistPage:
    case AlbumPage:
    case PlaylistPage:
    case StemPlaylistPage:
        return true;
    default:
        return false;
    }
}

QString Route::name() const { return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(kind_)); }

QString Route::label() const {
    QStringList parts{name()};
    parts += texts_;
    if (artist_)
        parts << artist_->title;
    if (album_)
        parts << album_->title;
    if (playlist_)
        parts << playlist_->title;
    return parts.join(QStringLiteral(" · "));
}

// Covers the same fields as operator==, as equal routes must hash alike.
size_t qHash(const Route &route, size_t seed) noexcept {
    return recordhash::fields(seed, int(route.kind()), route.texts(), route.artist(), route.album(), route.playlist());
}
