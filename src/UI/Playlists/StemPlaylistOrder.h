#pragma once
// The order the stem side of the playlists screen shows: the store's list sorted by the chosen option,
// stable, then reversed as a whole when the flip differs from the option's natural direction. "Random"
// orders by a 64-bit FNV-1a hash of each id followed by the seed in decimal (then mixed), so one seed
// always gives one order (also across runs) and a playlist coming or going moves no other. GUI thread (the
// collator follows the current locale).
#include "Playback/StemPlaylist.h"
#include "UI/Components/lists/SortOption.h"

#include <QList>

class SortState;

class StemPlaylistOrder {
public:
    static QList<StemPlaylist> sorted(const QList<StemPlaylist> &lists, const SortOption &option, bool reversed,
                                      qint64 seed);
    static QList<StemPlaylist> sorted(const QList<StemPlaylist> &lists, const SortState &sort, qint64 seed);
    // A playlist's place under "Random": FNV-1a of the id's UTF-8 and the seed in decimal, mixed.
    static qint64 shuffleKey(const QString &id, qint64 seed);
    // 64-bit FNV-1a of the bytes, read as signed.
    static qint64 hash(const QByteArray &bytes);
};
