#include "Playback/WaveformLoader.h"

#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"

QCoro::Task<std::optional<Waveform>> WaveformLoader::fetch(Track track, std::optional<StemEntry> entry) const {
    // Copied first: nothing of the loader is read once the fetch waits.
    PlexClient *plex = plex_;
    StemServer *stems = stems_;
    if (entry) {
        auto asking = stems->peaks(*entry, buckets);
        auto peaks = co_await std::move(asking);
        if (peaks)
            co_return Waveform{std::move(*peaks), std::nullopt};
        co_return std::nullopt;
    }
    const auto routed = plex->route(track.ratingKey);
    if (!routed)
        co_return std::nullopt;
    const PlexClient::Source source = routed->first; // held while the request runs
    std::optional<Waveform> result;
    try {
        auto asking = source->loudness(routed->second, buckets);
        auto levels = co_await std::move(asking);
        if (levels)
            result = Waveform{std::nullopt, std::move(*levels)};
    } catch (const std::exception &) {
        // no waveform for this item
    }
    co_return result;
}
