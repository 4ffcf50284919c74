#pragma once
// The lyrics of one song as the lyrics panel shows them. Any thread (a plain value).
#include "Playback/LyricLine.h"

#include <QList>

struct Lyrics {
    QList<LyricLine> lines; // in playing order
    bool synced = false;    // the lines carry times
    bool instrumental = false;
    bool operator==(const Lyrics &) const = default;
};
