/*
 * Builds the playlist pages' menus as closures handed to made(), each holding its page by QPointer
 * because a closure may run after the page has changed or gone. The page adds its own entries
 * through removeAction and editAction, and MediaMenu puts them together with the shared ones.
 */
#include "UI/Playlists/PlaylistMenus.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Playlists/PlaylistPageModel.h"
#include "UI/Playlists/StemPlaylistPageModel.h"

SheetActionModel *PlaylistMenus::playlistTrack(PlaylistPageModel *page, int row) {
    if (!page || row < 0 || row >= page->count())
        return nullptr;
    QPointer<PlaylistPageModel> p = page;
    // The song is copied now, so the menu keeps its subject even when the page goes.
    const Track t = page->track(row);
    return made([p, t, row](const MediaMenu &m) {
        // The row may have moved since the menu was made: remove only while it still holds the song.
        const bool same = p && row < p->count() && p->track(row).id() == t.id();
        return m.track(t, same ? p->removeAction(row) : QList<SheetAction>{}, true);
    });
}

SheetActionModel *PlaylistMenus::playlistPage(PlaylistPageModel *page) {
    if (!page)
        return nullptr;
    QPointer<PlaylistPageModel> p = page;
    return made([p](const MediaMenu &m) {
        if (!p)
            return QList<SheetAction>{};
        // Held weakly as well: the last callback pops the page and may run when the window is
        // gone.
        QPointer<Ui> ui = m.ui();
        return m.playlist(
            p->shown(), p->editAction(),
            [p](const Playlist &changed) {
                if (p)
                    p->changed(changed);
            },
            [ui] {
                if (ui)
                    ui->pop();
            });
    });
}

SheetActionModel *PlaylistMenus::stemPlaylistPage(StemPlaylistPageModel *page) {
    if (!page)
        return nullptr;
    QPointer<StemPlaylistPageModel> p = page;
    return made([p](const MediaMenu &m) {
        if (!p || !p->list())
            return QList<SheetAction>{};
        return m.stemPlaylist(*p->list(), p->editAction(), true);
    });
}
