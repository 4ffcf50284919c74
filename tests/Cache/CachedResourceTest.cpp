#include "CacheFixture.h"
#include "Core/TransportError.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <thread>

namespace {

QByteArray readBytes(CachedResource &r, qint64 offset, qint64 count) {
    QByteArray out(count, Qt::Uninitialized);
    const qint64 n = r.readAt(offset, out.data(), count);
    out.truncate(qMax<qint64>(n, 0));
    return out;
}
} // namespace

using Resource = CacheFixture;

TEST_F(Resource, FirstReadAsksFirstRunAndLearnsTheLength) {
    const QByteArray src = serve("/a.flac", 3000000);
    auto r = open("k", "/a.flac");
    EXPECT_EQ(r->knownLength(), -1);
    EXPECT_EQ(readBytes(*r, 0, 1000), src.left(1000));
    EXPECT_EQ(ranges("/a.flac"), std::vector<QByteArray>{"bytes=0-524287"});
    EXPECT_EQ(r->knownLength(), 3000000);
    EXPECT_EQ(r->totalLength(), 3000000);
    cache->release(r);
}

TEST_F(Resource, ReadsReturnTheSourceBytes) {
    const QByteArray src = serve("/a.flac", 3000000);
    auto r = open("k", "/a.flac");
    QRandomGenerator gen(7);
    for (int i = 0; i < 60; ++i) {
        const qint64 off = gen.bounded(3000000);
        const qint64 count = gen.bounded(1, 300000);
        ASSERT_EQ(readBytes(*r, off, count), src.mid(off, count)) << off << " " << count;
    }
    struct Case {
        qint64 offset, count, expect;
    } cases[] = {
        {3000000, 10, -1},             // at the end
        {3000001, 10, -1},             // past it
        {-5, 10, -1},                  // before the start
        {100, 0, 0},                   // nothing asked
        {2999990, 100, 10},            // across the last, short block
        {45 * B, B, 3000000 - 45 * B}, // the short block itself
    };
    for (const auto &c : cases) {
        QByteArray buf(qMax<qint64>(c.count, 1), 0);
        EXPECT_EQ(r->readAt(c.offset, buf.data(), c.count), c.expect) << c.offset;
        if (c.expect > 0) {
            EXPECT_EQ(buf.left(c.expect), src.mid(c.offset, c.expect));
        }
    }
    cache->release(r);
}

TEST_F(Resource, TwoReadersOfOneMissingBlockMakeOneRequest) {
    const QByteArray src = serve("/a.flac", 1000000);
    serveWith("/a.flac", [](FakeResponse &r) { r.delayMs = 200; });
    // The second reader waits out the first one's slow answer; on a loaded machine that takes longer than
    // the fixture's short limit, which is not what this case is about.
    cache->timing.waitLimitMs = 20000;
    auto r = open("k", "/a.flac");
    QByteArray got1, got2;
    QString error1, error2;
    std::thread t1([&] { error1 = errorOf([&] { got1 = readBytes(*r, 10, 100); }); });
    std::thread t2([&] { error2 = errorOf([&] { got2 = readBytes(*r, 20, 100); }); });
    t1.join();
    t2.join();
    EXPECT_EQ(error1, "");
    EXPECT_EQ(error2, "");
    EXPECT_EQ(got1, src.mid(10, 100));
    EXPECT_EQ(got2, src.mid(20, 100));
    EXPECT_EQ(peer.count("/a.flac"), 1);
    cache->release(r);
}

TEST_F(Resource, ServerIgnoringRangeStillFillsTheFile) {
    // The larger file outruns the writer, so the network thread must pause and resume the body.
    for (qint64 size : {qint64(1500000), qint64(24) << 20}) {
        const QByteArray src = serve("/a.flac", size);
        serveWith("/a.flac", [](FakeResponse &r) { r.ignoreRange = true; });
        peer.clearRequests();
        auto r = open(QString::number(size), "/a.flac");
        EXPECT_EQ(readBytes(*r, 700000, 10), src.mid(700000, 10));
        EXPECT_TRUE(r->isComplete());
        EXPECT_TRUE(readBytes(*r, 0, size) == src);
        EXPECT_EQ(peer.count("/a.flac"), 1);
        cache->release(r);
    }
}

