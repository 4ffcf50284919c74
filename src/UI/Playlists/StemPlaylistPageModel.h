#pragma once
// One stem playlist's page, read from the store on every change: the entries with their mixes named,
// playing them with their mixes, and the editing mode: a working copy that "Done" writes back in one
// step and leaving the page drops. While editing the header still counts the stored entries.
// GUI thread.
#include "Playback/StemPlaylist.h"
#include "UI/Components/overlays/SheetAction.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Playlists/PlaylistEditList.h"
#include "UI/Playlists/PlaylistsDeps.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Settings;
class StemPlaylists;
class Ui;

class StemPlaylistPageModel : public TrackListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(QVariant route READ route WRITE setRoute NOTIFY shownChanged)
    Q_PROPERTY(QString listId READ listId WRITE setListId NOTIFY shownChanged)
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(PlaylistEditList *edit READ edit CONSTANT)
    Q_PROPERTY(bool gone READ gone NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString thumb READ thumb NOTIFY shownChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY shownChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY shownChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool showBarTitle READ showBarTitle NOTIFY editingChanged)
public:
    explicit StemPlaylistPageModel(QObject *parent = nullptr);
    explicit StemPlaylistPageModel(PlaylistsDeps deps, QObject *parent = nullptr);

    QVariant route() const;
    void setRoute(const QVariant &route);
    QString listId() const { return id_; }
    void setListId(const QString &id);
    Ui *ui() const;
    void setUi(Ui *ui);
    PlaylistEditList *edit() const { return edit_; }
    const std::optional<StemPlaylist> &list() const { return list_; }
    bool gone() const { return !list_; }
    QString title() const { return list_ ? list_->title : QString(); }
    QString thumb() const;
    // "2 songs · 7 minutes"; "Stem Playlist" without entries.
    QString summary() const;
    bool ready() const { return list_ && !list_->items.isEmpty(); }
    bool editing() const { return editing_; }
    bool showBarTitle() const;

    // The page menu's extra entry: "Edit Songs" when there are entries.
    QList<SheetAction> editAction();
    // An entry's uid by row.
    Q_INVOKABLE QString uidAt(int row) const;

    Q_INVOKABLE void play() { playFrom(0, false); }
    Q_INVOKABLE void shuffle() { playFrom(0, true); }
    Q_INVOKABLE void playRow(int row) { playFrom(row, false); }
    Q_INVOKABLE void beginEdit();
    // "Done": the store takes the working copy.
    Q_INVOKABLE void commit();

signals:
    void shownChanged();
    void uiChanged();
    void editingChanged();

private:
    void reread();
    void playFrom(int start, bool shuffle);
    QString mixLabel(const Mix &mix) const;
    // The row's second line: the artist, a dot and the mix's name.
    QString lineOf(const StemPlaylistItem &item) const;
    void relabel();

    LibraryCalls calls_;
    QPointer<StemPlaylists> store_;
    QPointer<Settings> settings_;
    QPointer<Ui> ui_;
    PlaylistEditList *edit_;
    QString id_;
    std::optional<StemPlaylist> list_;
    QList<StemPlaylistItem> base_; // the entries when editing began
    bool editing_ = false;
};
