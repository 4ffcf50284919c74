#pragma once
// Placeholder block cache of media files. Any thread.
#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;

class MediaCache : public QObject {
    Q_OBJECT
public:
    MediaCache(const QString &dir, QNetworkAccessManager *session, std::function<qint64()> limitBytes)
        : dir_(dir), session_(session), limitBytes_(std::move(limitBytes)) {}
    qint64 limit() const { return limitBytes_(); }

private:
    QString dir_;
    QNetworkAccessManager *session_;
    std::function<qint64()> limitBytes_;
};