TEST_F(Resource, PartialAnswerWithoutTotalRaisesAndFreesItsClaims) {
    const QByteArray src = serve("/a.flac", 1000000);
    serveWith("/a.flac", [](FakeResponse &r) { r.hideTotal = true; });
    auto r = open("k", "/a.flac");
    EXPECT_EQ(errorOf([&] { readBytes(*r, 0, 10); }), "server sent no length");
    peer.serveFile("/a.flac", files["/a.flac"]);
    EXPECT_EQ(readBytes(*r, 0, 10), src.left(10)); // the claim was freed: this read fetches again
    // Once the length is known, "/*" answers are fine.
    serveWith("/a.flac", [](FakeResponse &r) { r.hideTotal = true; });
    EXPECT_EQ(readBytes(*r, 900000, 10), src.mid(900000, 10));
    cache->release(r);
}

TEST_F(Resource, PartialAnswerWithoutContentRangeTellsWhatIsMissing) {
    const QByteArray src = serve("/a.flac", 1000000);
    // Fewer bytes than asked and no Content-Range: nothing tells the length, nor which bytes these are.
    peer.route("*", "/a.flac", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::code(206);
        r.body = QByteArray(1000, 'x');
        return r;
    });
    auto r = open("k", "/a.flac");
    EXPECT_EQ(errorOf([&] { readBytes(*r, 0, 10); }), "server sent no length");
    peer.serveFile("/a.flac", files["/a.flac"]);
    EXPECT_EQ(readBytes(*r, 0, 10), src.left(10));
    // With the length known, the same answer is a wrong range.
    peer.route("*", "/a.flac", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::code(206);
        r.body = QByteArray(1000, 'x');
        return r;
    });
    EXPECT_EQ(errorOf([&] { readBytes(*r, 900000, 10); }), "server sent the wrong range");
    cache->release(r);
}

TEST_F(Resource, HttpErrorNamesHostPortAndPathButNoQuery) {
    auto r = open("k", "/missing.flac?X-Token=secret");
    const QString msg = errorOf([&] { readBytes(*r, 0, 10); });
    EXPECT_EQ(msg, QStringLiteral("HTTP 404 fetching media from 127.0.0.1:%1/missing.flac").arg(peer.port()));
    EXPECT_FALSE(msg.contains("secret"));
    cache->release(r);
    // The path as the listener reads it, not as it travels.
    auto song = open("s", "/Music/01%20Song.flac");
    EXPECT_EQ(errorOf([&] { readBytes(*song, 0, 10); }),
              QStringLiteral("HTTP 404 fetching media from 127.0.0.1:%1/Music/01 Song.flac").arg(peer.port()));
    cache->release(song);
}

TEST_F(Resource, NoUrlRaises) {
    auto r = cache->acquire("k", [] { return std::optional<QUrl>(); });
    EXPECT_EQ(errorOf([&] { r->totalLength(); }), "no URL");
    cache->release(r);
}

TEST_F(Resource, CloseWakesAWaitingReader) {
    serve("/a.flac", 1000000);
    serveWith("/a.flac", [](FakeResponse &r) { r.blackHole = true; });
    // The reader would give up on its own only after ten minutes: a close that did not wake it hangs.
    cache->timing.waitLimitMs = cache->timing.requestTimeoutMs = 600000;
    auto r = open("k", "/a.flac");
    QString msg;
    QElapsedTimer t;
    std::thread reader([&] { msg = errorOf([&] { readBytes(*r, 0, 10); }); });
    ASSERT_TRUE(testutil::spinUntil([&] { return peer.count("/a.flac") == 1; }));
    t.start();
    cache->release(r);
    reader.join();
    EXPECT_EQ(msg, "closed");
    EXPECT_LT(t.elapsed(), testutil::kHangMs);
    EXPECT_EQ(errorOf([&] { readBytes(*r, 0, 10); }), "closed");
}

