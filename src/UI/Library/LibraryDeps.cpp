/*
 * Copies the installed App's services into one bundle; without an App the defaults stay, including
 * empty calls.
 */
#include "UI/Library/LibraryDeps.h"
#include "UI/Components/services/App.h"

LibraryDeps LibraryDeps::fromApp() {
    LibraryDeps d;
    if (const App *app = App::instance()) {
        d.calls = app->library();
        d.settings = app->settings();
        d.player = app->player();
        d.facts = app->facts();
        d.now = app->clock();
    }
    return d;
}
