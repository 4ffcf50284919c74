#include "Cache/MediaCache.h"
#include "Cache/CacheMeta.h"
#include "Cache/MediaNet.h"
#include "Core/AtomicFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
// Backup and archiving tools skip a directory holding this file.
void markCacheDir(const QString &dir) {
    const QString path = QDir(dir).filePath(QStringLiteral("CACHEDIR.TAG"));
    if (QFile::exists(path))
        return;
    AtomicFile::write(path, "Signature: 8a477f597d28d172789f06886806bc55\n"
                            "# This file marks the media cache of Quavora; backups need not keep this directory.\n");
}
} // namespace

MediaCache::MediaCache(const QString &dir, QNetworkAccessManager *session, std::function<qint64()> limitBytes,
                       QObject *parent)
    : QObject(parent), dir_(dir), limitBytes_(std::move(limitBytes)), startedMs_(QDateTime::currentMSecsSinceEpoch()),
      net_(std::make_unique<MediaNet>(session)) {
    QDir().mkpath(dir_);
    markCacheDir(dir_);
    // Hand-off to the trim worker: the scan reads every metadata file off the caller's thread.
    trimQueue_.post([this] { scan(); });
}

MediaCache::~MediaCache() {
    // Only test caches die; stop every fill before the workers and the network thread go.
    QList<std::shared_ptr<CachedResource>> open;
    {
        std::lock_guard g(lock_);
        open = open_.values();
    }
    for (const auto &r : open)
        r->close();
    prefetchQueue_.waitIdle();
    metaQueue_.waitIdle();
    trimQueue_.waitIdle();
}

QString MediaCache::idFor(const QString &key) {
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString MediaCache::dataPath(const QString &id) const { return dir_ + QLatin1Char('/') + id + QLatin1String(".data"); }
QString MediaCache::metaPath(const QString &id) const { return dir_ + QLatin1Char('/') + id + QLatin1String(".meta"); }

std::shared_ptr<CachedResource> MediaCache::acquire(const QString &key, CachedResource::UrlProvider url) {
    const QString id = idFor(key);
    std::unique_lock lk(lock_);
    // Never open files an eviction is deleting, nor reopen a file whose close is still saving.
    settled_.wait(lk, [&] { return !deleting_.contains(id) && !closing_.contains(id); });
    refs_[id] += 1;
    if (auto it = open_.constFind(id); it != open_.constEnd()) {
        (*it)->useUrl(std::move(url));
        return *it;
    }
    const QString data = dataPath(id), meta = metaPath(id);
    std::shared_ptr<CachedResource> r(new CachedResource(this, id, data, meta, std::move(url)));
    const std::optional<CacheMeta> saved = CacheMeta::read(meta);
    if (saved && QFile::exists(data))
        r->restore(saved->length, Bits::fromBase64(saved->bits), saved->pinned);
    else
        QFile::remove(data); // bytes without a trustworthy bitmap are worthless
    open_.insert(id, r);
    return r;
}

void MediaCache::release(const std::shared_ptr<CachedResource> &resource) {
    if (!resource)
        return;
    const QString &id = resource->id();
    {
        std::lock_guard g(lock_);
        const int left = refs_.value(id, 1) - 1;
        if (left >= 1) {
            refs_.insert(id, left);
            return;
        }
        refs_.remove(id);
        if (open_.value(id) == resource)
            open_.remove(id);
        closing_.insert(id);
    }
    resource->close();
    {
        std::lock_guard g(lock_);
        closing_.remove(id);
    }
    settled_.notify_all();
    scheduleTrim();
}

bool MediaCache::isComplete(const QString &key) {
    const QString id = idFor(key);
    std::shared_ptr<CachedResource> r;
    {
        std::lock_guard g(lock_);
        r = open_.value(id);
    }
    if (r)
        return r->isComplete(); // takes the resource's lock, never both
    const std::optional<CacheMeta> m = CacheMeta::read(metaPath(id));
    if (!m || m->length < 0)
        return false;
    // The saved length is within CacheMeta::maxLength, so the block count cannot overflow.
    return Bits::fromBase64(m->bits).count() >= CachedResource::blocksFor(m->length) && QFile::exists(dataPath(id));
}

void MediaCache::unpin(const QString &key) {
    const QString id = idFor(key);
    std::shared_ptr<CachedResource> r;
    {
        std::lock_guard g(lock_);
        r = open_.value(id);
    }
    if (r) {
        r->unpinOpen(); // the final release trims
        return;
    }
    std::optional<CacheMeta> m = CacheMeta::read(metaPath(id));
    if (!m)
        return;
    m->pinned = false;
    m->write(metaPath(id));
    {
        std::lock_guard g(lock_);
        if (auto it = catalog_.find(id); it != catalog_.end())
            it->second.pinned = false;
    }
    publishUsage();
    scheduleTrim();
}

void MediaCache::clearUnpinned() {
    trimQueue_.post([this] {
        sweepOrphans();
        evict(0);
    });
}

void MediaCache::waitForTrims() { trimQueue_.waitIdle(); }

std::map<QString, MediaCache::CatalogEntry> MediaCache::catalog() const {
    std::lock_guard g(lock_);
    return catalog_;
}

void MediaCache::scan() {
    sweepOrphans(); // what a crash or a failed body left behind
    const QStringList names = QDir(dir_).entryList({QStringLiteral("*.meta")}, QDir::Files);
    for (const QString &name : names) {
        const std::optional<CacheMeta> m = CacheMeta::read(QDir(dir_).filePath(name));
        if (!m)
            continue;
        const QString id = name.chopped(5);
        std::lock_guard g(lock_);
        if (catalog_.count(id))
            continue; // a resource saved it meanwhile
        catalog_[id] =
            CatalogEntry{Bits::fromBase64(m->bits).count() * CachedResource::blockSize, m->access, m->pinned};
    }
    publishUsage();
}

void MediaCache::scheduleTrim() {
    {
        std::lock_guard g(lock_);
        if (trimQueued_)
            return;
        trimQueued_ = true;
    }
    // Hand-off to the trim worker; releases in a row cost one trim.
    trimQueue_.post([this] {
        {
            std::lock_guard g(lock_);
            trimQueued_ = false;
        }
        evict(limitBytes_());
    });
}

void MediaCache::evict(qint64 keepBytes) {
    QStringList victims;
    {
        std::lock_guard g(lock_);
        qint64 total = 0;
        std::vector<std::pair<QString, CatalogEntry>> entries(catalog_.begin(), catalog_.end());
        for (const auto &e : entries)
            total += e.second.bytes;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto &a, const auto &b) { return a.second.access < b.second.access; });
        for (const auto &[id, e] : entries) {
            if (total <= keepBytes)
                break;
            if (e.pinned || open_.contains(id) || closing_.contains(id))
                continue;
            victims << id;
            total -= e.bytes;
        }
        for (const QString &id : victims) {
            catalog_.erase(id);
            deleting_.insert(id); // acquire waits until the files are gone
        }
    }
    if (victims.isEmpty())
        return;
    for (const QString &id : victims) {
        QFile::remove(dataPath(id));
        QFile::remove(metaPath(id));
    }
    {
        std::lock_guard g(lock_);
        for (const QString &id : victims)
            deleting_.remove(id);
    }
    settled_.notify_all();
    publishUsage();
}

