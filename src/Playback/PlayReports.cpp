/*
 * Sends the current item's timelines and scrobbles to the server its key routes to. The loop, the
 * changes of state, leave() and end() all pass through send(), which records the item and state
 * last reported. playReported() reads that record, so a repeated "paused" and the closing
 * "stopped" go out only for an item already reported as playing or paused. leave() and end() must
 * therefore run while the outgoing item is still the current one.
 */
#include "Playback/PlayReports.h"

#include "Core/Delays.h"
#include "Plex/PlexClient.h"

#include <memory>
#include <utility>

PlayReports::PlayReports(Player player, PlexClient *plex, Delays *delays, QObject *context, CancelToken cancel)
    : player_(std::move(player)), plex_(plex), delays_(delays), context_(context), cancel_(std::move(cancel)) {}

void PlayReports::start() { loop(); }

namespace {
QCoro::Task<> thenRun(QCoro::Task<> request, std::function<void()> fn) {
    try {
        co_await std::move(request);
    } catch (...) {
        // Whatever became of the request, the wait for it is over.
    }
    fn();
}
} // namespace

// Each round arms the next after reporting, so one wait is pending at a time; a second start()
// would add a second loop.
void PlayReports::loop() {
    delays_->after(intervalMs, context_, [this] {
        if (player_.wantsSound())
            timeline(QStringLiteral("playing"));
        else if (playReported())
            timeline(QStringLiteral("paused"));
        loop();
    });
}

// Once "stopped" is recorded this is false, which keeps a second leave() from sending it again.
bool PlayReports::playReported() const {
    const QueueItem *current = player_.current();
    return current && current->uid == reportedUid_ &&
           (reportedState_ == QLatin1String("playing") || reportedState_ == QLatin1String("paused"));
}

void PlayReports::leave(qint64 positionMs) {
    if (playReported())
        timeline(QStringLiteral("stopped"), positionMs);
}

void PlayReports::end(qint64 positionMs, int waitMs, std::function<void()> done) {
    // Whichever comes first runs it; the other finds it gone.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    // Empties the shared slot before calling, so neither the other caller nor a call from within
    // `fn` can run it twice.
    const auto finish = [once] {
        if (std::function<void()> fn = std::exchange(*once, nullptr))
            fn();
    };
    std::optional<QCoro::Task<>> stop;
    if (playReported())
        stop = send(QStringLiteral("stopped"), positionMs);
    if (!stop) {
        finish();
        return;
    }
    delays_->after(waitMs, context_, finish);
    thenRun(std::move(*stop), finish); // runs on by itself
}

// Strictly more than 90 %: of 200000 ms, 180000 does not count and 180001 does. An unknown length
// (0) never counts.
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

void PlayReports::timeline(const QString &state, qint64 position) { send(state, position); }

std::optional<QCoro::Task<>> PlayReports::send(const QString &state, qint64 position) {
    const QueueItem *current = player_.current();
    if (!current || plex_->all().isEmpty())
        return std::nullopt;
    // Recorded before the listener runs, so one that calls back in already sees this report, and
    // even when the key routes nowhere.
    reportedUid_ = current->uid;
    reportedState_ = state;
    if (reported) {
        reported(state, position);
        current = player_.current(); // a listener may have moved on
        if (!current)
            return std::nullopt;
    }
    // Awaited only by the program's end: the source handles its own failures, and an unroutable key sends
    // nothing.
    std::optional<QCoro::Task<>> request;
    // Routing yields the server and the key as that server knows it; the key is swapped in a copy,
    // leaving the queue's item as it was.
    if (const auto routed = plex_->route(current->track.ratingKey)) {
        Track track = current->track;
        track.ratingKey = routed->second;
        request = routed->first->timeline(std::move(track), state, position, cancel_);
    }
    // Whatever happens to the rest.
    if (state == QLatin1String("playing") && countsAsPlay(position, player_.durationMs()))
        scrobble();
    return request;
}

// Early in a track, say 2000 of 200000 ms, it holds back only if the engine is still on that item.
// An unknown length is not under half, so it scrobbles.
void PlayReports::scrobble() {
    const QueueItem *current = player_.current();
    if (!current || scrobbled_ == current->uid)
        return;
    // At a hand-over the engine already plays the next item, so the outgoing one counts.
    if (underHalf(player_.positionMs(), player_.durationMs()) && player_.engineOnItem())
        return;
    // Marked before routing, so a play gets one attempt even if its key finds no server.
    scrobbled_ = current->uid;
    if (const auto routed = plex_->route(current->track.ratingKey))
        routed->first->scrobble(routed->second, cancel_);
}
