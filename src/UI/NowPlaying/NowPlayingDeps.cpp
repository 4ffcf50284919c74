/*
 * Collects the installed App's services for the view models and leaves every member at its default
 * when there is no App.
 */
#include "UI/NowPlaying/NowPlayingDeps.h"
#include "Core/Delays.h"
#include "UI/Components/services/App.h"

NowPlayingDeps NowPlayingDeps::fromApp() {
    NowPlayingDeps d;
    if (App *app = App::instance()) {
        d.settings = app->settings();
        d.audio = app->audio();
        d.builtInOutput = app->builtInOutput();
        d.lyrics = app->services().lyrics;
        d.delays = &app->delays();
    }
    return d;
}

// Falls back to the real timers, so callers need no null check.
Delays &NowPlayingDeps::timers() const { return delays ? *delays : Delays::real(); }
