#pragma once
// Placeholder offline download manager. GUI thread.
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

class Settings;
class PlexClient;
class StemServer;
class MediaCache;
class Connectivity;

class Downloads : public QObject {
    Q_OBJECT
public:
    Downloads(Settings *settings, PlexClient *plex, StemServer *stems, MediaCache *cache, Connectivity *net, const QString &dir)
        : settings_(settings), plex_(plex), stems_(stems), cache_(cache), net_(net), dir_(dir) {}
    // Re-reads every download group from its server and downloads what changed.
    QCoro::Task<> refresh() {
        ++refreshes;
        co_return;
    }
    int refreshes = 0;

private:
    Settings *settings_;
    PlexClient *plex_;
    StemServer *stems_;
    MediaCache *cache_;
    Connectivity *net_;
    QString dir_;
};
