#pragma once
// The albums grid: every album in the chosen order, narrowed by the stems filter, in as many columns
// as the pinch last stored ("albumColumns", 2 to 5; another stored number is drawn as it is until the
// next pinch). With a genre it is a genre's page instead: the albums in title order whose genre is
// exactly that text, always two columns, no sort. GUI thread.
#include "UI/Components/lists/ListLoad.h"
#include "UI/Components/lists/SortState.h"
#include "UI/Components/lists/StemsFilter.h"
#include "UI/Components/rows/AlbumGridModel.h"
#include "UI/Library/LibraryDeps.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Settings;

class AlbumsModel : public AlbumGridModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(SortState *sort READ sort CONSTANT)
    Q_PROPERTY(StemsFilter *filter READ filter CONSTANT)
public:
    static constexpr int fewest = 2, most = 5;
    // The count after a pinch that ended at magnification `m`: in (below 0.85) one more, out (above
    // 1.15) one fewer, within 2..5; anything else keeps it.
    static int columnsAfterPinch(int columns, double m);
    // What "albumColumns" holds, read as a count: 2 when absent or not a whole number of at least 1.
    static int storedColumns(const Settings *settings);

    explicit AlbumsModel(QObject *parent = nullptr); // QML: over the installed App
    explicit AlbumsModel(LibraryDeps deps, QObject *parent = nullptr);

    ListLoad *load() const { return load_; }
    SortState *sort() const { return sort_; }
    StemsFilter *filter() const { return filter_; }

    Q_INVOKABLE void start() { load_->start(); }
    // True when the pinch changed the stored count (the screen then gives a haptic).
    Q_INVOKABLE bool pinchEnded(double m);
    Q_INVOKABLE QVariant route(int row) const;

protected:
    // The genre page's albums; empty: every album.
    void setGenre(const QString &genre);
    QString genre() const { return genre_; }

private:
    void request();
    void refilter();

    LibraryCalls calls_;
    QPointer<Settings> settings_;
    SortState *sort_;
    StemsFilter *filter_;
    ListLoad *load_;
    QList<Album> loaded_;
    QString genre_; // NFC
};
