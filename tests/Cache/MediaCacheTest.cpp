/*
 * Exercises the media cache against a real directory and a fake peer: how files are named, shared,
 * checked, counted, pinned and evicted. Tests either fetch through a resource or write a data and
 * metadata pair straight to disk, then ask the cache or look at the directory. To have planted
 * files counted by the starting scan, a test destroys the fixture's cache and makes another over
 * the same directory. Trimming runs apart from the calls that cause it, so tests wait for trims
 * before checking files and poll for usage totals.
 */
#include "Cache/CacheMeta.h"
#include "CacheFixture.h"
#include "support/TestUtil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>

namespace {

// A cached file written straight to disk: `blocks` present of a `length`-byte file.
void plant(const QString &dir, const QString &key, qint64 length, qint64 blocks, bool pinned, qint64 access) {
    const QString id = MediaCache::idFor(key);
    QFile data(dir + "/" + id + ".data");
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // The data stops at the stated length even when the last block is short: 100000 bytes in 2
    // blocks writes 100000, not 131072.
    data.write(QByteArray(qMin(length, blocks * B), 'd'));
    data.close();
    Bits bits;
    for (qint64 i = 0; i < blocks; ++i)
        bits.set(i);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments.
    ASSERT_TRUE((CacheMeta{length, bits.base64(), pinned, access}.write(dir + "/" + id + ".meta")));
}

// Either file counts as present, so a false result proves that an eviction took both the data and
// its metadata.
bool onDisk(const QString &dir, const QString &key) {
    const QString id = MediaCache::idFor(key);
    return QFile::exists(dir + "/" + id + ".data") || QFile::exists(dir + "/" + id + ".meta");
}
} // namespace

using Store = CacheFixture;

TEST_F(Store, NamesFilesBySha1AndTagsTheDirectory) {
    const QString key = QStringLiteral("stem|abc|vocals.flac|123|High");
    EXPECT_EQ(MediaCache::idFor(key),
              QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()));
    // SHA-1 gives 20 bytes, hence 40 hex digits; characters such as the bars in the key never
    // reach a file name.
    EXPECT_EQ(MediaCache::idFor(key).size(), 40);
    EXPECT_TRUE(QFile::exists(mediaDir() + "/CACHEDIR.TAG"));
    QFile tag(mediaDir() + "/CACHEDIR.TAG");
    ASSERT_TRUE(tag.open(QIODevice::ReadOnly));
    // Tools that honour the cache directory tagging convention recognise the directory only if the
    // file begins with exactly this signature.
    EXPECT_TRUE(tag.readAll().startsWith("Signature: 8a477f597d28d172789f06886806bc55"));

    serve("/a.flac", 200000);
    auto r = open(key, "/a.flac");
    // The resource is new and knows no length, so asking for it forces the fetch that puts blocks
    // on disk.
    r->totalLength();
    cache->release(r);
    const QString id = MediaCache::idFor(key);
    EXPECT_TRUE(QFile::exists(mediaDir() + "/" + id + ".data"));
    const auto meta = CacheMeta::read(mediaDir() + "/" + id + ".meta");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->length, 200000);
    // 200000 bytes need 4 blocks of 65536, the last holding 3392 bytes. Four set bits make the
    // byte 0x0F, which is "Dw==" in base64.
    EXPECT_EQ(meta->bits, "Dw=="); // blocks 0 to 3, the last one short
}

TEST_F(Store, SameKeySharesOneResourceUntilTheLastRelease) {
    serve("/a.flac", 100000);
    auto a = open("k", "/a.flac");
    auto b = open("k", "/a.flac");
    EXPECT_EQ(a, b);
    a->totalLength();
    cache->release(a);
    EXPECT_EQ(b->totalLength(), 100000); // still open
    cache->release(b);
    char byte;
    // The handle still points at the object after the last release, but a read through it must
    // fail and not fetch again.
    EXPECT_EQ(errorOf([&] { b->readAt(0, &byte, 1); }), "closed");
    auto c = open("k", "/a.flac");
    EXPECT_NE(c, b);
    cache->release(c);
}

// A reader whose address failed may still hold the resource when the same file opens again at a new
// address: the next fetch goes to the new one.
TEST_F(Store, AReopenWhileStillHeldFetchesFromTheNewAddress) {
    const QByteArray bytes = serve("/good.flac", 20 * B);
    peer.route("*", "/bad.flac", [](const FakeRequest &) { return FakeResponse::code(500); });
    auto failed = open("k", "/bad.flac");
    EXPECT_FALSE(errorOf([&] { failed->totalLength(); }).isEmpty());
    auto again = open("k", "/good.flac");
    ASSERT_EQ(again, failed);
    EXPECT_EQ(again->totalLength(), 20 * B);
    QByteArray got(16, 0);
    EXPECT_EQ(again->readAt(0, got.data(), got.size()), 16);
    EXPECT_EQ(got, bytes.left(16));
    // A holder with no address of its own leaves the working one in place (past the first run's blocks).
    auto none = cache->acquire("k", nullptr);
    EXPECT_EQ(none->readAt(12 * B, got.data(), got.size()), 16);
    EXPECT_EQ(got, bytes.mid(12 * B, 16));
    // All three handles are one resource, yet each acquire is matched by its own release.
    cache->release(failed);
    cache->release(again);
    cache->release(none);
}

