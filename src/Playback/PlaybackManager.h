#pragma once
// Placeholder player. GUI thread.
#include <QObject>
#include <QString>

class Settings;
class PlexClient;
class StemServer;
class MediaCache;
class EqController;

class PlaybackManager : public QObject {
    Q_OBJECT
public:
    PlaybackManager(Settings *settings, PlexClient *plex, StemServer *stems, MediaCache *cache, EqController *eq, const QString &dir)
        : settings_(settings), plex_(plex), stems_(stems), cache_(cache), eq_(eq), dir_(dir) {}

private:
    Settings *settings_;
    PlexClient *plex_;
    StemServer *stems_;
    MediaCache *cache_;
    EqController *eq_;
    QString dir_;
};
