#pragma once
// Stand-in for the start page's order and hiding operations until they are merged: the same names,
// stored texts and rules ("libraryOrder", "libraryHidden"). Only LibraryLayoutModel uses it. GUI thread.
#include <QList>
#include <QSet>
#include <QStringList>

class Settings;

struct LibraryHomeStandIn {
    static const QStringList &sections();
    static const QStringList &stations();
    static const QStringList &browseRows();

    // `names` in the saved order; names the order lacks follow in their default order.
    static QStringList ordered(const QStringList &names, const Settings &settings);
    // Moves the rows at `from` (positions as ordered() shows them) to the insertion point `to`, then
    // stores this list first and the other saved names after it.
    static void reorder(const QStringList &names, const QList<int> &from, int to, Settings &settings);
    static QSet<QString> hidden(const Settings &settings);
    // Flips a section between hidden and shown; stores the hidden sections in their default order.
    static void toggle(const QString &name, Settings &settings);
};