TEST_F(Store, MetadataLackingAKeyIsDroppedWithItsData) {
    const QString id = MediaCache::idFor("k");
    plant(mediaDir(), "k", 100000, 2, false, 1);
    QFile meta(mediaDir() + "/" + id + ".meta");
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    // Everything but the access time is there and agrees with the data ("Aw==" is 0x03, blocks 0
    // and 1), so only the absent key can cause the drop.
    meta.write(R"({"length":100000,"bits":"Aw==","pinned":false})");
    meta.close();
    const QByteArray src = serve("/a.flac", 100000);
    auto r = open("k", "/a.flac");
    // Checked before any read: opening the resource is what discards the old data, and the length
    // is then unknown (-1) until fetched.
    EXPECT_FALSE(QFile::exists(mediaDir() + "/" + id + ".data"));
    EXPECT_EQ(r->knownLength(), -1);
    QByteArray buf(100000, 0);
    EXPECT_EQ(r->readAt(0, buf.data(), 100000), 100000);
    EXPECT_EQ(buf, src);
    cache->release(r);
}

TEST_F(Store, UndecodableBitsKeepTheLength) {
    const QString id = MediaCache::idFor("k");
    plant(mediaDir(), "k", 100000, 2, false, 1);
    // Asterisks are not base64, so no block can be taken as present although the data file is
    // full; the length beside them is still used.
    ASSERT_TRUE((CacheMeta{100000, QStringLiteral("***"), false, 1}.write(mediaDir() + "/" + id + ".meta")));
    auto r = cache->acquire("k", {});
    EXPECT_EQ(r->knownLength(), 100000);
    EXPECT_FALSE(r->isComplete());
    cache->release(r);
}

TEST_F(Store, IsComplete) {
    plant(mediaDir(), "empty", 0, 0, false, 1);
    plant(mediaDir(), "full", 100000, 2, false, 1);
    // 200000 bytes need 4 blocks and only 2 are marked, whereas the 100000 bytes of "full" need
    // just 2.
    plant(mediaDir(), "half", 200000, 2, false, 1);
    plant(mediaDir(), "nodata", 100000, 2, false, 1);
    // The metadata left behind claims every block, so this shows that it is not believed without
    // its data file.
    QFile::remove(mediaDir() + "/" + MediaCache::idFor("nodata") + ".data");
    plant(mediaDir(), "unknown", -1, 0, false, 1);
    // Lengths whose block count would overflow (the largest integer below 2^63 a double holds) or
    // past any real file: never complete, and an open resource does not believe them either.
    plant(mediaDir(), "huge", 9223372036854774784, 0, false, 1);
    // One byte past 2^40. The cast comes before the shift because an int cannot be shifted by 40.
    plant(mediaDir(), "past", (qint64(1) << 40) + 1, 0, false, 1);
    EXPECT_FALSE(cache->isComplete("huge"));
    EXPECT_FALSE(cache->isComplete("past"));
    for (const char *key : {"huge", "past"}) {
        auto h = cache->acquire(key, {});
        EXPECT_FALSE(h->isComplete()) << key;
        EXPECT_EQ(h->knownLength(), -1) << key;
        cache->release(h);
    }
    EXPECT_TRUE(cache->isComplete("empty"));
    EXPECT_TRUE(cache->isComplete("full"));
    EXPECT_FALSE(cache->isComplete("half"));
    EXPECT_FALSE(cache->isComplete("nodata"));
    EXPECT_FALSE(cache->isComplete("unknown"));
    EXPECT_FALSE(cache->isComplete("never seen"));
    auto r = cache->acquire("full", {});
    EXPECT_TRUE(cache->isComplete("full")); // answered by the open resource
    cache->release(r);
}

TEST_F(Store, ScanCountsWholeBlocksUntilTheNextSave) {
    plant(mediaDir(), "k", 100000, 2, false, 1000);
    cache.reset();
    makeCache();
    cache->waitForTrims();
    // The scan counts 2 whole blocks, 2 * 65536 = 131072, for a file of 100000 bytes.
    EXPECT_TRUE(testutil::spinUntil([&] { return cache->usage().cachedBytes == 131072; }));
    auto r = cache->acquire("k", {});
    r->pin();
    // Pinning saves the metadata, which replaces the rounded figure with the true length, in both
    // the cached and the pinned total.
    EXPECT_TRUE(testutil::spinUntil([&] { return cache->usage() == MediaCache::Usage{100000, 100000}; }));
    cache->release(r);
}

