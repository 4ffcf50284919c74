// A whole-file answer without a stated length is on disk before anything vouches for it: it is counted
// as it comes, bounded far below the cache's limit, and gone once it fails, is cleared or outlives a crash.
#include "Cache/CacheMeta.h"
#include "CacheFixture.h"
#include "support/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <thread>

namespace {

// Bytes of every data file in the cache's directory.
qint64 dataBytes(const QString &dir) {
    qint64 total = 0;
    for (const QFileInfo &f : QDir(dir).entryInfoList({QStringLiteral("*.data")}, QDir::Files))
        total += f.size();
    return total;
}

using Unknown = CacheFixture;
} // namespace

TEST(UnknownLengthBound, StaysFarBelowTheCacheLimit) {
    const struct {
        qint64 limit, most;
    } rows[] = {
        {qint64(10) << 30, qint64(1) << 30}, // the default limit: a gigabyte, not ten
        {qint64(100) << 30, qint64(1) << 30}, {64 * MB, 16 * MB}, {8 * MB, 2 * MB}, {0, B}, // never below one block
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.limit);
        EXPECT_EQ(CachedResource::unknownLengthMost(row.limit), row.most);
    }
}

TEST_F(Unknown, AnEndlessAnswerStopsAtItsBoundAndLeavesNoByte) {
    limit = 64 * MB;
    peer.route("*", "/endless", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::code(200);
        r.noLength = true;
        r.streamBytes = 512 * MB;
        return r;
    });
    auto r = open("/endless", "/endless");
    const QString error = errorOf([&] {
        char buf[16];
        r->readAt(0, buf, sizeof buf);
    });
    EXPECT_TRUE(error.startsWith(QLatin1String("media too large for the cache"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("16 MB"))) << error.toStdString();
    EXPECT_LT(peer.bytesSent(), 48 * MB) << "the client stops at its bound, not at the cache's limit";
    EXPECT_EQ(dataBytes(mediaDir()), 0) << "a failed body is taken away at once";
    cache->release(r);
    cache->waitForTrims();
    EXPECT_EQ(dataBytes(mediaDir()), 0);
    EXPECT_TRUE(testutil::spinUntil([&] { return cache->usage().cachedBytes == 0; }, 60000));
}

TEST_F(Unknown, ABodyInProgressIsCountedAndAReaderGivingUpTakesItAway) {
    peer.route("*", "/slow", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::code(200);
        r.noLength = true;
        r.streamBytes = 256 * MB;
        r.throttleBytesPerSec = 4 * MB;
        return r;
    });
    cache->timing.requestTimeoutMs = 60000;
    auto r = open("/slow", "/slow");
    QString error;
    std::thread reader([&] {
        error = errorOf([&] {
            char buf[16];
            r->readAt(0, buf, sizeof buf);
        });
    });
    const QString id = MediaCache::idFor("/slow");
    EXPECT_TRUE(testutil::spinUntil(
        [&] {
            const auto c = cache->catalog();
            return c.count(id) && c.at(id).bytes >= MB;
        },
        60000))
        << "the bytes count from the first ones on disk";
    EXPECT_TRUE(testutil::spinUntil([&] { return cache->usage().cachedBytes >= MB; }, 60000));
    cache->release(r); // the last holder goes: the body is cut off
    reader.join();
    EXPECT_EQ(error, QStringLiteral("closed"));
    EXPECT_EQ(dataBytes(mediaDir()), 0);
    EXPECT_TRUE(testutil::spinUntil([&] { return cache->usage().cachedBytes == 0; }, 60000));
}

TEST_F(Unknown, DataNoMetadataVouchesForIsSweptAtStartAndByClear) {
    const struct {
        const char *key;
        std::optional<qint64> metaLength; // none: no metadata file
        bool kept;
    } rows[] = {
        {"no metadata", std::nullopt, false},
        {"unknown length", -1, false},
        {"known length", 3 * B, true},
    };
    auto plant = [&](const char *key, std::optional<qint64> metaLength) {
        const QString base = mediaDir() + "/" + MediaCache::idFor(key);
        QFile data(base + ".data");
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(3 * B, 'd'));
        data.close();
        if (metaLength) {
            Bits bits;
            if (*metaLength >= 0)
                for (int i = 0; i < 3; ++i)
                    bits.set(i);
            ASSERT_TRUE((CacheMeta{*metaLength, bits.base64(), true, 1}.write(base + ".meta")));
        }
    };
    // The restart must come after the last file's time: the sweep keeps what bears the start's millisecond.
    qint64 planted = 0;
    for (const auto &row : rows) {
        plant(row.key, row.metaLength);
        planted = std::max(
            planted,
            QFileInfo(mediaDir() + "/" + MediaCache::idFor(row.key) + ".data").lastModified().toMSecsSinceEpoch());
    }
    ASSERT_TRUE(testutil::spinUntil([&] { return QDateTime::currentMSecsSinceEpoch() > planted; }, 60000));
    cache.reset();
    makeCache(); // a restart
    cache->waitForTrims();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(QFile::exists(mediaDir() + "/" + MediaCache::idFor(row.key) + ".data"), row.kept);
    }
    // A file written since the start is left alone: it may be getting its metadata. One from before the
    // start that the first sweep could not take (it was open then) goes with Clear cache.
    plant("no metadata", std::nullopt);
    cache->clearUnpinned();
    cache->waitForTrims();
    const QString late = mediaDir() + "/" + MediaCache::idFor("no metadata") + ".data";
    EXPECT_TRUE(QFile::exists(late));
    {
        QFile f(late);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    cache->clearUnpinned();
    cache->waitForTrims();
    EXPECT_FALSE(QFile::exists(mediaDir() + "/" + MediaCache::idFor("no metadata") + ".data"));
    EXPECT_TRUE(QFile::exists(mediaDir() + "/" + MediaCache::idFor("known length") + ".data")) << "pinned";
}
