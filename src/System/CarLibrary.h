#pragma once
// Placeholder data source of the car display and voice requests. GUI thread.
#include "Core/UnfairLock.h"
#include <QObject>

class PlexClient;
class HomeReach;
class Downloads;
class StemServer;
class PlaybackManager;

class CarLibrary : public QObject {
    Q_OBJECT
public:
    CarLibrary(PlexClient *plex, HomeReach *reach, Downloads *downloads, StemServer *stems, PlaybackManager *pm)
        : plex_(plex), reach_(reach), downloads_(downloads), stems_(stems), pm_(pm) {}

private:
    PlexClient *plex_;
    HomeReach *reach_;
    Downloads *downloads_;
    StemServer *stems_;
    PlaybackManager *pm_;
};
