/*
 * Holds the fixed list of stem names with a colour for each, and sorts stem names by their
 * position in that list. Both tables are function-local statics, built on the first call and then
 * handed out by reference.
 */
#include "Playback/Stems.h"

#include <algorithm>
#include <vector>

namespace Stems {

const QStringList &order() {
    static const QStringList names{QStringLiteral("vocals"),       QStringLiteral("drums"), QStringLiteral("bass"),
                                   QStringLiteral("guitar"),       QStringLiteral("piano"), QStringLiteral("other"),
                                   QStringLiteral("instrumental"), QStringLiteral("mix")};
    return names;
}

QStringList sort(const QStringList &names) {
    std::vector<std::pair<qsizetype, qsizetype>> keyed; // (sort key, input position)
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const qsizetype known = order().indexOf(names[i]);
        // The key for unknown names must stay above the last index of order(), which is 7.
        keyed.emplace_back(known < 0 ? 99 : known, i);
    }
    // Pairs compare by key, then by input position, so ties keep their input order: "x", "bass",
    // "a" get (99,0), (2,1), (99,2) and come out as bass, x, a.
    std::sort(keyed.begin(), keyed.end());
    QStringList out;
    out.reserve(names.size());
    for (const auto &k : keyed)
        out << names[k.second];
    return out;
}

const QHash<QString, quint32> &colors() {
    static const QHash<QString, quint32> table{
        {QStringLiteral("vocals"), 0xFF7AB6},       {QStringLiteral("drums"), 0xFFB547},
        {QStringLiteral("bass"), 0x7C8CFF},         {QStringLiteral("other"), 0x4CD07D},
        {QStringLiteral("guitar"), 0xFF8A5C},       {QStringLiteral("piano"), 0xB48CFF},
        {QStringLiteral("instrumental"), 0x3DD6C6}, {QStringLiteral("mix"), 0x8E8E93},
    };
    return table;
}

quint32 color(const QString &name) { return colors().value(name, 0x8E8E93); }

} // namespace Stems