TEST_F(Resource, BodyCutShortMarksOnlyWholeBlocks) {
    const QByteArray src = serve("/a.flac", 1000000);
    const QString file = files["/a.flac"];
    struct Case {
        const char *name;
        bool whole;
    } cases[] = {{"partial answer", false}, {"whole-file answer", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cache.reset();
        QDir(mediaDir()).removeRecursively();
        makeCache();
        // The first answer is cut; later asks for the start fail, so a read of the start can only
        // succeed from disk (Qt may also resend the cut request on its own: it gets the 503 too).
        auto first = std::make_shared<std::atomic<bool>>(true);
        peer.route("*", "/a.flac", [file, first, whole = c.whole](const FakeRequest &req) {
            FakeResponse r;
            r.file = file;
            if (first->exchange(false)) {
                r.cutAfter = 3 * B + 100;
                r.ignoreRange = whole;
            } else if (req.header("Range").startsWith("bytes=0-")) {
                r = FakeResponse::code(503);
            }
            return r;
        });
        auto r = open("k", "/a.flac");
        EXPECT_EQ(errorOf([&] { readBytes(*r, 0, 10); }), "connection ended early");
        EXPECT_FALSE(r->isComplete());
        // The three whole blocks are kept and right; nothing after them is.
        peer.clearRequests();
        EXPECT_EQ(readBytes(*r, 0, 3 * B), src.left(3 * B));
        EXPECT_EQ(readBytes(*r, 3 * B, 1000), src.mid(3 * B, 1000));
        const auto asked = ranges("/a.flac");
        EXPECT_NE(std::find(asked.begin(), asked.end(), "bytes=196608-720895"), asked.end());
        cache->release(r);
    }
}

TEST_F(Resource, ReaderWaitingOnAStalledFetchTimesOut) {
    const QByteArray src = serve("/a.flac", 1000000);
    // The fetch stalls until the second reader has given up, however slowly the machine runs.
    auto answer = std::make_shared<std::atomic<bool>>(false);
    serveWith("/a.flac", [answer](FakeResponse &) { testutil::holdUntil([&] { return answer->load(); }); });
    cache->timing.requestTimeoutMs = testutil::kHangMs;
    auto r = open("k", "/a.flac");
    QByteArray first;
    std::thread fetcher([&] { first = readBytes(*r, 0, 10); });
    ASSERT_TRUE(testutil::spinUntil([&] { return peer.count("/a.flac") == 1; }));
    EXPECT_EQ(errorOf([&] { readBytes(*r, 5, 10); }), "timed out waiting for data");
    *answer = true;
    fetcher.join();
    EXPECT_EQ(first, src.left(10));
    cache->release(r);
}

TEST_F(Resource, FailedFetchLeavesTheBlockForTheNextReader) {
    const QByteArray src = serve("/a.flac", 1000000);
    peer.route("*", "/a.flac", [](const FakeRequest &) { return FakeResponse::code(503); });
    auto r = open("k", "/a.flac");
    const QString msg = errorOf([&] { readBytes(*r, 0, 10); });
    EXPECT_TRUE(msg.startsWith("HTTP 503 fetching media from 127.0.0.1:")) << msg.toStdString();
    peer.serveFile("/a.flac", files["/a.flac"]);
    EXPECT_EQ(readBytes(*r, 0, 10), src.left(10));
    cache->release(r);
}

TEST_F(Resource, WrongRangeIsNeverStored) {
    const QByteArray src = serve("/a.flac", 1000000);
    peer.route("*", "/a.flac", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::code(206);
        r.body = QByteArray(1000, 'x');
        r.header("Content-Range", "bytes 5-1004/1000000");
        return r;
    });
    auto r = open("k", "/a.flac");
    EXPECT_EQ(errorOf([&] { readBytes(*r, 0, 10); }), "server sent the wrong range");
    peer.serveFile("/a.flac", files["/a.flac"]);
    EXPECT_EQ(readBytes(*r, 0, 10), src.left(10));
    cache->release(r);
}

TEST_F(Resource, ChangedLengthDropsEveryCachedBlock) {
    serve("/a.flac", 1000000);
    auto r = open("k", "/a.flac");
    readBytes(*r, 0, 10);
    const QByteArray now = serve("/a.flac", 900000, 2); // the server's file was replaced
    EXPECT_EQ(errorOf([&] { readBytes(*r, 600000, 10); }), "media changed on the server");
    EXPECT_EQ(r->knownLength(), 900000);
    EXPECT_EQ(readBytes(*r, 0, 900000), now);
    cache->release(r);
}

TEST_F(Resource, BlocksSurviveTheResource) {
    const QByteArray src = serve("/a.flac", 1000000);
    auto r = open("k", "/a.flac");
    readBytes(*r, 0, 10);
    cache->release(r);
    peer.clearRequests();
    auto again = open("k", "/a.flac");
    EXPECT_EQ(again->knownLength(), 1000000);
    EXPECT_EQ(readBytes(*again, 0, 8 * B), src.left(8 * B));
    EXPECT_EQ(peer.count("/a.flac"), 0);
    cache->release(again);
}

