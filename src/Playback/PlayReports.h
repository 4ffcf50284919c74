#pragma once
// The play reports to the media server: every interval "playing" while the listener wants sound and
// "paused" while an item reported as playing is held (a server ends a session that stops checking in), the
// timeline at each change of state, and one scrobble per play once enough of it was heard. They read the
// player through `Player` when they report and time the loop on `Delays`. GUI thread.
#include "Core/CancelToken.h"
#include "Playback/QueueItem.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class Delays;
class PlexClient;
class QObject;

class PlayReports {
public:
    // Between two loop reports.
    static constexpr int intervalMs = 10000;

    // What the reports read of the player, at the moment they report.
    struct Player {
        std::function<const QueueItem *()> current; // none: nothing to report
        std::function<qint64()> positionMs;
        std::function<qint64()> durationMs; // 0 when unknown
        std::function<bool()> wantsSound;   // the loop reports "playing" then, else "paused" for a held item
        std::function<bool()> engineOnItem; // the engine still plays the current item
    };

    // Requests carry `cancel`; the loop's waits run on `delays` and end with `context`.
    PlayReports(Player player, PlexClient *plex, Delays *delays, QObject *context, CancelToken cancel);

    // Starts the loop, for the context's life.
    void start();
    // Tells the media server `state` ("playing", "paused", "stopped") for the current item at the
    // player's position, or at `positionMs`; "playing" past 90 % scrobbles.
    void timeline(const QString &state);
    void timeline(const QString &state, qint64 positionMs);
    // Counts the current item as played, once per play; held back while the engine still plays it and
    // less than half was heard.
    void scrobble();
    // The current item's play ends at `positionMs` (another item takes its place, the player stops):
    // "stopped" there, once, for an item whose play was reported; nothing for one never reported.
    void leave(qint64 positionMs);
    // The program ends: leave(positionMs), and `done` runs once, when the server has answered that stop
    // or after `waitMs` on the delays, whichever comes first (at once when nothing went out).
    void end(qint64 positionMs, int waitMs, std::function<void()> done);
    // A new item, or a new play of the same one: it may be scrobbled again.
    void newPlay() { scrobbled_ = -1; }

    // Called with each timeline sent, before its request goes out.
    std::function<void(const QString &state, qint64 positionMs)> reported;

    // More than 90 % heard counts as a play.
    static bool countsAsPlay(qint64 positionMs, qint64 durationMs);
    // Less than half heard of a known length.
    static bool underHalf(qint64 positionMs, qint64 durationMs);

private:
    void loop();
    // Whether the current item's play was reported and not yet stopped.
    bool playReported() const;
    // The timeline request of `state` at `positionMs`, under way; none when nothing went out.
    std::optional<QCoro::Task<>> send(const QString &state, qint64 positionMs);

    Player player_;
    PlexClient *plex_;
    Delays *delays_;
    QObject *context_;
    CancelToken cancel_;
    qint64 scrobbled_ = -1; // the item last scrobbled
    // The item and the state last reported: "paused" goes on only for an item whose play was reported.
    qint64 reportedUid_ = -1;
    QString reportedState_;
};
