#pragma once
// What the library screens ask of the media servers and the player: the song pages, random songs, the
// album and artist lists, the search, queueing songs and song radio. The program fills it from the
// facade and the player; tests and the shot tool give their own. An empty call fails as "not signed
// in". GUI thread.
#include "Core/NotSignedIn.h"
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/MediaSource.h"
#include "Plex/SearchResults.h"
#include "Plex/Track.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>

struct LibraryCalls {
    std::function<QCoro::Task<TracksPage>(qint64 start, int size, QString sort)> tracksPage;
    std::function<QCoro::Task<QList<Track>>(int count)> randomTracks;
    std::function<QCoro::Task<QList<Album>>(QString sort)> albums;
    std::function<QCoro::Task<QList<Artist>>(QString sort)> artists;
    // Every server's artists, albums, songs and playlists matching the text, in server order.
    std::function<QCoro::Task<SearchResults>(QString text)> search;
    // Queues the songs and plays from `start`, shuffled or not.
    std::function<void(const QList<Track> &tracks, int start, bool shuffle)> playTracks;
    // Library song radio; fails as the request does.
    std::function<QCoro::Task<>()> startSongRadio;
    // The configured libraries as one text: any change of servers, addresses or sections changes it.
    std::function<QString()> libraryKey;

    // What a screen awaits for a call that is not there: the facade's failure without a server.
    template <typename T>
    static QCoro::Task<T> notSignedIn() {
        throw NotSignedIn();
        co_return T{};
    }
};
