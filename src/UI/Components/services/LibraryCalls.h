#pragma once
// What the library screens ask of the media servers and the player: the song pages, random songs, the
// album and artist lists, one album's or artist's records and songs, the search, queueing songs and song
// radio. The program fills it from the facade and the player; tests and the shot tool give their own. An
// empty call fails as "not signed in". GUI thread.
#include "Core/NotSignedIn.h"
#include "Playback/StemSetting.h"
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/MediaSource.h"
#include "Plex/Playlist.h"
#include "Plex/SearchResults.h"
#include "Plex/Track.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

struct LibraryCalls {
    std::function<QCoro::Task<TracksPage>(qint64 start, int size, QString sort)> tracksPage;
    std::function<QCoro::Task<QList<Track>>(int count)> randomTracks;
    std::function<QCoro::Task<QList<Album>>(QString sort)> albums;
    std::function<QCoro::Task<QList<Artist>>(QString sort)> artists;
    // Albums as filed by genre, each carrying the genre, in title order: every genre's, or one genre's
    // (its exact text). A server whose album listings name no genre is asked for its own genre lists.
    std::function<QCoro::Task<QList<Album>>(std::optional<QString> genre)> genreAlbums;
    // One album's full record (none when its server has no such album), its songs in the server's
    // order; one artist's albums and every song of the artist.
    std::function<QCoro::Task<std::optional<Album>>(QString key)> album;
    std::function<QCoro::Task<QList<Track>>(QString key)> albumTracks;
    std::function<QCoro::Task<QList<Album>>(QString key)> artistAlbums;
    std::function<QCoro::Task<QList<Track>>(QString key)> artistTracks;
    // Every server's artists, albums, songs and playlists matching the text, in server order.
    std::function<QCoro::Task<SearchResults>(QString text)> search;
    // Queues the songs and plays from `start`, shuffled or not.
    std::function<void(const QList<Track> &tracks, int start, bool shuffle)> playTracks;
    // As playTracks, each song with its own mix (a stem playlist's entries).
    std::function<void(const QList<Track> &tracks, const QList<Mix> &mixes, int start, bool shuffle)> playMixes;
    // Library song radio; fails as the request does.
    std::function<QCoro::Task<>()> startSongRadio;
    // The start page: each server's most recently played albums and newest songs, joined in server order.
    std::function<QCoro::Task<QList<Album>>(int count)> recentlyPlayed;
    std::function<QCoro::Task<QList<Track>>(int count)> recentlyAddedTracks;
    // Library album radio; fails as the request does.
    std::function<QCoro::Task<>()> startAlbumRadio;
    // Matches the stem playlists' songs against the library again; true when one was replaced.
    std::function<QCoro::Task<bool>()> refreshStemPlaylists;
    // Fetches every download group's songs again and downloads what changed.
    std::function<QCoro::Task<>()> refreshDownloads;
    // Every server's playlists in the sort's order, joined in server order; one playlist's songs, each
    // carrying its entry id.
    std::function<QCoro::Task<QList<Playlist>>(QString sort)> playlists;
    std::function<QCoro::Task<QList<Track>>(QString key)> playlistTracks;
    // The server a key belongs to and the key as it knows it; none when no configured server takes it.
    std::function<std::optional<std::pair<std::shared_ptr<MediaSource>, QString>>(QString key)> route;
    // The configured libraries as one text: any change of servers, addresses or sections changes it.
    std::function<QString()> libraryKey;

    // What a screen awaits for a call that is not there: the facade's failure without a server.
    template <typename T>
    static QCoro::Task<T> notSignedIn() {
        throw NotSignedIn();
        co_return T{};
    }
};
