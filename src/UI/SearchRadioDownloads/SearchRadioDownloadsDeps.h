#pragma once
// What the search, web radio and downloads screens' view models work with: the library's requests, the
// store, the player, what is known of downloads and stems, the internet radio and the downloads. GUI
// thread.
#include "UI/Components/services/LibraryCalls.h"

class DownloadsPort;
class LibraryFacts;
class PlayerPort;
class RadioPort;
class Settings;

struct SearchRadioDownloadsDeps {
    LibraryCalls calls;                 // an empty call fails as "not signed in"
    Settings *settings = nullptr;       // no stations and no kept download order when null
    PlayerPort *player = nullptr;       // no song shows as playing when null
    LibraryFacts *facts = nullptr;      // nothing known when null
    RadioPort *radio = nullptr;         // the web radio screen plays nothing when null
    DownloadsPort *downloads = nullptr; // the downloads screens show nothing when null

    // The installed App's services; all empty without one.
    static SearchRadioDownloadsDeps fromApp();
};
