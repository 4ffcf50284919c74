#include "Cache/CacheMeta.h"
#include "CacheFixture.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QProcess>

namespace {
const char *dirVar = "QUAVORA_KILL_CHILD_DIR";
const char *urlVar = "QUAVORA_KILL_CHILD_URL";
} // namespace

// The victim: runs in a child process that the test below kills mid-fill.
TEST(CacheKillChild, Fill) {
    if (qEnvironmentVariableIsEmpty(dirVar))
        GTEST_SKIP() << "runs only as the child of KilledMidFillServesOnlyVerifiedBlocks";
    MediaCache cache(qEnvironmentVariable(dirVar), nullptr, [] { return qint64(1) << 40; });
    const QUrl url(qEnvironmentVariable(urlVar));
    auto r = cache.acquire("k", [url]() -> std::optional<QUrl> { return url; });
    r->downloadAll({}, [] { return false; });
    FAIL() << "the fill should have been killed first";
}

using CacheKill = CacheFixture;

TEST_F(CacheKill, KilledMidFillServesOnlyVerifiedBlocks) {
    const qint64 size = 160 * B + 999;
    const QByteArray src = serve("/a.flac", size);
    serveWith("/a.flac", [](FakeResponse &r) { r.throttleBytesPerSec = 8 << 20; });
    cache.reset(); // the child owns the directory until it dies

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(dirVar, mediaDir());
    env.insert(urlVar, peer.url("/a.flac").toString());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CacheKillChild.Fill")});
    ASSERT_TRUE(child.waitForStarted(testutil::kHangMs));
    const QString metaPath = mediaDir() + "/" + MediaCache::idFor("k") + ".meta";
    ASSERT_TRUE(testutil::spinUntil([&] {
        const auto m = CacheMeta::read(metaPath);
        return m && Bits::fromBase64(m->bits).count() >= 32;
    }));
    child.kill(); // SIGKILL: no close, no final save
    ASSERT_TRUE(child.waitForFinished(testutil::kHangMs));

    // Every block the metadata vouches for holds the source's bytes.
    const auto meta = CacheMeta::read(metaPath);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->length, size);
    const Bits bits = Bits::fromBase64(meta->bits);
    EXPECT_LT(bits.count(), 161); // killed before the end
    QFile data(mediaDir() + "/" + MediaCache::idFor("k") + ".data");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    const QByteArray onDisk = data.readAll();
    for (qint64 b = 0; b < 161; ++b) {
        if (bits.has(b)) {
            ASSERT_EQ(onDisk.mid(b * B, B), src.mid(b * B, B)) << "block " << b;
        }
    }

    // The cache reopens and serves the whole file right, fetching only what was not vouched for.
    peer.clearRequests();
    serveWith("/a.flac", [](FakeResponse &) {});
    makeCache();
    auto r = open("k", "/a.flac");
    EXPECT_EQ(r->knownLength(), size);
    QByteArray all(size, 0);
    EXPECT_EQ(r->readAt(0, all.data(), size), size);
    EXPECT_TRUE(all == src);
    for (const QByteArray &range : ranges("/a.flac")) {
        const qint64 first = range.mid(6, range.indexOf('-') - 6).toLongLong() / B;
        EXPECT_FALSE(bits.has(first)) << range.constData();
    }
    cache->release(r);
}
