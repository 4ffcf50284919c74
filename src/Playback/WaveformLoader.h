#pragma once
// The waveform of one song: its stems' peaks from the stem server, or the original's loudness from the
// media server. GUI thread: the fetch is awaited there.
#include "Playback/Waveform.h"
#include "Plex/Track.h"
#include "Stems/StemEntry.h"

#include <QCoro/QCoroTask>
#include <optional>

class PlexClient;
class StemServer;

class WaveformLoader {
public:
    // Values asked for: peaks per stem, or loudness samples of the original.
    static constexpr int buckets = 256;

    WaveformLoader(PlexClient *plex, StemServer *stems) : plex_(plex), stems_(stems) {}

    // The stems' peaks when `entry` is given, else the original's loudness; none when the server has none
    // or fails. The services must outlive the fetch; the loader need not.
    QCoro::Task<std::optional<Waveform>> fetch(Track track, std::optional<StemEntry> entry) const;

private:
    PlexClient *plex_;
    StemServer *stems_;
};
