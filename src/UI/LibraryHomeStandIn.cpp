/*
 * Keeps the order and the hidden sections of the library page in two settings texts, names joined
 * by '|'. Ordering starts from a fixed name table and applies the saved text to it, so a name
 * never saved still appears. Several tables can share the one order text, so writing one table's
 * order carries the other names along.
 */
#include "UI/LibraryHomeStandIn.h"
#include "Core/Settings.h"

#include <algorithm>

namespace {
QStringList pieces(const QString &text) { return text.split(u'|', Qt::SkipEmptyParts); }
} // namespace

const QStringList &LibraryHomeStandIn::sections() {
    static const QStringList names{QStringLiteral("Recent Plays"), QStringLiteral("Recently Added"),
                                   QStringLiteral("On This Day"), QStringLiteral("Stations"), QStringLiteral("Browse")};
    return names;
}

const QStringList &LibraryHomeStandIn::stations() {
    static const QStringList names{QStringLiteral("Library Radio"), QStringLiteral("Random Album Radio")};
    return names;
}

const QStringList &LibraryHomeStandIn::browseRows() {
    static const QStringList names{QStringLiteral("Playlists"), QStringLiteral("Artists"), QStringLiteral("Albums"),
                                   QStringLiteral("Songs"),     QStringLiteral("Genres"),  QStringLiteral("Downloads"),
                                   QStringLiteral("Web Radio")};
    return names;
}

QStringList LibraryHomeStandIn::ordered(const QStringList &names, const Settings &settings) {
    const QStringList saved = pieces(settings.libraryOrder());
    // A name missing from the saved order ranks behind the saved ones, and the stable sort leaves
    // such names in table order: saved "C|A" turns A, B, C into C, A, B.
    const auto rank = [&](const QString &name) {
        const qsizetype at = saved.indexOf(name);
        return at < 0 ? saved.size() : at;
    };
    QStringList out = names;
    std::stable_sort(out.begin(), out.end(), [&](const QString &a, const QString &b) { return rank(a) < rank(b); });
    return out;
}

void LibraryHomeStandIn::reorder(const QStringList &names, const QList<int> &from, int to, Settings &settings) {
    const QStringList current = ordered(names, settings);
    QStringList moved, rest;
    int before = 0; // moved rows that stood above the insertion point
    for (int i = 0; i < current.size(); ++i) {
        if (from.contains(i)) {
            moved << current[i];
            if (i < to)
                ++before;
        } else {
            rest << current[i];
        }
    }
    // `to` counts places before the move, so rows taken from above it lower it: moving row 0 of A,
    // B, C, D to 3 gives 2, hence B, C, A, D.
    const int at = std::clamp(to - before, 0, int(rest.size()));
    QStringList next = rest.mid(0, at) + moved + rest.mid(at);
    // Without this, saving one table would lose the order of the others.
    for (const QString &name : pieces(settings.libraryOrder()))
        if (!names.contains(name))
            next << name;
    settings.setLibraryOrder(next.join(u'|'));
}

QSet<QString> LibraryHomeStandIn::hidden(const Settings &settings) {
    const QStringList list = pieces(settings.libraryHidden());
    return QSet<QString>(list.begin(), list.end());
}

void LibraryHomeStandIn::toggle(const QString &name, Settings &settings) {
    QSet<QString> set = hidden(settings);
    if (!set.remove(name))
        set.insert(name);
    // Written in table order, so equal sets give equal text; names outside sections() drop out.
    QStringList out;
    for (const QString &section : sections())
        if (set.contains(section))
            out << section;
    settings.setLibraryHidden(out.join(u'|'));
}
