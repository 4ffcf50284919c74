/*
 * Copies six service handles from the current App into one value, which stays default-built
 * without an App.
 */
#include "UI/Browse/BrowseDeps.h"
#include "UI/Components/services/App.h"

BrowseDeps BrowseDeps::fromApp() {
    BrowseDeps d;
    if (const App *app = App::instance()) {
        d.calls = app->library();
        d.settings = app->settings();
        d.player = app->player();
        d.facts = app->facts();
        d.radio = app->radio();
        d.downloads = app->downloads();
    }
    return d;
}
