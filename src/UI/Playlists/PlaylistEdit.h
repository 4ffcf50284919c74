#pragma once
// Saving an edited server playlist: the single-entry calls that turn the server's order into the
// listener's (the removals, then a move for each place where a front-to-back walk finds another entry
// than the server holds there), and sending them one after another, each routed anew. Entries without
// an entry id are never sent. GUI thread for sending; planning is pure.
#include "Plex/MediaSource.h"
#include "Plex/Track.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct PlaylistEditCall {
    enum class Kind { Remove, Move };
    Kind kind = Kind::Remove;
    qint64 itemId = 0;
    std::optional<qint64> after; // a move's anchor entry; none: to the top
    bool operator==(const PlaylistEditCall &) const = default;
};

// `list`: the server's order when editing began; `items`: the edited order; `removed`: the songs
// deleted, in the order they were deleted. A move anchors on the nearest earlier entry of `items` that
// has an id, so entries without one never send a moved entry to the top by mistake.
QList<PlaylistEditCall> planEdit(const QList<Track> &list, const QList<Track> &items, const QList<Track> &removed);

// Where a call goes: the server's client and the key it knows, or none (then the call fails as not
// signed in). Asked again before every call.
using PlaylistRoute = std::function<std::optional<std::pair<std::shared_ptr<MediaSource>, QString>>()>;

// Sends `calls` in order and stops at the first failure, which it rethrows; the calls before it stay
// done on the server.
QCoro::Task<> sendEdit(PlaylistRoute route, QList<PlaylistEditCall> calls);
