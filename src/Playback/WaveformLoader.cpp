// The waveform of the player's current item: stem peaks from the stem server, or the original's loudness
// from the media server. GUI thread: the fetch is awaited here and lands only while its item is current.
#include "Playback/PlaybackManager.h"

#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"

#include <QPointer>

void PlaybackManager::loadWaveform(const Track &track, const std::optional<StemEntry> &entry) {
    fetchWaveform(track, entry, current_ ? std::optional<qint64>(current_->uid) : std::nullopt);
}

QCoro::Task<> PlaybackManager::fetchWaveform(Track track, std::optional<StemEntry> entry, std::optional<qint64> uid) {
    QPointer<PlaybackManager> self(this);
    std::optional<Waveform> result;
    if (entry) {
        auto asking = stems_->peaks(*entry, waveformBuckets);
        auto peaks = co_await std::move(asking);
        if (peaks)
            result = Waveform{std::move(*peaks), std::nullopt};
    } else if (const auto routed = plex_->route(track.ratingKey)) {
        const PlexClient::Source source = routed->first; // held while the request runs
        try {
            auto asking = source->loudness(routed->second, waveformBuckets);
            auto levels = co_await std::move(asking);
            if (levels)
                result = Waveform{std::nullopt, std::move(*levels)};
        } catch (const std::exception &) {
            // no waveform for this item
        }
    }
    if (!self)
        co_return;
    // A late answer for an item that is no longer current (a skip, or another copy of the same song) is dropped.
    const std::optional<qint64> now = current_ ? std::optional<qint64>(current_->uid) : std::nullopt;
    if (now == uid)
        setWaveform(std::move(result));
}
