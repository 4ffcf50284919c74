/*
 * Turns a row, a route, an id or the playing track into a menu model for QML, with the entries
 * themselves coming from MediaMenu. The factory methods check their input, then hand made() a
 * function that captures either a copy of the item or just its id. That function runs later, when
 * the model builds, against a MediaMenu made for the navigation state of that moment. Bad input
 * mostly gives a null model, while something that has gone by build time gives an empty list. The
 * show methods put the same entries in an action sheet and need setUi() to have been called first.
 */
#include "UI/Components/menus/Menus.h"
#include "Core/Assign.h"
#include "Playback/StemPlaylists.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/rows/AlbumGridModel.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Components/services/App.h"
#include "UI/Components/services/PlayerPort.h"

#include <memory>

Menus::Menus(QObject *parent) : QObject(parent) {}

void Menus::setUi(Ui *ui) { assign(this, ui_, ui, &Menus::uiChanged); }

SheetActionModel *Menus::made(std::function<QList<SheetAction>(const MediaMenu &)> build) {
    auto *model = new SheetActionModel(); // no parent: the caller's (QML's) to keep
    // The navigation state as the menu opens, not as it was made: a page builds its bar's menu before
    // it is in a window, when it has none yet. A menu that outlives these menus keeps the last it saw.
    QPointer<Menus> self = this;
    // On the heap because the builder is a const lambda: it could not reassign a pointer captured
    // by value, and copies of the builder share this one.
    auto seen = std::make_shared<QPointer<Ui>>(ui_);
    model->setBuilder([self, seen, build = std::move(build)] {
        if (self && self->ui_)
            *seen = self->ui_;
        return build(MediaMenu::forApp(*seen));
    });
    return model;
}

SheetActionModel *Menus::track(TrackListModel *list, int row, bool allowGoTo) {
    if (!list || row < 0 || row >= list->count())
        return nullptr;
    // Copied now, so the menu stays on this song even if the row later holds another or the list
    // is gone.
    const Track t = list->track(row);
    return made([t, allowGoTo](const MediaMenu &m) { return m.track(t, {}, allowGoTo); });
}

SheetActionModel *Menus::album(AlbumGridModel *grid, int row, bool allowGoTo) {
    if (!grid || row < 0 || row >= grid->count())
        return nullptr;
    const Album a = grid->album(row);
    return made([a, allowGoTo](const MediaMenu &m) { return m.album(a, {}, allowGoTo); });
}

SheetActionModel *Menus::albumOf(const QVariant &route, bool allowGoTo) {
    if (!route.canConvert<Route>() || !route.value<Route>().album())
        return nullptr;
    const Album a = *route.value<Route>().album();
    return made([a, allowGoTo](const MediaMenu &m) { return m.album(a, {}, allowGoTo); });
}

SheetActionModel *Menus::artist(const QString &ratingKey, const QString &title, const QString &thumb) {
    if (ratingKey.isEmpty())
        return nullptr;
    // An empty thumb becomes no thumb at all.
    const Artist a{ratingKey, title, title, thumb.isEmpty() ? std::nullopt : std::optional<QString>(thumb)};
    return made([a](const MediaMenu &m) { return m.artist(a); });
}

SheetActionModel *Menus::playlist(const QString &ratingKey, const QString &title, const QString &thumb, int trackCount,
                                  bool smart) {
    if (ratingKey.isEmpty())
        return nullptr;
    Playlist p;
    p.ratingKey = ratingKey;
    p.title = title;
    if (!thumb.isEmpty())
        p.thumb = thumb;
    p.trackCount = trackCount;
    p.smart = smart;
    return made([p](const MediaMenu &m) { return m.playlist(p); });
}

SheetActionModel *Menus::stemPlaylist(const QString &id, bool onPage) {
    App *app = App::instance();
    // Checked here and again in the builder: a list unknown now gives null, one deleted after this
    // gives an empty menu.
    if (!app || !app->stemPlaylists() || !app->stemPlaylists()->list(id))
        return nullptr;
    QPointer<StemPlaylists> lists = app->stemPlaylists();
    return made([lists, id, onPage](const MediaMenu &m) {
        const std::optional<StemPlaylist> l = lists ? lists->list(id) : std::nullopt;
        return l ? m.stemPlaylist(*l, {}, onPage) : QList<SheetAction>{};
    });
}

SheetActionModel *Menus::stemItem(const QString &listId, const QString &uid) {
    App *app = App::instance();
    if (!app || !app->stemPlaylists())
        return nullptr;
    QPointer<StemPlaylists> lists = app->stemPlaylists();
    // Found by uid at each build, not by position, so the menu follows its entry when the list is
    // reordered.
    return made([lists, listId, uid](const MediaMenu &m) {
        const std::optional<StemPlaylist> l = lists ? lists->list(listId) : std::nullopt;
        if (l)
            for (const StemPlaylistItem &item : l->items)
                if (item.uid == uid)
                    return m.stemItem(item, listId);
        return QList<SheetAction>{};
    });
}

void Menus::showSheet(SheetActionModel *menu, const QString &title) {
    if (!menu || !ui_)
        return;
    // Must come before items() is read, as a model fresh from current() has only been given its
    // builder.
    menu->refresh();
    ui_->overlays()->actions(title, menu->items());
}

// The song is looked up inside the builder, so one model serves whatever is playing when it
// builds; with no player or song the list is empty.
SheetActionModel *Menus::current() {
    SheetActionModel *menu = made([](const MediaMenu &m) {
        App *app = App::instance();
        const std::optional<Track> t = app && app->player() ? app->player()->currentTrack() : std::nullopt;
        return t ? m.track(*t) : QList<SheetAction>{};
    });
    // Kept by a view for its whole life: its own, not the collector's.
    menu->setParent(this);
    return menu;
}

void Menus::showCurrent() {
    // Deleting the model here also takes it off its parent's child list, so it is not deleted
    // twice; without this, each call would leave one more model until these menus die. The sheet
    // was given the items, not the model.
    const std::unique_ptr<SheetActionModel> menu(current());
    showSheet(menu.get(), QString());
}
