#pragma once
// The playlists screen: the kind on show (kept in "playlistKind"; another stored text shows Plex), the
// server playlists in the chosen order as this list, loaded whenever the libraries, the sort, a retry,
// a creation or a playlist edit elsewhere changes the key (switching the kind loads nothing; "Random"
// shuffles a title-sorted list here), the stem playlists as `stems`, and the "+" sheets of both kinds.
// GUI thread.
#include "Plex/Playlist.h"
#include "UI/Components/lists/ListLoad.h"
#include "UI/Components/lists/SortState.h"
#include "UI/Components/lists/StemsFilter.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Components/overlays/SheetAction.h"
#include "UI/Playlists/PlaylistsDeps.h"
#include "UI/Playlists/StemPlaylistListModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class PlayerPort;
class Settings;
class StemPlaylists;
class Ui;

class PlaylistsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(SortState *sort READ sort CONSTANT)
    Q_PROPERTY(SortState *stemSort READ stemSort CONSTANT)
    Q_PROPERTY(StemsFilter *filter READ filter CONSTANT)
    Q_PROPERTY(StemPlaylistListModel *stems READ stems CONSTANT)
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Kind { Plex, Stem };
    Q_ENUM(Kind)
    enum Role { TitleRole = Qt::UserRole + 1, CountTextRole, ThumbRole, SmartRole, RatingKeyRole, TrackCountRole };
    Q_ENUM(Role)
    static inline const QString kindKey = QStringLiteral("playlistKind");
    // Draws the shuffle of "Random"; the system generator when empty.
    using Shuffle = std::function<void(QList<Playlist> &)>;

    // QML: over the installed App's services.
    explicit PlaylistsModel(QObject *parent = nullptr);
    explicit PlaylistsModel(PlaylistsDeps deps, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int kind() const { return kind_; }
    void setKind(int kind);
    ListLoad *load() const { return load_; }
    SortState *sort() const { return sort_; }
    SortState *stemSort() const { return stemSort_; }
    // The sort menu's stems switches: library settings only, neither list is narrowed by them.
    StemsFilter *filter() const { return filter_; }
    StemPlaylistListModel *stems() const { return stems_; }
    Ui *ui() const;
    void setUi(Ui *ui);
    int count() const { return int(rows_.size()); }
    const QList<Playlist> &playlists() const { return rows_; }
    void setShuffle(Shuffle shuffle) { shuffle_ = std::move(shuffle); }

    // The screen came on (also on every return to it).
    Q_INVOKABLE void start() { load_->start(); }
    Q_INVOKABLE QVariant route(int row) const;
    // Opens the page of the stem list's row.
    Q_INVOKABLE void openStem(int row);
    // The "+" button: the sheet of the kind on show.
    Q_INVOKABLE void add();
    // The entries of the two "+" sheets, read from the player now.
    QList<SheetAction> newEntries();
    QList<SheetAction> newStemEntries();
    // "Copy from Plex Playlist…": the server playlists as a sheet, or a toast.
    void copyFromPlex();

signals:
    void kindChanged();
    void uiChanged();
    void countChanged();

private:
    void request();
    void install(QList<Playlist> lists);
    void created();
    void openStemId(const QString &id);
    MediaMenu menu() const;
    static QCoro::Task<> copyTask(QPointer<PlaylistsModel> self, LibraryCalls calls, MediaMenu menu);

    LibraryCalls calls_;
    QPointer<Settings> settings_;
    QPointer<PlayerPort> player_;
    PlaylistsDeps::MenuMaker menu_;
    Shuffle shuffle_;
    QPointer<Ui> ui_;
    SortState *sort_;
    SortState *stemSort_;
    StemPlaylistListModel *stems_;
    StemsFilter *filter_;
    ListLoad *load_;
    QList<Playlist> rows_;
    QString stemToken_;
    int kind_ = Plex;
};
