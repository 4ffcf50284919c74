#pragma once
// Everything the MPRIS Player interface publishes, as one value. Any thread.
#include "Playback/NowPlayingInfo.h"
#include <optional>

struct MprisState {
    std::optional<NowPlayingInfo> item; // none: empty metadata and "Stopped"
    bool playing = false;               // "Playing", else "Paused" (when there is an item)
    double rate = 1.0;                  // never 0: a pause shows through the status
    bool shuffle = false;
    QString loop = QStringLiteral("None"); // "None", "Track" or "Playlist"
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canSeek = false;

    // "Playing", "Paused" or "Stopped".
    QString status() const;
    // A radio station: its name, "Web Radio", a live stream without length that cannot seek; next and
    // previous do nothing. The item is "/org/quavora/radio/<id>", every character outside [A-Za-z0-9_]
    // of the id written as '_'.
    static MprisState station(const QString &id, const QString &name, bool playing);

    bool operator==(const MprisState &) const = default;
};
