/*
 * Keeps response bodies as files named by a hash of their request, within a byte budget. A caller
 * gets a path from fileFor() and hands it to read() or write(). Caches over one directory share a
 * lock and a running total, which one directory scan fills before its first use and each
 * successful write adjusts. Reads take no lock.
 */
#include "Core/OfflineCache.h"
#include "Core/AtomicFile.h"
#include "Core/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <mutex>

// One per directory in this process: the size total and the lock that serialises writers.
struct OfflineCache::Shared {
    std::mutex lock;
    bool scanned = false;
    qint64 total = 0;
};

namespace {
// A SHA-256 in lowercase hex is 64 digits, so files with other names are neither counted nor
// removed.
bool isEntryName(const QString &name) {
    if (name.size() != 64)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QFileInfoList entries(const QString &dir) {
    QFileInfoList out;
    const auto list = QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const auto &fi : list)
        if (isEntryName(fi.fileName()))
            out.append(fi);
    return out;
}
} // namespace

std::shared_ptr<OfflineCache::Shared> OfflineCache::sharedFor(const QString &dir) {
    static std::mutex registryLock;
    static std::map<QString, std::weak_ptr<OfflineCache::Shared>> registry;
    std::lock_guard g(registryLock);
    // The absolute path lets relative and absolute spellings of a directory share one state. The
    // weak pointer lets that state go with its last cache; the next cache then scans again.
    auto &slot = registry[QDir(dir).absolutePath()];
    auto s = slot.lock();
    if (!s) {
        s = std::make_shared<OfflineCache::Shared>();
        slot = s;
    }
    return s;
}

OfflineCache::OfflineCache(QString dir, qint64 budgetBytes)
    : dir_(std::move(dir)), budget_(budgetBytes), shared_(sharedFor(dir_)) {
    QDir().mkpath(dir_); // a failure shows later as writes that fail and reads that find nothing
}

QByteArray OfflineCache::key(const HttpRequest &request) {
    if (request.neverCache || request.verb() != "GET" || request.url.isEmpty())
        return {};
    // Pages of one URL can differ only in these two headers; without them one page would overwrite
    // another.
    QByteArray key = "GET " + request.url.toEncoded();
    for (const QByteArray &name :
         {QByteArrayLiteral("X-Plex-Container-Start"), QByteArrayLiteral("X-Plex-Container-Size")})
        if (request.hasHeader(name))
            key += '|' + name + '=' + request.header(name);
    return key;
}

QString OfflineCache::fileFor(const HttpRequest &request) const {
    const QByteArray k = key(request);
    if (k.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(k, QCryptographicHash::Sha256).toHex();
    return QDir(dir_).filePath(QString::fromLatin1(digest));
}

std::optional<QByteArray> OfflineCache::read(const QString &file) const {
    // The cache holds answers under the answer cap only: anything else under an answer's name is not one.
    RegularFile::Result r = RegularFile::read(file, maxEntryBytes);
    if (r.status != RegularFile::Status::read)
        return std::nullopt;
    return std::move(r.data);
}

void OfflineCache::write(const QString &file, const QByteArray &body) {
    std::lock_guard g(shared_->lock);
    // Has to come before the file changes: a first scan after it would count the new body, and the
    // difference added below would count it again.
    scanLocked();
    const QFileInfo before(file);
    const qint64 old = before.exists() ? before.size() : 0;
    if (!AtomicFile::write(file, body))
        return;
    // A 500-byte body over a 300-byte one adds 200.
    shared_->total += body.size() - old;
    if (shared_->total > budget_)
        trimLocked();
}

void OfflineCache::trimLocked() {
    auto list = entries(dir_);
    std::sort(list.begin(), list.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    qint64 total = 0;
    for (const auto &fi : list)
        total += fi.size();
    // For the default 128 MiB this is 96 MiB, which leaves room so that the next writes don't each
    // list and sort the directory.
    const qint64 target = budget_ / 4 * 3;
    for (const auto &fi : list) {
        if (total <= target)
            break;
        // A file that can't be removed stays in the total, and the next oldest is tried.
        if (QFile::remove(fi.filePath()))
            total -= fi.size();
    }
    shared_->total = total;
}

qint64 OfflineCache::size() {
    std::lock_guard g(shared_->lock);
    scanLocked();
    return shared_->total;
}

void OfflineCache::scanLocked() {
    if (shared_->scanned)
        return;
    for (const auto &fi : entries(dir_))
        shared_->total += fi.size();
    shared_->scanned = true;
}
