#pragma once
// The start page's sections and rows in the listener's order, and which sections are hidden: one
// stored order ("libraryOrder") holds the names of the sections, the station rows and the browse rows
// (no name is in two lists); "libraryHidden" holds hidden section names. Every call reads the settings
// afresh; nothing is kept. GUI thread.
#include "UI/Components/navigation/Route.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

class Settings;

class LibraryHome {
public:
    struct Row {
        QString icon; // symbol name
        QString title;
        Route::Kind route = Route::Playlists; // browse rows only
    };

    static const QStringList &sections();
    static const QList<Row> &stationRows();
    static const QList<Row> &browseRows();
    static QStringList titles(const QList<Row> &rows);

    // The stored order's names: split at "|", empty pieces dropped, repeats kept.
    static QStringList savedOrder(const Settings &settings);

    // The same items, those named in the stored order first (by their first mention), the rest after
    // them; equal ranks keep the given order.
    template <typename T, typename Name>
    static QList<T> ordered(const QList<T> &items, const Settings &settings, Name name) {
        const QStringList saved = savedOrder(settings);
        QList<std::pair<qsizetype, qsizetype>> rank; // (rank, position)
        rank.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const qsizetype at = saved.indexOf(name(items.at(i)));
            rank.append({at < 0 ? saved.size() : at, i});
        }
        std::sort(rank.begin(), rank.end());
        QList<T> out;
        out.reserve(items.size());
        for (const auto &r : std::as_const(rank))
            out.append(items.at(r.second));
        return out;
    }
    static QStringList ordered(const QStringList &names, const Settings &settings) {
        return ordered(names, settings, [](const QString &n) { return n; });
    }

    // Moves rows of one list (offsets and destination as the list is shown) and stores that whole list
    // in front of the other names already stored.
    static void reorder(const QStringList &names, const QList<int> &offsets, int to, Settings &settings);
    // Every non-empty piece of "libraryHidden", section name or not.
    static QSet<QString> hidden(const Settings &settings);
    // Hides a shown section or shows a hidden one; only section names are written, in table order.
    static void toggle(const QString &name, Settings &settings);
    // The sections the start page shows, in order.
    static QStringList shownSections(const Settings &settings);
};
