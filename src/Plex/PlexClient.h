#pragma once
// Placeholder media-server facade. GUI thread.
#include <QObject>
#include <QCoro/QCoroTask>

class Http;
class Settings;

class PlexClient : public QObject {
    Q_OBJECT
public:
    PlexClient(Http *http, Settings *settings) : http_(http), settings_(settings) {}
    // Re-chooses the connection of each Plex server; true when a stored address changed.
    QCoro::Task<bool> reroute(QString reason) {
        ++reroutes;
        lastReason = reason;
        co_return false;
    }
    int reroutes = 0;
    QString lastReason;

private:
    Http *http_;
    Settings *settings_;
};
