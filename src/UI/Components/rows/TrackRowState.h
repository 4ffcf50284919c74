#pragma once
// What one song's row shows of the live services: whether it is the current item, whether its bars
// move, its stem tag, its download ring or mark. derive() is a pure function of the song and what the
// ports say now. GUI thread (it reads the ports).
#include "Plex/Track.h"

#include <QString>
#include <optional>

class LibraryFacts;
class PlayerPort;

struct TrackRowState {
    bool current = false;          // the player's current item has this rating key
    bool playing = false;          // current and play is wanted: the bars move
    QString stemTag;               // empty: no tag
    std::optional<float> progress; // a ring while a download runs
    bool downloaded = false;       // the mark: a done record and no download running

    static TrackRowState derive(const Track &track, const LibraryFacts &facts, const PlayerPort &player);
    // The tag of a song: empty when the index is empty or holds the song, else its work state.
    static QString stemTagOf(const Track &track, const LibraryFacts &facts);

    bool operator==(const TrackRowState &) const = default;
};
