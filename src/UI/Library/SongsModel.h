#pragma once
// The songs list (and its recently added form): pages of 200 in the chosen order, fetched as rows
// near the end are shown, narrowed by the stems filter, started over when the sort, the filter or the
// libraries change; a row tap plays a window of at most 1000 songs around it. Pages of a superseded
// list are dropped. GUI thread.
#include "Plex/ListingPager.h"
#include "UI/Components/lists/KeyedLoad.h"
#include "UI/Components/lists/SortState.h"
#include "UI/Components/lists/StemsFilter.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Library/LibraryDeps.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Settings;

class SongsModel : public TrackListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool recent READ recent WRITE setRecent NOTIFY recentChanged)
    Q_PROPERTY(SortState *sort READ sort CONSTANT)
    Q_PROPERTY(StemsFilter *filter READ filter CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY stateChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY stateChanged)
public:
    static constexpr int pageSize = 200;
    static constexpr int randomCount = 1000;
    static constexpr int nearEnd = 40;           // a row this close to the end asks for the next page
    static constexpr int thinPage = 39;          // a page filtered down to this many rows pulls the next at once
    static constexpr int before = 200;           // a tap queues up to this many rows before the tapped one
    static constexpr int after = 800;            // ... and up to this many from it on
    static constexpr int playCap = 1000;         // Play queues the first this many
    static constexpr int maxReserve = 1'000'000; // rows made room for up front, at most

    // The rows a tap at `row` of `count` queues: [first, end), playing from `start` within them.
    struct Window {
        int first = 0;
        int end = 0;
        int start = 0;
        bool operator==(const Window &) const = default;
    };
    static Window windowAround(int row, int count);
    // "1 song", "12 songs"; empty when hidden.
    static QString countText(qint64 total, bool filterOn, bool random);

    // QML: over the installed App.
    explicit SongsModel(QObject *parent = nullptr);
    explicit SongsModel(LibraryDeps deps, QObject *parent = nullptr);
    ~SongsModel() override;

    bool canFetchMore(const QModelIndex &) const override { return false; } // rowShown() pages
    bool recent() const { return recent_; }
    void setRecent(bool on);
    SortState *sort() const { return sort_; }
    StemsFilter *filter() const { return filter_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool failed() const { return !error_.isNull(); }
    qint64 total() const { return total_; }
    qint64 offset() const { return offset_; }
    QString countLine() const;
    // What the next request asks for: "addedAt:desc" in the recent form, else the sort's parameter.
    QString param() const;

    // The screen came on: the first page unless rows are held.
    Q_INVOKABLE void start();
    // A delegate was made for `row`.
    Q_INVOKABLE void rowShown(int row);
    // The error row's retry: the same page again.
    Q_INVOKABLE void retry() { loadMore(); }
    Q_INVOKABLE void play();
    Q_INVOKABLE void playRow(int row);
    Q_INVOKABLE void shuffleAll();
    // Tests lower the bound of the pages walked (MediaSource::maxListedItems) before the first page.
    void setMaxListed(qint64 count) {
        maxListed_ = count;
        pager_ = ListingPager(count, QString());
    }

signals:
    void recentChanged();
    void stateChanged();
    // A text for the listener's toast, with its symbol.
    void toast(const QString &text, const QString &icon);

private:
    QString reloadKey() const;
    void keyMaybeChanged();
    void loadMore();
    void landed(TracksPage page);
    void setLoading(bool on);

    LibraryCalls calls_;
    QPointer<Settings> settings_;
    SortState *sort_;
    StemsFilter *filter_;
    KeyedLoad load_;
    QString key_;
    bool recent_ = false;
    bool loading_ = false;
    QString error_; // null: none
    qint64 total_ = -1;
    qint64 offset_ = 0;
    qint64 maxListed_ = MediaSource::maxListedItems;
    // Ends the list on the total, on a page that brings nothing new or at the bound, whatever the total.
    ListingPager pager_{maxListed_, QString()};
};
