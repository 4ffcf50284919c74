/*
 * Holds the fixed tables of the start page and applies the stored order and hidden names to them.
 * Both settings are lists joined with "|", and the titles themselves are the stored keys, so a
 * renamed title loses its saved place. Changes read the stored value, edit it and write it back
 * whole.
 */
#include "UI/Library/LibraryHome.h"
#include "Core/Settings.h"
#include "UI/Components/lists/MoveOffsets.h"

namespace {
QStringList pieces(const QString &text) { return text.split(QLatin1Char('|'), Qt::SkipEmptyParts); }
} // namespace

// The default order. LibraryHomeModel::rebuild() picks the content of a section by its position
// here, so moving a name means changing that code too.
const QStringList &LibraryHome::sections() {
    static const QStringList names = {QStringLiteral("Recent Plays"), QStringLiteral("Recently Added"),
                                      QStringLiteral("On This Day"), QStringLiteral("Stations"),
                                      QStringLiteral("Browse")};
    return names;
}

// A row's position is what playStation() receives: 0 starts the song radio, the other the album
// radio.
const QList<LibraryHome::Row> &LibraryHome::stationRows() {
    static const QList<Row> rows = {
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("Library Radio")},
        {QStringLiteral("square.stack"), QStringLiteral("Random Album Radio")},
    };
    return rows;
}

const QList<LibraryHome::Row> &LibraryHome::browseRows() {
    static const QList<Row> rows = {
        {QStringLiteral("music.note.list"), QStringLiteral("Playlists"), Route::Playlists},
        {QStringLiteral("music.mic"), QStringLiteral("Artists"), Route::Artists},
        {QStringLiteral("square.stack"), QStringLiteral("Albums"), Route::Albums},
        {QStringLiteral("music.note"), QStringLiteral("Songs"), Route::Songs},
        {QStringLiteral("guitars.fill"), QStringLiteral("Genres"), Route::Genres},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("Downloads"), Route::Downloads},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("Web Radio"), Route::WebRadio},
    };
    return rows;
}

QStringList LibraryHome::titles(const QList<Row> &rows) {
    QStringList out;
    for (const Row &r : rows)
        out << r.title;
    return out;
}

QStringList LibraryHome::savedOrder(const Settings &settings) { return pieces(settings.libraryOrder()); }

void LibraryHome::reorder(const QStringList &names, const QList<int> &offsets, int to, Settings &settings) {
    // Starts from the order on screen, since the offsets refer to it; names never stored before
    // get a place too.
    QStringList list = ordered(names, settings);
    moveOffsets(list, offsets, to);
    // The other lists' saved names first, then this list. Each list reads only its own names' places, so
    // a value stored the other way round (this list first) reads the same.
    const QSet<QString> mine(list.begin(), list.end());
    QStringList stored;
    for (const QString &n : savedOrder(settings))
        if (!mine.contains(n))
            stored << n;
    // With "Artists|Stations|Albums" stored and the browse rows moved to Albums, Artists and so
    // on, this writes "Stations|Albums|Artists|…".
    stored << list;
    settings.setLibraryOrder(stored.join(QLatin1Char('|')));
}

QSet<QString> LibraryHome::hidden(const Settings &settings) {
    const QStringList p = pieces(settings.libraryHidden());
    return QSet<QString>(p.begin(), p.end());
}

void LibraryHome::toggle(const QString &name, Settings &settings) {
    QSet<QString> set = hidden(settings);
    // remove() returns false when the name was not hidden, and then it gets hidden.
    if (!set.remove(name))
        set.insert(name);
    QStringList out;
    // Going through the table drops stored names that are not sections.
    for (const QString &s : sections())
        if (set.contains(s))
            out << s;
    settings.setLibraryHidden(out.join(QLatin1Char('|')));
}

QStringList LibraryHome::shownSections(const Settings &settings) {
    const QSet<QString> off = hidden(settings);
    QStringList out;
    // A section missing from the stored order comes after the stored ones; with nothing stored the
    // table order holds.
    for (const QString &s : ordered(sections(), settings))
        if (!off.contains(s))
            out << s;
    return out;
}
