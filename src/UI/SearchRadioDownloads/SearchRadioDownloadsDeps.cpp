/*
 * Bundles the installed App's service pointers for the view models; without an App the bundle
 * keeps its defaults, null pointers and empty calls.
 */
#include "UI/SearchRadioDownloads/SearchRadioDownloadsDeps.h"
#include "UI/Components/services/App.h"

SearchRadioDownloadsDeps SearchRadioDownloadsDeps::fromApp() {
    SearchRadioDownloadsDeps d;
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
