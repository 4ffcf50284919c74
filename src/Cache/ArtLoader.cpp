#include "Cache/ArtLoader.h"
#include "Core/AtomicFile.h"
#include "Core/Http.h"
#include "Core/Paths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPromise>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Body = std::optional<QByteArray>;

// Runs on the art network thread; the answer crosses back through the promise's future.
QCoro::Task<> runFetch(Http *http, QUrl url, std::shared_ptr<QPromise<Body>> promise) {
    Body body;
    try {
        HttpRequest request(url);
        request.timeoutMs = ArtLoader::timeoutSec * 1000;
        request.neverCache = true; // artwork addresses carry the server's token
        const HttpResponse answer = co_await http->session(std::move(request));
        if (answer.ok())
            body = answer.body;
    } catch (...) {
        // no network, a time-out or a cancel: no image, and nothing remembered
    }
    promise->addResult(body);
    promise->finish();
}

bool isCacheName(const QString &name) {
    if (name.size() != 40)
        return false;
    for (QChar c : name)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// Pool thread: the stored bytes of a disk entry, decoded; a hit counts as a use for the trim order.
std::optional<QImage> readStored(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    std::optional<QImage> image = ArtLoader::decode(bytes);
    if (image)
        f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return image;
}

// Pool thread: the bytes of a cover of the listener's, when `path` names a regular file directly in
// `folder` and its real place is there too (a link may not lead out), up to the cover limit.
std::optional<QByteArray> readCoverBytes(const QString &folder, const QString &path) {
    if (folder.isEmpty() || path.isEmpty())
        return std::nullopt;
    const QString home = QDir(folder).canonicalPath();
    const QFileInfo named(path);
    const QString real = named.canonicalFilePath();
    if (home.isEmpty() || real.isEmpty() || QDir(named.absolutePath()).canonicalPath() != home ||
        QFileInfo(real).absolutePath() != home)
        return std::nullopt;
    // Opened without following a link and without waiting on a pipe: what was checked may have changed.
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > ArtLoader::coverLimit)
        return std::nullopt;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

std::optional<QImage> readCover(const QString &folder, const QString &path) {
    const std::optional<QByteArray> bytes = readCoverBytes(folder, path);
    return bytes ? ArtLoader::decode(*bytes) : std::nullopt;
}
} // namespace

ArtLoader &ArtLoader::shared() {
    static ArtLoader *loader = new ArtLoader(QDir(Paths::caches()).filePath(QStringLiteral("art")));
    return *loader;
}

ArtLoader::ArtLoader(const QString &dir, qint64 diskLimitBytes, qint64 memoryLimitBytes)
    : dir_(dir), diskLimit_(diskLimitBytes), disk_(QStringLiteral("art-disk"), 1) {
    QDir().mkpath(dir_); // a failure only means nothing is kept on disk
    memory_.setMaxCost(memoryLimitBytes);
    thread_.setObjectName(QStringLiteral("art-net"));
    http_ = new Http(timeoutSec, timeoutSec, QString());
    http_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, http_, &QObject::deleteLater);
    thread_.start();
}

ArtLoader::~ArtLoader() {
    disk_.waitIdle();
    thread_.quit();
    thread_.wait();
}

void ArtLoader::setCoversFolder(const QString &folder) {
    std::lock_guard g(lock_);
    covers_ = folder;
}

QString ArtLoader::fileFor(const QUrl &url) const {
    const QByteArray name = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex();
    return QDir(dir_).filePath(QString::fromLatin1(name));
}

std::optional<QImage> ArtLoader::decode(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Drawing a premultiplied image needs no conversion, so the GUI thread never converts.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

std::optional<QImage> ArtLoader::cached(const QUrl &url) const {
    std::lock_guard g(lock_);
    if (const QImage *hit = memory_.object(url.toEncoded()))
        return *hit;
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> ArtLoader::image(QUrl url) {
    if (url.isEmpty() || !url.isValid())
        co_return std::nullopt;
    const QByteArray key = url.toEncoded();
    std::shared_ptr<Flight> flight;
    {
        std::lock_guard g(lock_);
        if (const QImage *hit = memory_.object(key))
            co_return *hit;
        std::shared_ptr<Flight> &slot = inflight_[key];
        if (!slot)
            slot = std::make_shared<Flight>();
        flight = slot;
    }
    auto work = [this, url, key, flight]() -> QCoro::Task<std::optional<QImage>> {
        std::optional<QImage> image = co_await load(url);
        std::lock_guard g(lock_);
        // Into memory before leaving the in-flight map: a caller arriving now finds one or the other.
        if (image)
            memory_.insert(key, new QImage(*image), qsizetype(image->width()) * image->height() * 4);
        auto it = inflight_.find(key);
        if (it != inflight_.end() && it.value() == flight)
            inflight_.erase(it);
        co_return image;
    };
    co_return co_await flight->run(work);
}

void ArtLoader::prefetch(const QUrl &url) {
    // Runs on the network thread, whose event loop carries the load whoever asked.
    QMetaObject::invokeMethod(
        http_, [this, url] { image(url); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<QImage>> ArtLoader::load(QUrl url) {
    // A caller that joined a load just as it finished arrives here with the image already in memory.
    if (std::optional<QImage> hit = cached(url))
        co_return hit;
    if (url.isLocalFile()) {
        // The listener's own file: read where it lies, never copied to the disk cache nor asked of the
        // network.
        QString covers;
        {
            std::lock_guard g(lock_);
            covers = covers_;
        }
        auto reading = QtConcurrent::run(readCover, covers, url.toLocalFile());
        co_return co_await reading;
    }
    const QString file = fileFor(url);
    auto reading = QtConcurrent::run(readStored, file);
    std::optional<QImage> image = co_await reading;
    if (image)
        co_return image;

    const Body body = co_await fetch(url);
    if (!body)
        co_return std::nullopt;
    auto decoding = QtConcurrent::run(&ArtLoader::decode, *body);
    image = co_await decoding;
    if (image) // only images go to disk: a failure is asked again next time
        disk_.post([this, file, bytes = *body] { store(file, bytes); });
    co_return image;
}

QCoro::Task<std::optional<QByteArray>> ArtLoader::fetch(QUrl url) {
    auto promise = std::make_shared<QPromise<Body>>();
    promise->start();
    QFuture<Body> answer = promise->future();
    Http *http = http_;
    // Hand-off to the network thread: the request is made and read there.
    QMetaObject::invokeMethod(
        http, [http, url, promise] { runFetch(http, url, promise); }, Qt::QueuedConnection);
    co_return co_await answer;
}

void ArtLoader::store(const QString &file, const QByteArray &bytes) {
    if (!AtomicFile::write(file, bytes))
        return;
    if (diskBytes_ >= 0)
        diskBytes_ += bytes.size();
    if (diskBytes_ < 0 || diskBytes_ > diskLimit_)
        trim();
}

void ArtLoader::trim() {
    QFileInfoList entries = QDir(dir_).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed); // oldest first
    qint64 total = 0;
    QFileInfoList ours;
    for (const QFileInfo &e : entries)
        if (isCacheName(e.fileName())) {
            ours.append(e);
            total += e.size();
        }
    for (const QFileInfo &e : ours) {
        if (total <= diskLimit_)
            break;
        if (QFile::remove(e.filePath()))
            total -= e.size();
    }
    diskBytes_ = total;
}
