#pragma once
// The artists list: every artist in the chosen order, narrowed by the stems filter while drawing, with
// the A-Z index while the order is the default one and more than 30 rows show (once their letters'
// first rows are known). The index's first rows
// are worked out on the pool once per list or filter change. GUI thread.
#include "Plex/Artist.h"
#include "UI/Components/lists/ListLoad.h"
#include "UI/Components/lists/SortState.h"
#include "UI/Components/lists/StemsFilter.h"
#include "UI/Library/LetterIndex.h"
#include "UI/Library/LibraryDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class LibraryFacts;
class Settings;

class ArtistsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(SortState *sort READ sort CONSTANT)
    Q_PROPERTY(StemsFilter *filter READ filter CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool showIndex READ showIndex NOTIFY showIndexChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, ThumbRole, RatingKeyRole, SortTitleRole };
    Q_ENUM(Role)
    static constexpr int indexFrom = 31; // rows needed for the A-Z bar

    explicit ArtistsModel(QObject *parent = nullptr); // QML: over the installed App
    explicit ArtistsModel(LibraryDeps deps, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ListLoad *load() const { return load_; }
    SortState *sort() const { return sort_; }
    StemsFilter *filter() const { return filter_; }
    int count() const { return int(rows_.size()); }
    const Artist &artist(int row) const { return rows_.at(row); }
    bool showIndex() const;
    // The letter bar: which of its 27 letters is under `y` of a column `height` tall (-1 none), and the
    // row that letter jumps to (-1 none).
    Q_INVOKABLE static int slotAt(double y, double height) { return LetterIndex::slotAt(y, height); }
    Q_INVOKABLE static QString letterAt(int slot) { return QString(LetterIndex::letterAt(slot)); }
    Q_INVOKABLE int jumpRow(int slot) const { return indexed() ? LetterIndex::jumpRow(firsts_, slot) : -1; }
    // Whether the first rows of the letters are known for the rows shown.
    bool indexed() const { return indexedGen_ == rowsGen_; }

    Q_INVOKABLE void start() { load_->start(); }
    // The key of the artist page a tap opens: the row's record.
    Q_INVOKABLE QVariant route(int row) const;

signals:
    void countChanged();
    void showIndexChanged();
    void indexChanged();

private:
    void request();
    void refilter();
    void reindex();
    void updateShowIndex();

    LibraryCalls calls_;
    SortState *sort_;
    StemsFilter *filter_;
    ListLoad *load_;
    QList<Artist> loaded_;
    QList<Artist> rows_;
    LetterIndex::Firsts firsts_{};
    quint64 rowsGen_ = 0, indexedGen_ = 0;
    bool showIndex_ = false;
};
