#pragma once
// The Library tab's start page as one sectioned list: recent plays, the newest songs, album
// anniversaries, the stations and the browse rows, in the listener's order without hidden sections;
// before a library is set up only the invitation to connect. A load asks for recent plays and new songs
// beside every album, applies all three once the albums answered (a failed reload keeps the shown
// albums), then re-matches the stem playlists and refreshes the downloads only when that changed
// something. Anniversaries are computed on a worker once per album list and day; the day is read again
// at local midnight. GUI thread.
#include "UI/Components/lists/KeyedLoad.h"
#include "UI/Components/rows/AlbumGridModel.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Library/Birthdays.h"
#include "UI/Library/LibraryDeps.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class LibraryFacts;
class PlayerPort;
class Settings;

class LibraryHomeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(AlbumGridModel *played READ played CONSTANT)
    Q_PROPERTY(TrackListModel *added READ added CONSTANT)
    Q_PROPERTY(AlbumGridModel *anniversaries READ anniversaries CONSTANT)
    Q_PROPERTY(int loads READ loads NOTIFY loadsChanged)
public:
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, IconRole, ActionRole, LastRole, TextRole, IndexRole };
    Q_ENUM(Role)
    enum AlbumsState { Loading, Ok, Failed };

    // One row of the page. Kinds: "invite", "title", "shelf", "songs", "date", "loading", "error",
    // "note", "grid", "station", "browse".
    struct Row {
        QString kind;
        QString title;
        QString icon;
        QString action; // a title's button
        bool last = false;
        QString text;   // a date, a note or an error
        int index = -1; // a station's or browse row's place in its table
        bool operator==(const Row &) const = default;
    };

    // The page returns to the front: from the background always a reload; from a focus change only
    // when the last load is 60 s old or more (a desktop window loses focus all the time).
    static bool reloadsOnActive(bool fromBackground, const std::optional<QDateTime> &lastLoad, const QDateTime &now);
    // The second lines of the anniversary cells: "<artist> · 10 years ago", "Turned 5 · Dec 12".
    static QString todayLine(const Birthday &b);
    static QString nearbyLine(const Birthday &b, const QDate &today, const QLocale &locale = QLocale());

    explicit LibraryHomeModel(QObject *parent = nullptr); // QML: the installed App's services
    explicit LibraryHomeModel(LibraryDeps deps, QObject *parent = nullptr);
    ~LibraryHomeModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool ready() const;
    AlbumGridModel *played() const { return played_; }
    TrackListModel *added() const { return added_; }
    AlbumGridModel *anniversaries() const { return grid_; }
    int loads() const { return loads_; }
    AlbumsState albumsState() const { return state_; }
    const QList<Row> &rows() const { return rows_; }
    const Birthdays &birthdays() const { return birthdays_; }
    // How many anniversary computations ran.
    int computations() const { return computations_; }

    // The page came on: the first load (later calls load only when the key changed).
    Q_INVOKABLE void start();
    // The error row's retry.
    Q_INVOKABLE void retry();
    // The scene became active, coming from the background or only from another window.
    Q_INVOKABLE void sceneActivated(bool fromBackground);
    // A tap on a new song: the 500 newest songs from it, else the shown ones.
    Q_INVOKABLE void playRecent(int row);
    // A station row's tap (its place in the station table).
    Q_INVOKABLE void playStation(int index);
    Q_INVOKABLE QVariant browseRoute(int index) const;
    Q_INVOKABLE QVariant albumRoute(AlbumGridModel *grid, int row) const;
    Q_INVOKABLE QVariant route(int kind) const;
    // The date may have moved on (a new day at local midnight): the heading and the anniversaries.
    Q_INVOKABLE void recheckDay();

signals:
    void readyChanged();
    void loadsChanged();
    void toast(const QString &text, const QString &icon);

private:
    struct Loaded {
        std::optional<QList<Album>> albums;
        QString error;
        QList<Album> played;
        QList<Track> added;
    };
    static QCoro::Task<Loaded> fetch(LibraryCalls calls);
    QString key() const;
    void recheck();
    void load();
    void land(Loaded loaded);
    QCoro::Task<> afterLoad();
    void compute();
    void rebuild();
    void armMidnight();
    void setRows(QList<Row> rows);

    LibraryCalls calls_;
    QPointer<Settings> settings_;
    std::function<QDateTime()> now_;
    AlbumGridModel *played_;
    TrackListModel *added_;
    AlbumGridModel *grid_;
    KeyedLoad load_;
    QList<Row> rows_;
    bool started_ = false;
    bool ready_ = false;
    QString lastKey_;
    int reload_ = 0;
    int loads_ = 0;
    std::optional<QDateTime> lastLoad_;
    AlbumsState state_ = Loading;
    QString error_;
    QList<Album> albums_;
    quint64 albumsGen_ = 0;
    // The list and day the anniversaries were last computed for, and the run under way.
    std::optional<std::pair<quint64, QDate>> computedFor_;
    std::optional<std::pair<quint64, QDate>> computing_;
    Birthdays birthdays_;
    bool birthdaysReady_ = false;
    QDate day_;
    int computations_ = 0;
    QTimer midnight_;
};
