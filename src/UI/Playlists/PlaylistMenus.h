#pragma once
// The playlist pages' own menus beside the shared ones: a song row with its removal, the page menus
// with "Edit Songs". GUI thread.
#include "UI/Components/menus/Menus.h"
#include "UI/Components/navigation/Ui.h" // the base class's inline ui() needs the whole type

class PlaylistPageModel;
class StemPlaylistPageModel;

class PlaylistMenus : public Menus {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Playlists/PlaylistPageModel.h")
    Q_MOC_INCLUDE("UI/Playlists/StemPlaylistPageModel.h")
public:
    using Menus::Menus;

    Q_INVOKABLE SheetActionModel *playlistTrack(PlaylistPageModel *page, int row);
    Q_INVOKABLE SheetActionModel *playlistPage(PlaylistPageModel *page);
    Q_INVOKABLE SheetActionModel *stemPlaylistPage(StemPlaylistPageModel *page);
};
