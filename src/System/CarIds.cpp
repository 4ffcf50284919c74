/*
 * Builds the ids that name car display rows and takes them apart again, with parsePick() reversing
 * play() and shuffle().
 */
#include "System/CarIds.h"

namespace CarIds {

std::optional<Pick> parsePick(const QString &id) {
    static const QString playPrefix = QStringLiteral("play|");
    static const QString shufflePrefix = QStringLiteral("shuffle|");
    if (id.startsWith(playPrefix)) {
        const QString rest = id.mid(playPrefix.size());
        const qsizetype bar = rest.indexOf(u'|');
        // Both halves must be non-empty: "play|42|album:7" has its bar at 2 and gives track 42 of
        // album:7, while "play||album:7" and "play|42|" give none.
        if (bar <= 0 || bar == rest.size() - 1)
            return std::nullopt;
        return Pick::song(rest.mid(bar + 1), rest.left(bar));
    }
    if (id.startsWith(shufflePrefix)) {
        const QString rest = id.mid(shufflePrefix.size());
        if (rest.isEmpty())
            return std::nullopt;
        return Pick::shuffle(rest);
    }
    return std::nullopt;
}

QString play(const QString &trackKey, const QString &container) {
    return QStringLiteral("play|") + trackKey + u'|' + container;
}

QString shuffle(const QString &container) { return QStringLiteral("shuffle|") + container; }

std::optional<std::pair<QString, QString>> split(const QString &id) {
    const qsizetype colon = id.indexOf(u':');
    // The key may be empty: "album:" gives "album" and "".
    if (colon <= 0)
        return std::nullopt;
    return std::pair{id.left(colon), id.mid(colon + 1)};
}

} // namespace CarIds
