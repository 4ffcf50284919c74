#pragma once
// What the app asks of one configured media server, whatever its kind. Any thread: implementations are
// shared by every caller and must allow concurrent calls, keeping no per-call state outside the call.
//
// Keys going in and records coming out are the server's own, untagged; tagging is the facade's work.
// Sort texts use the Plex syntax ("titleSort", "titleSort:desc", "addedAt:desc", "random").
// Operations that may fail throw the client's errors; scrobble, timeline, artUrl, partUrl and streamUrl
// never fail and report a failure as their empty answer.
// Parameters are taken by value: coroutines outlive their callers' temporaries.
#include "Core/CancelToken.h"
#include "Core/PlainError.h"
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/MediaServer.h"
#include "Plex/MusicSection.h"
#include "Plex/Playlist.h"
#include "Plex/SearchResults.h"
#include "Plex/Track.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <optional>

// One window of the list of all songs, with the length of the whole list.
struct TracksPage {
    QList<Track> tracks;
    qint64 total = 0;
};

// One genre the server files albums under: its own key (for genreAlbums) and its name.
struct ServerGenre {
    QString key;
    QString name;
    bool operator==(const ServerGenre &) const = default;

    // Adds `genre` unless the list holds its key already (a genre is one on its server, whichever of the
    // server's sections lists it) or the key is empty.
    static void addOnce(QList<ServerGenre> &list, ServerGenre genre) {
        if (genre.key.isEmpty())
            return;
        for (const ServerGenre &g : list)
            if (g.key == genre.key)
                return;
        list.push_back(std::move(genre));
    }
};

class MediaSource {
public:
    virtual ~MediaSource() = default;

    // The most items one listing takes from a server: above any real library (the largest hold a few
    // hundred thousand songs; a million still lists whole), so only a server that pages without end
    // reaches it. The listing then fails with listingTooLong(), having taken at most about a gigabyte
    // (a library listing's records are the largest, near a kilobyte each).
    static constexpr qint64 maxListedItems = 1100000;
    static PlainError listingTooLong(const QString &serverName, qint64 limit) {
        return PlainError(
            QStringLiteral("%1 listed more than %2 items, more than any library holds; the list was stopped.")
                .arg(serverName.isEmpty() ? QStringLiteral("The server") : serverName)
                .arg(limit));
    }

    // The record the client was made for, as it was then.
    virtual MediaServer server() const = 0;
    virtual QCoro::Task<QList<Artist>> artists(QString sort) = 0;
    virtual QCoro::Task<QList<Album>> albums(QString sort) = 0;
    // At most `count` from each switched-on section, newest first.
    virtual QCoro::Task<QList<Album>> recentlyAdded(int count) = 0;
    virtual QCoro::Task<QList<Album>> recentlyPlayed(int count) = 0;
    virtual QCoro::Task<QList<Track>> recentlyAddedTracks(int count) = 0;
    virtual QCoro::Task<QList<Album>> randomAlbums(int count) = 0;
    // Size 0 asks for the total only.
    virtual QCoro::Task<TracksPage> tracksPage(qint64 start, int size, QString sort) = 0;
    virtual QCoro::Task<QList<Track>> randomTracks(int count) = 0;
    // Nothing when the server has no such album; a failed request throws.
    virtual QCoro::Task<std::optional<Album>> album(QString key) = 0;
    virtual QCoro::Task<QList<Track>> albumTracks(QString key) = 0;
    virtual QCoro::Task<QList<Album>> artistAlbums(QString key) = 0;
    // The genres the server files the switched-on sections' albums under, and the albums under one of
    // them in title order: for libraries whose album listings name no genre. None by default.
    virtual QCoro::Task<QList<ServerGenre>> genres() { co_return QList<ServerGenre>(); }
    virtual QCoro::Task<QList<Album>> genreAlbums(QString key) {
        Q_UNUSED(key);
        co_return QList<Album>();
    }
    virtual QCoro::Task<QList<Track>> artistTracks(QString key) = 0;
    virtual QCoro::Task<QList<Track>> searchTracks(QString query) = 0;
    // `samples` levels in time order, or nothing when the server offers none.
    virtual QCoro::Task<std::optional<QList<float>>> loudness(QString key, int samples) = 0;
    virtual QCoro::Task<SearchResults> search(QString query) = 0;
    virtual QCoro::Task<QList<Playlist>> playlists(QString sort) = 0;
    // Each entry's playlistItemId names it within the playlist.
    virtual QCoro::Task<QList<Track>> playlistTracks(QString key) = 0;
    virtual QCoro::Task<std::optional<Playlist>> createPlaylist(QString title, QStringList trackKeys) = 0;
    virtual QCoro::Task<> addToPlaylist(QString key, QStringList trackKeys) = 0;
    virtual QCoro::Task<> removeFromPlaylist(QString key, qint64 playlistItemId) = 0;
    // To just after `afterItemId`, or to the front when it is absent.
    virtual QCoro::Task<> movePlaylistItem(QString key, qint64 playlistItemId, std::optional<qint64> afterItemId) = 0;
    virtual QCoro::Task<> renamePlaylist(QString key, QString title) = 0;
    virtual QCoro::Task<> setPlaylistArt(QString key, QByteArray jpeg) = 0;
    // Whether the signed-in listener may upload a playlist cover here, as far as known by now (a server
    // that keeps it to its administrators says so once the listener's rights have been read).
    virtual bool canSetPlaylistArt() const { return true; }
    virtual QCoro::Task<> deletePlaylist(QString key) = 0;
    // Never fails. Play reports are not awaited: `cancel` is their owner's, which ends them when it goes;
    // otherwise they end on the request layer's own deadline.
    virtual QCoro::Task<> scrobble(QString key, CancelToken cancel = {}) = 0;
    // `state` is "playing", "paused" or "stopped"; the track's ratingKey is the server's own. Never fails.
    virtual QCoro::Task<> timeline(Track track, QString state, qint64 positionMs, CancelToken cancel = {}) = 0;
    // No request is made; nothing when no address can be formed.
    virtual std::optional<QUrl> artUrl(std::optional<QString> thumb, int px) const = 0;
    virtual std::optional<QUrl> partUrl(QString partKey) const = 0;
    // May ask the server to prepare the stream first; nothing when no address can be formed. Never fails.
    virtual QCoro::Task<std::optional<QUrl>> streamUrl(QString ratingKey, QString partKey) = 0;
    virtual QCoro::Task<QList<MusicSection>> musicSections() = 0;
};
