/*
 * Fills a PlaylistsDeps from the installed App, leaving the pointers null without one; the menu
 * maker asks for its menu at each call.
 */
#include "UI/Playlists/PlaylistsDeps.h"
#include "UI/Components/services/App.h"

PlaylistsDeps PlaylistsDeps::fromApp() {
    PlaylistsDeps d;
    if (const App *app = App::instance()) {
        d.calls = app->library();
        d.settings = app->settings();
        d.player = app->player();
        d.facts = app->facts();
        d.stemPlaylists = app->stemPlaylists();
    }
    d.menu = [](Ui *ui) { return MediaMenu::forApp(ui); };
    return d;
}
