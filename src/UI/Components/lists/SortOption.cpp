/*
 * Holds the sort choices of the library lists and turns one choice and its flip into a sort
 * parameter. The tables are built on the first call of table() and stay unchanged after that, so
 * callers get a reference they may keep. Titles and direction labels are for display; param()
 * works from key and desc alone.
 */
#include "UI/Components/lists/SortOption.h"

#include <QHash>
#include <QStringList>

QString SortOption::param(bool reversed) const {
    if (isRandom())
        return key;
    // Equal flags mean ascending: a naturally ascending option left alone, or a naturally
    // descending one flipped. Ascending is sent without a mark, so "addedAt", which is naturally
    // descending, becomes "addedAt:desc" unflipped and "addedAt" flipped.
    if (reversed == desc)
        return key;
    QStringList fields = key.split(u',', Qt::SkipEmptyParts);
    // A key that is empty or only commas has no first field to mark.
    if (fields.isEmpty())
        return key;
    // Only the primary field turns round: "artist.titleSort,year" becomes
    // "artist.titleSort:desc,year", and the later fields keep their direction.
    fields.first() += QLatin1String(":desc");
    return fields.join(u',');
}

namespace {
// The labels go in as ascending, then descending, whatever the natural direction is.
SortOption opt(const char *title, const char *key, bool desc, const char *up, const char *down) {
    return {QString::fromUtf8(title), QString::fromUtf8(key), desc, QString::fromUtf8(up), QString::fromUtf8(down)};
}
const char *const kAz = "A to Z", *const kZa = "Z to A", *const kOld = "Oldest First", *const kNew = "Newest First",
                  *const kFew = "Fewest First", *const kMost = "Most First", *const kLow = "Lowest First",
                  *const kHigh = "Highest First", *const kShort = "Shortest First", *const kLong = "Longest First",
                  *const kShuf = "Shuffled";

// The order of the rows matters beyond display: SortState stores a choice as its position here and
// falls back to row 0. Inserting or moving a row changes what an already stored number selects.
QHash<QString, QList<SortOption>> makeTables() {
    QHash<QString, QList<SortOption>> t;
    // Title is the only field for the first row, while Artist and Album carry further fields that
    // settle ties down to the track's place on its album.
    t.insert(
        QStringLiteral("songs"),
        {opt("Title", "titleSort", false, kAz, kZa),
         opt("Artist", "artist.titleSort,album.titleSort,album.index,album.id,track.absoluteIndex", false, kAz, kZa),
         opt("Album", "album.titleSort,album.index,album.id,track.absoluteIndex", false, kAz, kZa),
         opt("Date Added", "addedAt", true, kOld, kNew), opt("Last Played", "lastViewedAt", true, kOld, kNew),
         opt("Plays", "viewCount", true, kFew, kMost), opt("Rating", "userRating", true, kLow, kHigh),
         opt("Duration", "duration", true, kShort, kLong), opt("Random", "random", false, kShuf, kShuf)});
    t.insert(QStringLiteral("albums"),
             {opt("Title", "titleSort", false, kAz, kZa), opt("Artist", "artist.titleSort,year", false, kAz, kZa),
              opt("Year", "year", true, kOld, kNew), opt("Release Date", "originallyAvailableAt", true, kOld, kNew),
              opt("Date Added", "addedAt", true, kOld, kNew), opt("Last Played", "lastViewedAt", true, kOld, kNew),
              opt("Plays", "viewCount", true, kFew, kMost), opt("Rating", "userRating", true, kLow, kHigh),
              opt("Random", "random", false, kShuf, kShuf)});
    t.insert(QStringLiteral("artists"),
             {opt("Name", "titleSort", false, kAz, kZa), opt("Date Added", "addedAt", true, kOld, kNew),
              opt("Last Played", "lastViewedAt", true, kOld, kNew), opt("Plays", "viewCount", true, kFew, kMost),
              opt("Rating", "userRating", true, kLow, kHigh), opt("Random", "random", false, kShuf, kShuf)});
    t.insert(QStringLiteral("playlists"),
             {opt("Title", "titleSort", false, kAz, kZa), opt("Date Added", "addedAt", true, kOld, kNew),
              opt("Last Updated", "updatedAt", true, kOld, kNew), opt("Last Played", "lastViewedAt", true, kOld, kNew),
              opt("Plays", "viewCount", true, kFew, kMost), opt("Duration", "duration", true, kShort, kLong),
              opt("Random", "random", false, kShuf, kShuf)});
    // The field names differ from those of "playlists" ("title", "created" and "updated" for
    // "titleSort", "addedAt" and "updatedAt"), so rows cannot be copied between the two.
    t.insert(QStringLiteral("stemPlaylists"),
             {opt("Title", "title", false, kAz, kZa), opt("Date Added", "created", true, kOld, kNew),
              opt("Last Updated", "updated", true, kOld, kNew), opt("Songs", "count", true, kFew, kMost),
              opt("Duration", "duration", true, kShort, kLong), opt("Random", "random", false, kShuf, kShuf)});
    return t;
}
} // namespace

const QList<SortOption> &SortOption::table(const QString &list) {
    // A function-local static is built once even when several threads call at the same time, and
    // later calls only read it.
    static const QHash<QString, QList<SortOption>> tables = makeTables();
    static const QList<SortOption> none;
    const auto it = tables.constFind(list);
    // An unknown name gets the shared empty list, so the returned reference is valid in either
    // case.
    return it == tables.cend() ? none : *it;
}

const QStringList &SortOption::lists() {
    // Kept apart from the hash, which has no fixed order. The names must match the keys in
    // makeTables(), or table() answers with an empty list.
    static const QStringList names = {QStringLiteral("songs"), QStringLiteral("albums"), QStringLiteral("artists"),
                                      QStringLiteral("playlists"), QStringLiteral("stemPlaylists")};
    return names;
}
