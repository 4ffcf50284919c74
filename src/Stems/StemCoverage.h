#pragma once
// Placeholder stem counts per album and artist. GUI thread.
#include <QObject>
#include <QString>

class PlexClient;
class StemServer;
class Settings;

class StemCoverage : public QObject {
    Q_OBJECT
public:
    StemCoverage(PlexClient *plex, StemServer *stems, Settings *settings, const QString &dir)
        : plex_(plex), stems_(stems), settings_(settings), dir_(dir) {}

private:
    PlexClient *plex_;
    StemServer *stems_;
    Settings *settings_;
    QString dir_;
};
