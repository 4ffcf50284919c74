// The player's play reports: the report loop, the timeline sent to the media server and the scrobble.
// GUI thread.
#include "Playback/PlaybackManager.h"

#include "Core/Delays.h"
#include "Engine/StemEngine.h"
#include "Plex/PlexClient.h"

void PlaybackManager::reportLoop() {
    delays_->after(reportIntervalMs, this, [this] {
        if (playWhenReady_)
            reportTimeline(QStringLiteral("playing"));
        reportLoop();
    });
}

void PlaybackManager::reportTimeline(const QString &state) {
    if (!current_)
        return;
    const qint64 position = positionMs();
    if (plex_->all().isEmpty())
        return;
    emit timelineReported(state, position);
    // Not awaited: the source handles its own failures, and an unroutable key sends nothing.
    if (const auto routed = plex_->route(current_->track.ratingKey)) {
        Track track = current_->track;
        track.ratingKey = routed->second;
        routed->first->timeline(std::move(track), state, position, tasks_.token());
    }
    // More than 90 % heard counts as a play, whatever happens to the rest.
    if (state == QLatin1String("playing") && durationMs_ > 0 && double(position) > 0.9 * double(durationMs_))
        scrobble();
}

void PlaybackManager::scrobble() {
    if (!current_ || scrobbled_ == current_->uid)
        return;
    // Held back while the engine still plays this item and less than half of it was heard; at a
    // hand-over the engine already shows the next item's token, so the outgoing one counts.
    if (durationMs_ > 0 && double(positionMs()) < double(durationMs_) / 2 && engine_->snapshot().token == currentToken_)
        return;
    scrobbled_ = current_->uid;
    if (const auto routed = plex_->route(current_->track.ratingKey))
        routed->first->scrobble(routed->second, tasks_.token());
}