TEST_F(Resource, PrefetchFillsFromTheReadHead) {
    const qint64 size = 100 * B + 123;
    const QByteArray src = serve("/a.flac", size);
    auto r = open("k", "/a.flac");
    EXPECT_EQ(readBytes(*r, 50 * B, 10), src.mid(50 * B, 10));
    r->prefetch();
    r->prefetch(); // one fill at a time
    ASSERT_TRUE(testutil::spinUntil([&] { return r->isComplete(); }));
    auto asked = ranges("/a.flac");
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(asked[0], "bytes=0-524287");
    EXPECT_EQ(asked[1], "bytes=3276800-3801087"); // blocks 50-57, the read
    // The fill asks two runs at a time (their order on the wire is free): first after the head,
    // 58-89 and 90 to the end (the short block 100), then round from block 8: 8-39 and 40-49.
    std::sort(asked.begin() + 2, asked.begin() + 4);
    std::sort(asked.begin() + 4, asked.end());
    EXPECT_EQ(asked[2], "bytes=3801088-5898239");
    EXPECT_EQ(asked[3], "bytes=5898240-6553722");
    EXPECT_EQ(asked[4], "bytes=2621440-3276799");
    EXPECT_EQ(asked[5], "bytes=524288-2621439");
    EXPECT_EQ(readBytes(*r, 0, size), src);
    cache->release(r);
}

TEST_F(Resource, DownloadAllReportsProgressAndStops) {
    const qint64 size = 200 * B;
    const QByteArray src = serve("/a.flac", size);
    serveWith("/a.flac", [](FakeResponse &r) { r.throttleBytesPerSec = 200 << 20; });
    auto r = open("k", "/a.flac");
    std::vector<std::pair<qint64, qint64>> seen;
    r->downloadAll([&](qint64 present, qint64 total) { seen.emplace_back(present, total); },
                   [&] { return seen.size() == 2; });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(qint64(40 * B), size)); // 8 blocks for the length, then 32
    EXPECT_EQ(seen[1], std::make_pair(qint64(72 * B), size));
    EXPECT_FALSE(r->isComplete());
    seen.clear();
    r->pin();
    r->downloadAll([&](qint64 present, qint64 total) { seen.emplace_back(present, total); }, [] { return false; });
    EXPECT_EQ(seen.back(), std::make_pair(size, size));
    EXPECT_TRUE(r->isComplete());
    EXPECT_EQ(readBytes(*r, 0, size), src);
    cache->release(r);
    EXPECT_TRUE(cache->isComplete("k"));
    EXPECT_TRUE(testutil::spinUntil([&] { return cache->usage() == MediaCache::Usage{size, size}; }));
}

TEST_F(Resource, StalledFillTimesOutWithATransportError) {
    serve("/a.flac", 100000);
    cache->timing.requestTimeoutMs = 300;
    serveWith("/a.flac", [](FakeResponse &r) { r.blackHole = true; });
    auto r = open("k", "/a.flac");
    try {
        r->totalLength();
        ADD_FAILURE() << "no error";
    } catch (const TransportError &e) {
        EXPECT_TRUE(e.timedOut());
        EXPECT_EQ(e.message(), QStringLiteral("The request timed out. (127.0.0.1:%1)").arg(peer.port()));
    }
    cache->release(r);
}

TEST_F(Resource, NoWriteAfterCloseReachesAnotherFile) {
    // A fill still streaming when the last holder lets go must stop at "closed", and its descriptor
    // number, reused by files opened right after, must never be written through.
    serve("/a.flac", 64 * B);
    serveWith("/a.flac", [](FakeResponse &r) { r.throttleBytesPerSec = 4 << 20; });
    auto r = open("k", "/a.flac");
    r->totalLength();
    QString msg;
    std::thread filler([&] { msg = errorOf([&] { r->downloadAll({}, [] { return false; }); }); });
    testutil::spinUntil([&] { return peer.count("/a.flac") >= 2; });
    cache->release(r);
    std::vector<std::unique_ptr<QFile>> others;
    for (int i = 0; i < 16; ++i) {
        auto f = std::make_unique<QFile>(tmp.filePath(QStringLiteral("other%1").arg(i)));
        ASSERT_TRUE(f->open(QIODevice::ReadWrite));
        f->write("untouched");
        f->flush();
        others.push_back(std::move(f));
    }
    filler.join();
    EXPECT_EQ(msg, "closed");
    for (auto &f : others) {
        f->seek(0);
        EXPECT_EQ(f->readAll(), "untouched");
    }
}
