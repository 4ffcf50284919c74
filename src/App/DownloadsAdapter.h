/*
 * Declares an adapter that owns neither service: it overrides the port's calls and holds just the
 * two pointers they are forwarded to.
 */
#pragma once
// The downloads screens' port over the download manager and the media cache. GUI thread.
#include "UI/Components/services/DownloadsPort.h"

#include <QPointer>

class Downloads;
class MediaCache;

class DownloadsAdapter final : public DownloadsPort {
    Q_OBJECT
public:
    DownloadsAdapter(Downloads *downloads, MediaCache *cache, QObject *parent = nullptr);
    const Records &records() const override;
    const Groups &groups() const override;
    const Progress &progress() const override;
    QList<DownloadRecord> looseRecords() const override;
    qint64 pinnedBytes() const override;
    QCoro::Task<> refresh() override;
    QCoro::Task<bool> update(QString id) override;
    void retryFailed() override;
    void removeGroup(const QString &id) override;
    void remove(const QList<Track> &tracks) override;

private:
    // Must be non-null and outlive the adapter; it is dereferenced unchecked.
    Downloads *downloads_;
    // Turns null by itself when the cache is destroyed, which pinnedBytes() checks for.
    QPointer<MediaCache> cache_;
};
