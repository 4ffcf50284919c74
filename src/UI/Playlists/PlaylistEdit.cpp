/*
 * Plans the calls by replaying them on a local copy of the server's list, then sends them one by
 * one. Removals come first, so the moves are worked out against a list that no longer holds the
 * removed entries. Each planned move is applied to the copy at once, which lets later places match
 * without a call of their own.
 */
#include "UI/Playlists/PlaylistEdit.h"
#include "Core/NotSignedIn.h"

#include <QSet>
#include <algorithm>

QList<PlaylistEditCall> planEdit(const QList<Track> &list, const QList<Track> &items, const QList<Track> &removed) {
    QList<PlaylistEditCall> calls;
    QSet<qint64> gone;
    for (const Track &t : removed) {
        if (!t.playlistItemId)
            continue;
        calls << PlaylistEditCall{PlaylistEditCall::Kind::Remove, *t.playlistItemId, std::nullopt};
        gone.insert(*t.playlistItemId);
    }
    // What the server holds after the removals, kept up to date with every move sent.
    QList<Track> rest;
    rest.reserve(list.size());
    for (const Track &t : list)
        if (!t.playlistItemId || !gone.contains(*t.playlistItemId))
            rest << t;

    for (qsizetype k = 0; k < items.size(); ++k) {
        const std::optional<qint64> &id = items.at(k).playlistItemId;
        if (!id)
            continue;
        // Already in place. For A B C edited to C A B, only C is moved to the top; the copy then
        // reads C A B, and A and B are skipped here.
        if (k < rest.size() && rest.at(k).playlistItemId == id)
            continue;
        std::optional<qint64> anchor;
        for (qsizetype j = k - 1; j >= 0 && !anchor; --j)
            anchor = items.at(j).playlistItemId;
        calls << PlaylistEditCall{PlaylistEditCall::Kind::Move, *id, anchor};
        const Track moved = items.at(k);
        // Taken out before the anchor is looked up, so the index found is already the one to
        // insert behind.
        rest.removeIf([&](const Track &t) { return t.playlistItemId == id; });
        qsizetype at = 0;
        if (anchor) {
            const auto it =
                std::find_if(rest.cbegin(), rest.cend(), [&](const Track &t) { return t.playlistItemId == anchor; });
            // An anchor missing from the copy falls back to place k, capped at the end of the
            // list.
            at = it == rest.cend() ? std::min(k, rest.size()) : (it - rest.cbegin()) + 1;
        }
        rest.insert(at, moved);
    }
    return calls;
}

// Both parameters are taken by value so that they live in the coroutine's frame while it is
// suspended.
QCoro::Task<> sendEdit(PlaylistRoute route, QList<PlaylistEditCall> calls) {
    for (const PlaylistEditCall &c : calls) {
        auto routed = route ? route() : std::nullopt;
        if (!routed || !routed->first)
            throw NotSignedIn();
        // This local shared pointer keeps the client alive until its call has finished, even if
        // the route changes meanwhile.
        const std::shared_ptr<MediaSource> source = routed->first;
        if (c.kind == PlaylistEditCall::Kind::Remove) {
            auto pending = source->removeFromPlaylist(routed->second, c.itemId);
            co_await std::move(pending);
        } else {
            auto pending = source->movePlaylistItem(routed->second, c.itemId, c.after);
            co_await std::move(pending);
        }
    }
}