void MediaCache::noteSaved(const QString &id, qint64 bytes, qint64 access, bool pinned) {
    {
        std::lock_guard g(lock_);
        CatalogEntry &e = catalog_[id];
        e.bytes = bytes;
        e.access = access;
        e.pinned = pinned;
    }
    publishUsage();
}

void MediaCache::noteStreamed(const QString &id, qint64 bytes) {
    {
        std::lock_guard g(lock_);
        CatalogEntry &e = catalog_[id];
        e.bytes = bytes;
        e.access = QDateTime::currentMSecsSinceEpoch();
    }
    publishUsage();
}

void MediaCache::sweepOrphans() {
    const QDir dir(dir_);
    const QStringList names = dir.entryList({QStringLiteral("*.data")}, QDir::Files);
    for (const QString &name : names) {
        const QString id = name.chopped(5);
        // Only what an earlier run left: this run's own failures are emptied as they happen, and a
        // file written since the start may still be getting its metadata.
        if (QFileInfo(dir.filePath(name)).lastModified().toMSecsSinceEpoch() >= startedMs_)
            continue;
        const std::optional<CacheMeta> m = CacheMeta::read(metaPath(id));
        // A known length is what makes a bitmap mean anything; without it the bytes are unusable.
        if (m && m->length >= 0)
            continue;
        std::lock_guard g(lock_);
        if (open_.contains(id) || closing_.contains(id) || deleting_.contains(id))
            continue; // acquire takes lock_ before opening, so the file cannot be opened meanwhile
        QFile::remove(dir.filePath(name));
        if (auto it = catalog_.find(id); it != catalog_.end() && !m)
            catalog_.erase(it);
    }
}

void MediaCache::publishUsage() {
    {
        std::lock_guard g(lock_);
        Usage u;
        for (const auto &[id, e] : catalog_) {
            u.cachedBytes += e.bytes;
            if (e.pinned)
                u.pinnedBytes += e.bytes;
        }
        pendingUsage_ = u;
    }
    // Hand-off to the GUI thread by method name: the value itself travels under lock_.
    QMetaObject::invokeMethod(this, "applyUsage", Qt::QueuedConnection);
}

void MediaCache::applyUsage() {
    Usage u;
    {
        std::lock_guard g(lock_);
        u = pendingUsage_;
    }
    if (u == usage_)
        return;
    usage_ = u;
    emit usageChanged();
}
