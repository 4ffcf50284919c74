#pragma once
// One sort choice of a library list and the five fixed tables of them; param() turns a choice and its
// flip into the server's sort parameter. Any thread.
#include <QList>
#include <QString>

struct SortOption {
    QString title;
    QString key;       // fields joined with ","; the first is the primary one; "random" is a random order
    bool desc = false; // the natural direction is descending
    QString up;        // the ascending direction's label
    QString down;      // the descending direction's label

    // "random" stays; the natural direction flipped by `reversed` decides whether the first field gets
    // ":desc".
    QString param(bool reversed) const;
    bool isRandom() const { return key == QLatin1String("random"); }
    // Effective direction.
    bool descending(bool reversed) const { return desc != reversed; }

    // The table of a list by its stored name ("songs", "albums", "artists", "playlists",
    // "stemPlaylists"); empty for any other name.
    static const QList<SortOption> &table(const QString &list);
    static const QStringList &lists();

    bool operator==(const SortOption &) const = default;
};
