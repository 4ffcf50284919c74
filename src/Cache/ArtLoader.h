#pragma once
// Artwork images by URL: decoded images in memory, the fetched bytes on disk, one fetch per URL however
// many ask at once; a file address is read straight from the covers folder, when it names a regular file
// there. image() from any thread that runs an event loop (the caller resumes there); prefetch(), cached()
// and setCoversFolder() from any thread.
#include "Core/SingleFlight.h"
#include "Core/TaskQueue.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class Http;
class QObject;

class ArtLoader {
public:
    static constexpr qint64 memoryLimit = 64LL << 20; // decoded bytes kept in memory
    static constexpr qint64 diskLimit = 512LL << 20;  // fetched bytes kept in `dir`
    static constexpr int timeoutSec = 20;
    static constexpr qint64 coverLimit = 16LL << 20; // a cover file larger than this is no image

    // The program's loader over Caches/"art"; made on first use, never released.
    static ArtLoader &shared();

    // Tests make their own over any folder. Nothing may be loading when it is destroyed.
    explicit ArtLoader(const QString &dir, qint64 diskLimitBytes = diskLimit, qint64 memoryLimitBytes = memoryLimit);
    ~ArtLoader();
    ArtLoader(const ArtLoader &) = delete;
    ArtLoader &operator=(const ArtLoader &) = delete;

    // The image, or nothing when it cannot be had (no network, a status outside 2xx, bytes that are no
    // image). Never throws; a failure is not remembered.
    QCoro::Task<std::optional<QImage>> image(QUrl url);
    // Fills the caches in the background and returns at once.
    void prefetch(const QUrl &url);
    // The image when memory holds it; never waits.
    std::optional<QImage> cached(const QUrl &url) const;

    // The folder of the listener's own covers: the only place a file address is read from, and only its
    // regular files directly inside (a link must resolve there too). Empty, as it starts: no file is read.
    void setCoversFolder(const QString &folder);

    QString dir() const { return dir_; }
    // The disk file of `url`: named by the SHA-1 of the address, which may carry a token.
    QString fileFor(const QUrl &url) const;
    // Blocks until pending disk writes and trims are done (tests).
    void waitForDisk() { disk_.waitIdle(); }

    // Decodes `bytes` into a premultiplied image ready to draw; nothing when they are no image.
    static std::optional<QImage> decode(const QByteArray &bytes);

private:
    using Flight = SingleFlight<std::optional<QImage>>;

    QCoro::Task<std::optional<QImage>> load(QUrl url);
    // The answer's body on 2xx, else nothing; runs the request on the loader's network thread.
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    void store(const QString &file, const QByteArray &bytes); // disk queue
    void trim();                                              // disk queue

    const QString dir_;
    const qint64 diskLimit_;
    mutable std::mutex lock_; // memory_, inflight_ and covers_
    QString covers_;
    mutable QCache<QByteArray, QImage> memory_;
    QHash<QByteArray, std::shared_ptr<Flight>> inflight_;

    QThread thread_;        // "art-net": runs the loader's Http
    Http *http_ = nullptr;  // lives on thread_
    TaskQueue disk_;        // writes and trims of the disk cache, in order
    qint64 diskBytes_ = -1; // disk queue only; -1 until the folder was measured
};
