#pragma once
// Placeholder lock-screen bridge. GUI thread.
#include <QObject>

class PlaybackManager;
class PlexClient;
class WebRadio;
class Settings;

class NowPlaying : public QObject {
    Q_OBJECT
public:
    NowPlaying(PlaybackManager *pm, PlexClient *plex, WebRadio *radio, Settings *settings)
        : pm_(pm), plex_(plex), radio_(radio), settings_(settings) {}
    void publish() { ++publishes; }
    int publishes = 0;

private:
    PlaybackManager *pm_;
    PlexClient *plex_;
    WebRadio *radio_;
    Settings *settings_;
};
