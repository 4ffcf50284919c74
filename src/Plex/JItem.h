#pragma once
// One Jellyfin item (song, album, artist, playlist, library view or playlist entry) and the builders
// of the shared library records. Any thread.
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/Playlist.h"
#include "Plex/Track.h"

#include <QJsonValue>
#include <QList>

// Jellyfin counts time in ticks of 100 ns.
inline constexpr qint64 ticksPerMs = 10000;

// A non-negative 64-bit number for a text id, the same on every run and device (FNV-1a, top bit
// cleared): the integer part id that enters a file's cache key.
qint64 stableId(const QString &text);

struct JItem {
    QString id;
    QString name;
    QString type;
    std::optional<QString> sortName;
    std::optional<QString> album;
    std::optional<QString> albumId;
    std::optional<QString> albumArtist;
    std::optional<QString> albumArtistId; // the first album artist
    std::optional<QString> artistId;      // the first artist, else the album artist
    std::optional<QString> artist;        // the first artist's name
    std::optional<qint64> index;          // track number
    std::optional<qint64> disc;
    std::optional<qint64> ticks; // length
    std::optional<qint64> year;
    std::optional<QString> premiere;
    std::optional<QString> path;       // the item's, else its first media source's
    std::optional<qint64> size;        // of the first media source
    std::optional<QString> container;  // of the first media source, else the item's
    std::optional<QString> primaryTag; // image tag of the item's own artwork
    std::optional<QString> albumPrimaryTag;
    std::optional<qint64> childCount;
    std::optional<QString> genre; // the first genre
    std::optional<QString> mediaType;
    std::optional<QString> playlistItemId; // an entry's own id inside a playlist
    std::optional<QString> collectionType; // the kind of a library view

    // Absent only when the value is not a JSON object.
    static std::optional<JItem> fromJson(const QJsonValue &v);

    // `playlistItemId` is the entry's position when listed from a playlist.
    Track toTrack(std::optional<qint64> playlistItemId = std::nullopt) const;
    Album toAlbum() const;
    Artist toArtist() const;
    // A record read straight from an item's JSON, as fromJson() and then toAlbum(), toTrack() or
    // toArtist() read it: one item at a time is held, never a list of them.
    static std::optional<Album> albumFromJson(const QJsonValue &v);
    static std::optional<Track> trackFromJson(const QJsonValue &v);
    static std::optional<Artist> artistFromJson(const QJsonValue &v);
    // Leaves out video playlists; a playlist's artwork reference is "<id>|<image tag>".
    static QList<Playlist> toPlaylists(const QList<JItem> &items);

    // The artwork reference of a song, album or artist: a bare item id, or absent.
    std::optional<QString> thumb() const;
};
