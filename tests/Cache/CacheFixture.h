/*
 * Gives the media cache tests their shared ground: serve() writes repeatable random bytes and has
 * the peer offer them, serveWith() changes how the peer answers for that file, and open() acquires
 * a resource that fetches from it. Tests then compare what they read with the bytes serve()
 * returned, and use ranges() to see what was asked for.
 */
#pragma once
// A media cache in a temp directory over a FakePeer serving generated files. Test thread.
#include "Cache/CachedResource.h"
#include "Cache/MediaCache.h"
#include "Cache/MediaError.h"
#include "support/FakePeer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

// One cache block and one megabyte: the units of most sizes in the cache's tests.
inline constexpr qint64 B = CachedResource::blockSize;
inline constexpr qint64 MB = qint64(1) << 20;

class CacheFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        makeCache();
    }
    void TearDown() override { cache.reset(); }

    // Reset the cache before calling this again: the new one is built before the assignment
    // destroys the old, and both would then use the same directory. The short waits let timeout
    // tests end quickly; tests that need longer raise them.
    void makeCache() {
        cache = std::make_unique<MediaCache>(mediaDir(), nullptr, [this] { return limit.load(); });
        cache->timing.waitSliceMs = 50;
        cache->timing.waitLimitMs = 400;
        cache->timing.requestTimeoutMs = 5000;
    }
    QString mediaDir() const { return tmp.filePath(QStringLiteral("media")); }

    // Writes `size` seeded random bytes to a file served at `path`; answers the bytes.
    QByteArray serve(const QString &path, qint64 size, quint32 seed = 1) {
        // The path becomes a flat name, so "/a.flac" is stored as "src_a.flac". Serving a path
        // again overwrites its file, which is how a test replaces media on the server.
        QByteArray bytes = randomBytes(size, seed);
        const QString file =
            tmp.filePath(QStringLiteral("src") + QString(path).replace(QLatin1Char('/'), QLatin1Char('_')));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        files[path] = file;
        peer.serveFile(path, file);
        return bytes;
    }
    static QByteArray randomBytes(qint64 size, quint32 seed) {
        QByteArray b(size, Qt::Uninitialized);
        QRandomGenerator gen(seed);
        // Fills whole 4-byte words first, then the rest byte by byte: for size 10, two words cover
        // bytes 0 to 7 and the loop draws bytes 8 and 9.
        gen.fillRange(reinterpret_cast<quint32 *>(b.data()), size / 4);
        for (qint64 i = size / 4 * 4; i < size; ++i)
            b[i] = char(gen.generate());
        return b;
    }
    // Serves the file at `path` with a tweak to each answer.
    void serveWith(const QString &path, std::function<void(FakeResponse &)> tweak) {
        // Needs an earlier serve() of the same path; otherwise the file name is empty.
        const QString file = files.value(path);
        peer.route("*", path, [file, tweak](const FakeRequest &) {
            FakeResponse r;
            r.file = file;
            tweak(r);
            return r;
        });
    }

    std::shared_ptr<CachedResource> open(const QString &key, const QString &pathAndQuery) {
        const QUrl url = peer.url(pathAndQuery);
        // The caller hands the resource back with cache->release().
        return cache->acquire(key, [url]() -> std::optional<QUrl> { return url; });
    }

    std::vector<QByteArray> ranges(const QString &path) const {
        std::vector<QByteArray> out;
        for (const auto &r : peer.requests())
            if (r.path == path)
                out.push_back(r.header("Range"));
        return out;
    }

    // Gives an empty string when nothing is thrown; exceptions that are not a MediaError pass
    // through.
    static QString errorOf(const std::function<void()> &fn) {
        try {
            fn();
        } catch (const MediaError &e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir tmp;
    FakePeer peer;
    // Atomic because tests change it while the cache may read it from another thread. Declared
    // before cache, so it outlives the callback that reads it.
    std::atomic<qint64> limit{qint64(10) << 30};
    std::unique_ptr<MediaCache> cache;
    QHash<QString, QString> files;
};
