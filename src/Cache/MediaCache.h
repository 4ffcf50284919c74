#pragma once
// The on-disk block cache of remote media files: one sparse ".data" and one ".meta" per cache key in
// one flat directory, shared open resources by reference count, eviction by last access above the
// listener's limit, pinned downloads kept. Made on the GUI thread; acquire, release, isComplete, unpin
// and clearUnpinned from any thread; usage and its signal on the GUI thread.
#include "Cache/CachedResource.h"
#include "Core/TaskQueue.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class MediaNet;
class QNetworkAccessManager;

class MediaCache : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 cachedBytes READ cachedBytes NOTIFY usageChanged)
    Q_PROPERTY(qint64 pinnedBytes READ pinnedBytes NOTIFY usageChanged)
public:
    struct Usage {
        qint64 cachedBytes = 0;
        qint64 pinnedBytes = 0;
        bool operator==(const Usage &) const = default;
    };
    struct CatalogEntry {
        qint64 bytes = 0;
        qint64 access = 0; // ms since 1970
        bool pinned = false;
    };
    // Waits of the resources; tests shorten them.
    struct Timing {
        int waitSliceMs = 1000;       // a reader re-checks a claimed block this often
        int waitLimitMs = 60000;      // ...and gives up after this much waiting
        int requestTimeoutMs = 60000; // longest wait without a byte
        // A fetch fails as timed out after this long in all, or when it brings fewer than
        // minBytesPerSec on average over a window: a trickling server must not stall playback.
        int fetchDeadlineMs = 600000;
        int paceWindowMs = 10000;
        qint64 minBytesPerSec = 8192;
    };

    // Takes over `session` (see MediaNet); null makes one. `limitBytes` is asked at every trim.
    MediaCache(const QString &dir, QNetworkAccessManager *session, std::function<qint64()> limitBytes,
               QObject *parent = nullptr);
    ~MediaCache() override;

    // The shared resource of `key`, one more holder. `url` is asked only when a block must be fetched;
    // an open resource takes the newest caller's (the one that failed may still be closing).
    std::shared_ptr<CachedResource> acquire(const QString &key, CachedResource::UrlProvider url);
    // One hold back; the last closes the resource and schedules a trim.
    void release(const std::shared_ptr<CachedResource> &resource);
    bool isComplete(const QString &key);
    void unpin(const QString &key);
    // Evicts, in the background, every unpinned file that is not open, and every data file without
    // metadata.
    void clearUnpinned();

    Usage usage() const { return usage_; }
    qint64 cachedBytes() const { return usage_.cachedBytes; }
    qint64 pinnedBytes() const { return usage_.pinnedBytes; }
    const QString &dir() const { return dir_; }
    qint64 limit() const { return limitBytes_(); }

    // The file id of a key: lower-case hex SHA-1 of its UTF-8 bytes.
    static QString idFor(const QString &key);
    // Blocks until queued scans and trims have run (tests, benchmarks).
    void waitForTrims();
    // A copy of the catalog (tests).
    std::map<QString, CatalogEntry> catalog() const;

    Timing timing;

signals:
    void usageChanged();

private:
    friend class CachedResource;
    QString dataPath(const QString &id) const;
    QString metaPath(const QString &id) const;
    void scan();
    void scheduleTrim();
    void evict(qint64 keepBytes);
    void publishUsage();
    Q_INVOKABLE void applyUsage(); // GUI thread
    // A resource saved its metadata.
    void noteSaved(const QString &id, qint64 bytes, qint64 access, bool pinned);
    // A body of unknown length has this many bytes on disk (counted before any metadata names them).
    void noteStreamed(const QString &id, qint64 bytes);
    // Deletes data files from before this start that no metadata vouches for and that no resource holds
    // (trim worker).
    void sweepOrphans();

    const QString dir_;
    const std::function<qint64()> limitBytes_;
    const qint64 startedMs_; // ms since 1970: files older than this are an earlier run's

    mutable std::mutex lock_;         // guards the maps, trimQueued_ and pendingUsage_
    std::condition_variable settled_; // an id left deleting_ or closing_
    QHash<QString, std::shared_ptr<CachedResource>> open_;
    QHash<QString, int> refs_;
    std::map<QString, CatalogEntry> catalog_;
    QSet<QString> closing_;  // last release ran, close() not finished
    QSet<QString> deleting_; // chosen by an eviction, files not deleted yet
    bool trimQueued_ = false;
    Usage pendingUsage_;

    Usage usage_; // GUI thread

    std::unique_ptr<MediaNet> net_;
    TaskQueue trimQueue_{QStringLiteral("media-trim"), 1};
    TaskQueue prefetchQueue_{QStringLiteral("media-prefetch"), 6};
    TaskQueue metaQueue_{QStringLiteral("media-meta"), 1}; // the fills' periodic metadata saves
};
