#pragma once
// One Plex metadata item (artist, album, track or playlist) and its builders. Any thread.
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/Playlist.h"
#include "Plex/PlexMedia.h"
#include "Plex/PlexTag.h"
#include "Plex/Track.h"

struct PlexItem {
    QString ratingKey;
    QString key;  // the item's path on the server
    QString type; // "track", "album", ...
    QString title;
    std::optional<QString> titleSort;
    std::optional<QString> originalTitle;    // a track's own artist
    std::optional<QString> parentTitle;      // a track's album, an album's artist
    std::optional<QString> grandparentTitle; // a track's album artist
    std::optional<QString> parentRatingKey;
    std::optional<QString> grandparentRatingKey;
    std::optional<qint64> index;       // track number
    std::optional<qint64> parentIndex; // disc number of a track
    std::optional<qint64> duration;    // milliseconds
    std::optional<QString> thumb;
    std::optional<QString> parentThumb;
    std::optional<QString> grandparentThumb;
    std::optional<QString> composite; // a playlist's composed artwork
    std::optional<qint64> year;
    std::optional<qint64> parentYear; // a track's album year
    std::optional<QString> originallyAvailableAt;
    std::optional<qint64> addedAt;
    std::optional<qint64> leafCount;
    std::optional<qint64> playlistItemID;
    std::optional<QString> playlistType;
    std::optional<bool> smart;
    QList<PlexMedia> media;
    QList<PlexTag> genres;

    static std::optional<PlexItem> fromJson(const QJsonValue &v);
    // The song fromJson(v)->toTrack() makes, reading only what it takes: song listings come a thousand at a time.
    static std::optional<Track> trackFromJson(const QJsonValue &v);

    Track toTrack() const;
    Album toAlbum() const;
    // The sort name falls back to the title.
    Artist toArtist() const;
    // Artwork: "thumb", else "composite"; counts and length 0 and smart false when absent.
    Playlist toPlaylist() const;
};

// Implicitly shared Qt types, optionals of them and plain values: a whole library's items move as
// bytes when their list grows, not member by member on the GUI thread.
Q_DECLARE_TYPEINFO(PlexItem, Q_RELOCATABLE_TYPE);
