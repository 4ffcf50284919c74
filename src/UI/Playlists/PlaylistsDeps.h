#pragma once
// What the playlist screens' view models work with: the library's requests, the store of their view
// keys, the player, what is known of downloads and stems, the stem playlists and the menus' maker. GUI
// thread.
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Components/services/LibraryCalls.h"

#include <functional>

class LibraryFacts;
class PlayerPort;
class Settings;
class StemPlaylists;
class Ui;

struct PlaylistsDeps {
    using MenuMaker = std::function<MediaMenu(Ui *)>;

    LibraryCalls calls;                     // an empty call fails as "not signed in"
    Settings *settings = nullptr;           // sorts, filters and the chosen kind are not kept when null
    PlayerPort *player = nullptr;           // no song shows as playing when null
    LibraryFacts *facts = nullptr;          // nothing known when null
    StemPlaylists *stemPlaylists = nullptr; // no stem playlists when null
    MenuMaker menu;                         // the window's menus over the services; menus without them when empty

    // The installed App's services and its menus; only the menus without an App.
    static PlaylistsDeps fromApp();
};
