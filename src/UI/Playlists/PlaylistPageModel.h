#pragma once
// One server playlist's page: the playlist as handed in (its title and cover follow the page's own
// rename and cover change), its songs as the server lists them, playing them, removing one entry, and
// the editing mode: a working copy edited on the device, then saved as single-entry calls, each routed
// anew, stopping at the first failure; the page reloads after every save. GUI thread.
#include "Plex/Playlist.h"
#include "UI/Components/lists/ListLoad.h"
#include "UI/Components/overlays/SheetAction.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Playlists/PlaylistEdit.h"
#include "UI/Playlists/PlaylistEditList.h"
#include "UI/Playlists/PlaylistsDeps.h"

#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Ui;

class PlaylistPageModel : public TrackListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(QVariant route READ route WRITE setRoute NOTIFY shownChanged)
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(PlaylistEditList *edit READ edit CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString thumb READ thumb NOTIFY shownChanged)
    Q_PROPERTY(bool smart READ smart NOTIFY shownChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY countChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY editingChanged)
    Q_PROPERTY(bool showBarTitle READ showBarTitle NOTIFY editingChanged)
public:
    // "12 songs · 48 minutes"; empty for no songs.
    static QString summaryOf(const QList<Track> &tracks);

    explicit PlaylistPageModel(QObject *parent = nullptr);
    explicit PlaylistPageModel(PlaylistsDeps deps, QObject *parent = nullptr);

    QVariant route() const;
    void setRoute(const QVariant &route);
    void setPlaylist(const Playlist &playlist);
    Ui *ui() const;
    void setUi(Ui *ui);
    ListLoad *load() const { return load_; }
    PlaylistEditList *edit() const { return edit_; }
    QString title() const { return title_; }
    QString thumb() const { return thumb_.value_or(QString()); }
    bool smart() const { return playlist_.smart; }
    QString summary() const { return summaryOf(tracks()); }
    bool ready() const { return load_->state() == ListLoad::Ok && count() > 0; }
    bool editing() const { return editing_; }
    bool saving() const { return saving_; }
    // The bar's own title: only while editing in one pane.
    bool showBarTitle() const;

    // The playlist as the page shows it: its title, cover and the loaded song count.
    Playlist shown() const;
    // The row menu's extra entry: "Remove from Playlist", none for a smart playlist.
    QList<SheetAction> removeAction(int row);
    // The page menu's extra entry: "Edit Songs" when the songs can be edited.
    QList<SheetAction> editAction();
    // The menu changed the title or cover.
    void changed(const Playlist &playlist);

    Q_INVOKABLE void start() { load_->start(); }
    Q_INVOKABLE void play() { playFrom(0, false); }
    Q_INVOKABLE void shuffle() { playFrom(0, true); }
    Q_INVOKABLE void playRow(int row) { playFrom(row, false); }
    Q_INVOKABLE void beginEdit();
    // "Done": sends the edit, then leaves editing and reloads.
    Q_INVOKABLE void commit();

signals:
    void shownChanged();
    void uiChanged();
    void readyChanged();
    void editingChanged();

private:
    void request();
    void playFrom(int start, bool shuffle);
    void refreshReady();
    void finishSave(const QString &failure);
    static QCoro::Task<> removeTask(QPointer<PlaylistPageModel> self, LibraryCalls calls, QString key, Track track);
    static QCoro::Task<> saveTask(QPointer<PlaylistPageModel> self, PlaylistRoute route, QList<PlaylistEditCall> calls);

    LibraryCalls calls_;
    QPointer<Ui> ui_;
    ListLoad *load_;
    PlaylistEditList *edit_;
    Playlist playlist_;
    QList<Track> base_; // the loaded list when editing began
    QString title_;
    std::optional<QString> thumb_;
    bool editing_ = false;
    bool saving_ = false;
    bool ready_ = false;
};
