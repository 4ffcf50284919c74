#pragma once
// What the library screens' view models work with: the library's requests, the store of their view
// keys, the player, what is known of downloads and stems, and the clock of the start page. GUI thread.
#include "UI/Components/services/LibraryCalls.h"

#include <QDateTime>
#include <functional>

class LibraryFacts;
class PlayerPort;
class Settings;

struct LibraryDeps {
    LibraryCalls calls;             // an empty call fails as "not signed in"
    Settings *settings = nullptr;   // sorts, filters and columns are not kept when null
    PlayerPort *player = nullptr;   // no song shows as playing when null
    LibraryFacts *facts = nullptr;  // nothing known when null
    std::function<QDateTime()> now; // the wall clock when empty

    // The installed App's services; all empty without one.
    static LibraryDeps fromApp();
};