TEST_F(Store, ZeroLimitEvictsEveryUnpinnedClosedFile) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    plant(mediaDir(), "old", 100000, 2, false, now - 3000);
    plant(mediaDir(), "pinned", 100000, 2, true, now - 4000);
    plant(mediaDir(), "open", 100000, 2, false, now - 5000);
    plant(mediaDir(), "newer", 100000, 2, false, now - 1000);
    cache.reset();
    makeCache();
    cache->waitForTrims();
    auto openOne = cache->acquire("open", {});
    // Lowered only after the starting trims are over, so the planted files are all still there
    // when the release below sets off the eviction.
    limit = 0;
    plant(mediaDir(), "released", 100000, 2, false, now);
    auto released = cache->acquire("released", {});
    cache->release(released);
    cache->waitForTrims();
    EXPECT_FALSE(onDisk(mediaDir(), "old"));
    EXPECT_FALSE(onDisk(mediaDir(), "newer"));
    EXPECT_FALSE(onDisk(mediaDir(), "released"));
    EXPECT_TRUE(onDisk(mediaDir(), "pinned"));
    // This file has the oldest access time of all, so being open is what spares it.
    EXPECT_TRUE(onDisk(mediaDir(), "open"));
    EXPECT_TRUE(cache->isComplete("open"));
    // Two files of 2 blocks remain, 4 * 65536 = 262144 bytes, and half of that is pinned.
    EXPECT_TRUE(testutil::spinUntil([&] { return cache->usage() == MediaCache::Usage{262144, 131072}; }));
    cache->release(openOne); // its own release evicts it
    cache->waitForTrims();
    EXPECT_FALSE(onDisk(mediaDir(), "open"));
    EXPECT_TRUE(onDisk(mediaDir(), "pinned"));
}

TEST_F(Store, EvictsOldestFirstDownToTheLimit) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    plant(mediaDir(), "a", 4 * B, 4, false, now - 4000);
    plant(mediaDir(), "b", 4 * B, 4, false, now - 3000);
    plant(mediaDir(), "c", 4 * B, 4, false, now - 2000);
    plant(mediaDir(), "d", 4 * B, 4, true, now - 5000);
    cache.reset();
    makeCache();
    cache->waitForTrims();
    // The four files hold 16 blocks. Dropping a leaves 12, still over 9; dropping b leaves 8, so
    // eviction stops before c. Although d is the oldest, its pin keeps it.
    limit = 9 * B; // d (pinned) and c fit
    auto c = cache->acquire("c", {});
    cache->release(c); // saves: c is now the newest
    cache->waitForTrims();
    EXPECT_FALSE(onDisk(mediaDir(), "a"));
    EXPECT_FALSE(onDisk(mediaDir(), "b"));
    EXPECT_TRUE(onDisk(mediaDir(), "c"));
    EXPECT_TRUE(onDisk(mediaDir(), "d"));
}

TEST_F(Store, UnpinLetsAFileGo) {
    plant(mediaDir(), "p", 100000, 2, true, 1);
    cache.reset();
    makeCache();
    cache->waitForTrims();
    limit = 0;
    cache->unpin("missing"); // no metadata: nothing changes, no trim
    cache->waitForTrims();
    EXPECT_TRUE(onDisk(mediaDir(), "p"));
    // No resource is open here, so the unpin itself has to start the trim that removes the file.
    cache->unpin("p");
    cache->waitForTrims();
    EXPECT_FALSE(onDisk(mediaDir(), "p"));

    // Open: the flag is saved now, the final release trims.
    plant(mediaDir(), "q", 100000, 2, true, 1);
    auto q = cache->acquire("q", {});
    cache->unpin("q");
    EXPECT_FALSE(CacheMeta::read(mediaDir() + "/" + MediaCache::idFor("q") + ".meta")->pinned);
    EXPECT_TRUE(onDisk(mediaDir(), "q"));
    cache->release(q);
    cache->waitForTrims();
    EXPECT_FALSE(onDisk(mediaDir(), "q"));
}

TEST_F(Store, ClearUnpinnedKeepsDownloads) {
    plant(mediaDir(), "a", 100000, 2, false, 1);
    plant(mediaDir(), "p", 100000, 2, true, 1);
    cache.reset();
    makeCache();
    // The limit has not been lowered, so a goes because of this call and not for want of room.
    cache->clearUnpinned();
    cache->waitForTrims();
    EXPECT_FALSE(onDisk(mediaDir(), "a"));
    EXPECT_TRUE(onDisk(mediaDir(), "p"));
    EXPECT_TRUE(testutil::spinUntil([&] { return cache->usage() == MediaCache::Usage{131072, 131072}; }));
}

TEST_F(Store, AcquireNeverOpensFilesBeingEvicted) {
    // Many rounds of release (trim with limit 0) racing acquire of the same key: every acquire sees
    // either the whole file or nothing, never a data file without its metadata.
    const QByteArray src = serve("/a.flac", 300000);
    limit = 0;
    for (int i = 0; i < 40; ++i) {
        auto r = open("k", "/a.flac");
        QByteArray buf(300000, 0);
        ASSERT_EQ(r->readAt(0, buf.data(), 300000), 300000);
        ASSERT_EQ(buf, src);
        // There is deliberately no wait for trims here: the next round's open must be able to meet
        // the eviction this release starts.
        cache->release(r);
    }
}
