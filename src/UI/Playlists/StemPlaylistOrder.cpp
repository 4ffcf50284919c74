/*
 * Sorts a copy of the given playlists; the overload taking a SortState unpacks it and hands over
 * to the one that does the work. A random option returns early, so neither the flip nor the
 * option's direction touches it. The other keys sort ascending first and are then turned around as
 * a whole when needed. Orders whose key has to be computed pair it with the playlist's index, sort
 * the pairs and copy the playlists once in the final order.
 */
#include "UI/Playlists/StemPlaylistOrder.h"
#include "UI/Components/lists/SortState.h"

#include "Plex/NameOrder.h"

#include <algorithm>

namespace {
// An empty playlist gives 0, so it comes first in an ascending duration order.
qint64 totalMs(const StemPlaylist &l) {
    qint64 ms = 0;
    for (const StemPlaylistItem &i : l.items)
        ms += i.track.durationMs;
    return ms;
}
} // namespace

qint64 StemPlaylistOrder::shuffleKey(const QString &id, qint64 seed) {
    // FNV-1a alone barely stirs its high bits with the last bytes, so seeds 0 to 9 would give one and
    // the same order; a final mix makes every new seed a new shuffle.
    quint64 x = quint64(hash(id.toUtf8() + QByteArray::number(seed)));
    // Each shift folds high bits into low ones and each odd multiplier carries low bits upward.
    // Every step can be undone, so the mix adds no collisions to those of the hash.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return qint64(x);
}

qint64 StemPlaylistOrder::hash(const QByteArray &bytes) {
    quint64 h = 14695981039346656037ULL;
    for (const char c : bytes) {
        // Through quint8, because a signed char above 0x7F would otherwise sign-extend and flip
        // the upper bits too.
        h ^= quint64(quint8(c));
        h *= 1099511628211ULL;
    }
    return qint64(h);
}

QList<StemPlaylist> StemPlaylistOrder::sorted(const QList<StemPlaylist> &lists, const SortOption &option, bool reversed,
                                              qint64 seed) {
    QList<StemPlaylist> out = lists;
    if (option.isRandom()) {
        QList<std::pair<qint64, qsizetype>> keyed;
        keyed.reserve(out.size());
        for (qsizetype i = 0; i < out.size(); ++i)
            keyed.append({shuffleKey(out.at(i).id, seed), i});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<StemPlaylist> shuffled;
        shuffled.reserve(out.size());
        for (const auto &k : keyed)
            shuffled.append(out.at(k.second));
        return shuffled;
    }
    const QString &key = option.key;
    if (key == u"created") {
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.created < b.created; });
    } else if (key == u"updated") {
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.updated < b.updated; });
    } else if (key == u"count") {
        std::stable_sort(out.begin(), out.end(),
                         [](const auto &a, const auto &b) { return a.items.size() < b.items.size(); });
    } else if (key == u"duration") {
        QList<std::pair<qint64, qsizetype>> keyed;
        for (qsizetype i = 0; i < out.size(); ++i)
            keyed.append({totalMs(out.at(i)), i});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<StemPlaylist> byLength;
        for (const auto &k : keyed)
            byLength.append(out.at(k.second));
        out = std::move(byLength);
    } else {
        // Every key not named above lands here and sorts by title.
        out = NameOrder::sorted(std::move(out), false, [](const StemPlaylist &l) { return l.title; });
    }
    // Reversing the whole list turns ties around as well: A, B, C with created 1, 2, 2 come out as
    // C, B, A when desc is set and reversed is not.
    if (reversed != option.desc)
        std::reverse(out.begin(), out.end());
    return out;
}

QList<StemPlaylist> StemPlaylistOrder::sorted(const QList<StemPlaylist> &lists, const SortState &sort, qint64 seed) {
    return sorted(lists, sort.option(), sort.reversed(), seed);
}
