/*
 * Gathers the four kinds of hit from one search and, through tagged(), passes the answering
 * server's id down to each item's own tagged().
 */
#pragma once
// One search answer; no identity or equality of its own. Any thread.
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/Playlist.h"
#include "Plex/Track.h"

#include <QList>

struct SearchResults {
    QList<Artist> artists;
    QList<Album> albums;
    QList<Track> tracks;
    QList<Playlist> playlists;

    // Builds a new value and leaves this one as it was; each list keeps its order and length, so a
    // ranking made by the server survives.
    SearchResults tagged(const QString &serverId) const {
        SearchResults r;
        r.artists.reserve(artists.size());
        for (const Artist &a : artists)
            r.artists.push_back(a.tagged(serverId));
        r.albums.reserve(albums.size());
        for (const Album &a : albums)
            r.albums.push_back(a.tagged(serverId));
        r.tracks.reserve(tracks.size());
        for (const Track &t : tracks)
            r.tracks.push_back(t.tagged(serverId));
        r.playlists.reserve(playlists.size());
        for (const Playlist &p : playlists)
            r.playlists.push_back(p.tagged(serverId));
        return r;
    }
};
