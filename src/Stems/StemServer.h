#pragma once
// Placeholder stem-server client. GUI thread.
#include <QObject>
#include <QString>

class Http;
class Settings;

class StemServer : public QObject {
    Q_OBJECT
public:
    StemServer(Http *http, Settings *settings, const QString &dir) : http_(http), settings_(settings), dir_(dir) {}

private:
    Http *http_;
    Settings *settings_;
    QString dir_;
};
