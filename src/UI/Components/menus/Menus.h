#pragma once
// The screens' way to the action menus: a menu model for a list row, an album cell, an artist, a server
// playlist, a stem playlist or one of its entries, built again each time it opens; and the same entries
// as an action sheet. Over the installed App's services and the navigation state given. A feature's own
// lists add their menus in a subclass beside them (LibraryMenus, PlaylistMenus). GUI thread.
#include "UI/Components/overlays/SheetActionModel.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class AlbumGridModel;
class MediaMenu;
class TrackListModel;
class Ui;

class Menus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/rows/AlbumGridModel.h")
    Q_MOC_INCLUDE("UI/Components/rows/TrackListModel.h")
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
public:
    explicit Menus(QObject *parent = nullptr);

    Ui *ui() const { return ui_; }
    void setUi(Ui *ui);

    // Each answers a new model owned by the caller (QML: the engine), or null when the row is unknown.
    Q_INVOKABLE SheetActionModel *track(TrackListModel *list, int row, bool allowGoTo = true);
    Q_INVOKABLE SheetActionModel *album(AlbumGridModel *grid, int row, bool allowGoTo = true);
    // The album an album page's route carries.
    Q_INVOKABLE SheetActionModel *albumOf(const QVariant &route, bool allowGoTo = true);
    Q_INVOKABLE SheetActionModel *artist(const QString &ratingKey, const QString &title, const QString &thumb = {});
    Q_INVOKABLE SheetActionModel *playlist(const QString &ratingKey, const QString &title, const QString &thumb,
                                           int trackCount, bool smart);
    Q_INVOKABLE SheetActionModel *stemPlaylist(const QString &id, bool onPage = false);
    Q_INVOKABLE SheetActionModel *stemItem(const QString &listId, const QString &uid);
    // The playing song's actions, read as the menu opens: none while nothing plays. Owned by this.
    Q_INVOKABLE SheetActionModel *current();
    // The model's entries as an action sheet titled `title`.
    Q_INVOKABLE void showSheet(SheetActionModel *menu, const QString &title);
    // The playing song's actions as a sheet with no title; a sheet with no entries when nothing plays.
    Q_INVOKABLE void showCurrent();

signals:
    void uiChanged();

protected:
    SheetActionModel *made(std::function<QList<SheetAction>(const MediaMenu &)> build);

    QPointer<Ui> ui_;
};
