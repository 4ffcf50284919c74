#include "Playback/PlayReports.h"

#include "Core/Delays.h"
#include "Plex/PlexClient.h"

PlayReports::PlayReports(Player player, PlexClient *plex, Delays *delays, QObject *context, CancelToken cancel)
    : player_(std::move(player)), plex_(plex), delays_(delays), context_(context), cancel_(std::move(cancel)) {}

void PlayReports::start() { loop(); }

void PlayReports::loop() {
    delays_->after(intervalMs, context_, [this] {
        const QueueItem *current = player_.current();
        if (player_.wantsSound())
            timeline(QStringLiteral("playing"));
        else if (current && current->uid == reportedUid_ &&
                 (reportedState_ == QLatin1String("playing") || reportedState_ == QLatin1String("paused")))
            timeline(QStringLiteral("paused"));
        loop();
    });
}

void PlayReports::leave(qint64 positionMs) {
    const QueueItem *current = player_.current();
    if (current && current->uid == reportedUid_ &&
        (reportedState_ == QLatin1String("playing") || reportedState_ == QLatin1String("paused")))
        timeline(QStringLiteral("stopped"), positionMs);
}

bool PlayReports::countsAsPlay(qint64 positionMs, qint64 durationMs) {
    return durationMs > 0 && double(positionMs) > 0.9 * double(durationMs);
}

bool PlayReports::underHalf(qint64 positionMs, qint64 durationMs) {
    return durationMs > 0 && double(positionMs) < double(durationMs) / 2;
}

void PlayReports::timeline(const QString &state) {
    if (!player_.current())
        return;
    timeline(state, player_.positionMs());
}

void PlayReports::timeline(const QString &state, qint64 position) {
    const QueueItem *current = player_.current();
    if (!current || plex_->all().isEmpty())
        return;
    reportedUid_ = current->uid;
    reportedState_ = state;
    if (reported) {
        reported(state, position);
        current = player_.current(); // a listener may have moved on
        if (!current)
            return;
    }
    // Not awaited: the source handles its own failures, and an unroutable key sends nothing.
    if (const auto routed = plex_->route(current->track.ratingKey)) {
        Track track = current->track;
        track.ratingKey = routed->second;
        routed->first->timeline(std::move(track), state, position, cancel_);
    }
    // Whatever happens to the rest.
    if (state == QLatin1String("playing") && countsAsPlay(position, player_.durationMs()))
        scrobble();
}

void PlayReports::scrobble() {
    const QueueItem *current = player_.current();
    if (!current || scrobbled_ == current->uid)
        return;
    // At a hand-over the engine already plays the next item, so the outgoing one counts.
    if (underHalf(player_.positionMs(), player_.durationMs()) && player_.engineOnItem())
        return;
    scrobbled_ = current->uid;
    if (const auto routed = plex_->route(current->track.ratingKey))
        routed->first->scrobble(routed->second, cancel_);
}
