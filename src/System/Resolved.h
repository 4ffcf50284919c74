#pragma once
// What a tapped row or a spoken request plays: the songs, where to start and whether to shuffle. Any thread.
#include "Plex/Track.h"

#include <QList>

struct Resolved {
    QList<Track> tracks;
    int start = 0;
    bool shuffle = false;

    bool operator==(const Resolved &) const = default;
};
