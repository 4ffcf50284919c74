#pragma once
// What the downloads and download queue screens read of the offline downloads and the media cache's
// pinned bytes, and what they ask of them. The program wraps the download manager (DownloadsAdapter);
// tests and benchmarks give maps of their own. GUI thread.
#include "Downloads/DownloadGroup.h"
#include "Downloads/DownloadRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>

class DownloadsPort : public QObject {
    Q_OBJECT
public:
    using Records = QHash<QString, DownloadRecord>; // by rating key
    using Groups = QHash<QString, DownloadGroup>;   // by group id
    using Progress = QHash<QString, float>;         // by rating key, while queued or running
    using QObject::QObject;

    virtual const Records &records() const = 0;
    virtual const Groups &groups() const = 0;
    virtual const Progress &progress() const = 0;
    // The records no group lists.
    virtual QList<DownloadRecord> looseRecords() const = 0;
    // Bytes of the pinned (downloaded) media-cache entries.
    virtual qint64 pinnedBytes() const = 0;
    // Re-reads every group's tracks and downloads what changed.
    virtual QCoro::Task<> refresh() = 0;
    // Re-reads one group; false when it or its source is gone.
    virtual QCoro::Task<bool> update(QString id) = 0;
    virtual void retryFailed() = 0;
    virtual void removeGroup(const QString &id) = 0;
    virtual void remove(const QList<Track> &tracks) = 0;

    // Awaits refresh() and reports nothing of how it went; `done` runs at its end.
    void refreshQuietly(std::function<void()> done);

signals:
    void recordsChanged();
    void groupsChanged();
    void progressChanged();
    void usageChanged();
};
