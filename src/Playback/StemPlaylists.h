#pragma once
// Placeholder store of stem playlists. GUI thread.
#include <QObject>
#include <QString>

class StemPlaylists : public QObject {
    Q_OBJECT
public:
    explicit StemPlaylists(const QString &dir) : dir_(dir) {}

private:
    QString dir_;
};
