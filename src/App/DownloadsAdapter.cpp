/*
 * Forwards the port's reads and commands straight to the download manager and relays its change
 * signals, keeping no copy of the data. The manager is used without a null check and must outlive
 * the adapter, while the cache is optional.
 */
#include "App/DownloadsAdapter.h"
#include "Cache/MediaCache.h"
#include "Downloads/Downloads.h"

DownloadsAdapter::DownloadsAdapter(Downloads *downloads, MediaCache *cache, QObject *parent)
    : DownloadsPort(parent), downloads_(downloads), cache_(cache) {
    connect(downloads, &Downloads::recordsChanged, this, &DownloadsPort::recordsChanged);
    connect(downloads, &Downloads::groupsChanged, this, &DownloadsPort::groupsChanged);
    connect(downloads, &Downloads::progressChanged, this, &DownloadsPort::progressChanged);
    // Without a cache usageChanged is never emitted from here.
    if (cache)
        connect(cache, &MediaCache::usageChanged, this, &DownloadsPort::usageChanged);
}

// The three map getters return references into the manager's own data, so a caller that needs a
// stable snapshot must copy.
const DownloadsPort::Records &DownloadsAdapter::records() const { return downloads_->records(); }
const DownloadsPort::Groups &DownloadsAdapter::groups() const { return downloads_->groups(); }
const DownloadsPort::Progress &DownloadsAdapter::progress() const { return downloads_->progress(); }
QList<DownloadRecord> DownloadsAdapter::looseRecords() const { return downloads_->looseRecords(); }
// Reads 0 both when no cache was given and after the cache has been destroyed.
qint64 DownloadsAdapter::pinnedBytes() const { return cache_ ? cache_->pinnedBytes() : 0; }
QCoro::Task<> DownloadsAdapter::refresh() { return downloads_->refresh(); }
QCoro::Task<bool> DownloadsAdapter::update(QString id) { return downloads_->update(std::move(id)); }
void DownloadsAdapter::retryFailed() { downloads_->retryFailed(); }
void DownloadsAdapter::removeGroup(const QString &id) { downloads_->removeGroup(id); }
void DownloadsAdapter::remove(const QList<Track> &tracks) { downloads_->remove(tracks); }
