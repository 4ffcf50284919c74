#pragma once
// The Search tab: the field's text, the wait after each change, and the answer of every server as one
// sectioned list (titles, "No Results", artists, albums two to a row, songs, playlists). A change of
// the search key supersedes the search under way: an answer or failure lands only while its key is
// still the current one. GUI thread.
#include "Plex/SearchResults.h"
#include "UI/Components/lists/KeyedLoad.h"
#include "UI/SearchRadioDownloads/SearchRadioDownloadsDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class AlbumGridModel;
class LibraryFacts;
class PlayerPort;
class TrackListModel;

class SearchModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/rows/AlbumGridModel.h")
    Q_MOC_INCLUDE("UI/Components/rows/TrackListModel.h")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY keyChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(TrackListModel *tracks READ tracks CONSTANT)
    Q_PROPERTY(AlbumGridModel *albums READ albums CONSTANT)
public:
    // Idle: nothing searched (or the text is too short).
    enum State { Idle, Loading, Ok, Failed };
    Q_ENUM(State)
    enum Kind { SectionKind, NoResultsKind, ArtistKind, AlbumPairKind, TrackKind, PlaylistKind };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        ItemRole,  // the row's place in its own list (the first album of a pair)
        TitleRole, // then the song roles in SongRoles' order
        SubtitleRole,
        ThumbRole,
        RatingKeyRole,
        CurrentRole,
        PlayingRole,
        StemTagRole,
        ProgressRole,
        DownloadedRole,
        AlbumsRole, // a pair's cells: title, subtitle, thumb, ratingKey, stemFlag, item
        CountRole,  // a playlist's songs
        SmartRole,
    };
    Q_ENUM(Role)

    static constexpr int waitMs = 280;

    explicit SearchModel(QObject *parent = nullptr); // QML: over the installed App
    explicit SearchModel(SearchRadioDownloadsDeps deps, QObject *parent = nullptr);
    ~SearchModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString query() const { return query_; }
    void setQuery(const QString &query);
    QString searchText() const { return text_; }
    QString key() const { return text_ + QLatin1Char('|') + QString::number(retry_); }
    State state() const { return state_; }
    QString error() const { return error_; }
    TrackListModel *tracks() const { return tracks_; }
    AlbumGridModel *albums() const { return albums_; }
    const SearchResults &results() const { return results_; }
    // The wait before a request; tests drive it.
    QTimer &wait() { return wait_; }

    // The screen came on: a long enough text searches again after the wait.
    Q_INVOKABLE void start();
    // The error row's retry: the same text again, after the wait.
    Q_INVOKABLE void retry();
    // A song row: every song found, from that one, unshuffled.
    Q_INVOKABLE void play(int row);
    // The page of an artist, album or playlist row; of the pair's `album`-th album (0 or 1).
    Q_INVOKABLE QVariant route(int row, int album = 0) const;

signals:
    void queryChanged();
    void keyChanged();
    void stateChanged();

private:
    struct Row {
        Kind kind;
        int item = 0; // place in its list; the section's title for SectionKind
        QString title;
    };
    void keyMoved();
    void request();
    void land(SearchResults results);
    void setState(State state, const QString &error = {});
    // Rows for the answer when `answered`, else none.
    void rebuild(bool answered);
    QVariant albumCells(int first) const;
    QVariant trackData(int item, int role) const;

    LibraryCalls calls_;
    TrackListModel *tracks_;
    AlbumGridModel *albums_;
    QTimer wait_;
    KeyedLoad load_;
    QString query_;
    QString text_;
    int retry_ = 0;
    State state_ = Idle;
    QString error_;
    SearchResults results_;
    QList<Row> rows_;
    int firstTrackRow_ = -1;
    int firstPairRow_ = -1;
};
