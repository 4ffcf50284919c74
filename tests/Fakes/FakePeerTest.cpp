/*
 * Drives a fake HTTP server through real requests and checks both what the client receives and
 * what the server records. Each test builds its own peer, registers routes or a file, and then
 * calls fetch against the URL the peer hands out, so no state passes between tests. Route handlers
 * return a response whose fields can delay, throttle, cut or withhold the answer. The request log
 * and the list of abandoned requests are then read back from the same peer.
 */
#include "support/FakePeer.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testutil::fetch;

namespace {
// Byte i is (i * 7 + 3) mod 256: 3, 10, 17 and so on. As 7 is odd, the sequence repeats only after
// 256 bytes, so a slice that is off by one differs in every byte.
QByteArray pattern(int n) {
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 3);
    return b;
}
} // namespace

TEST(FakePeer, RoutesAndRecordsRequestsInOrder) {
    FakePeer peer;
    peer.route("GET", "/hello", [](const FakeRequest &r) {
        return FakeResponse::json("{\"q\":\"" + r.query.queryItemValue("x").toUtf8() + "\"}");
    });
    const auto got = fetch(peer.url("/hello?x=1"), {{"X-First", "a"}, {"X-Second", "b"}});
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "{\"q\":\"1\"}");
    EXPECT_EQ(fetch(peer.url("/missing")).status, 404);

    const auto log = peer.requests();
    // The unrouted request is logged too, hence two entries. Stops the test here on a mismatch,
    // because log[0] is indexed next.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/hello");
    EXPECT_EQ(log[0].header("x-first"), "a");
    // Header order is read from the raw list, where the names keep the case they were sent in. A
    // missing X-Second leaves second at -1 and fails the comparison below.
    int first = -1, second = -1;
    for (int i = 0; i < log[0].headers.size(); ++i) {
        if (log[0].headers[i].first == "X-First")
            first = i;
        if (log[0].headers[i].first == "X-Second")
            second = i;
    }
    EXPECT_LT(first, second);
    EXPECT_EQ(peer.count("/missing"), 1);
}

TEST(FakePeer, ServesByteRanges) {
    QTemporaryDir dir;
    const QString path = dir.filePath("blob.bin");
    const QByteArray data = pattern(100000);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    // QFile buffers writes, so close before serving or the peer could see a shorter file.
    f.close();
    FakePeer peer;
    peer.serveFile("/file", path);

    struct Case {
        QByteArray range;
        int status;
        qint64 from;
        qint64 len;
        QByteArray contentRange;
    };
    // The fourth case ends past the file and is clamped to its last byte: 99990 to 99999 is 10
    // bytes. The fifth starts exactly at the size, one past the last byte, so nothing can be
    // served.
    const Case cases[] = {
        {"", 200, 0, 100000, ""},
        {"bytes=0-65535", 206, 0, 65536, "bytes 0-65535/100000"},
        {"bytes=65536-", 206, 65536, 100000 - 65536, "bytes 65536-99999/100000"},
        {"bytes=99990-200000", 206, 99990, 10, "bytes 99990-99999/100000"},
        {"bytes=100000-", 416, 0, 0, "bytes */100000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        QList<QPair<QByteArray, QByteArray>> h;
        if (!c.range.isEmpty())
            h.append({"Range", c.range});
        const auto got = fetch(peer.url("/file"), h);
        EXPECT_EQ(got.status, c.status);
        if (c.status != 416) {
            EXPECT_EQ(got.body, data.mid(c.from, c.len));
        }
        EXPECT_EQ(got.header("Content-Range"), c.contentRange);
    }
}

TEST(FakePeer, StallsThrottlesCutsAndBlackHoles) {
    FakePeer peer;
    peer.route("GET", "/slow", [](const FakeRequest &) {
        auto r = FakeResponse::text("late");
        r.delayMs = 300;
        return r;
    });
    peer.route("GET", "/cut", [](const FakeRequest &) {
        auto r = FakeResponse::text(QByteArray(10000, 'x'));
        r.cutAfter = 100;
        return r;
    });
    peer.route("GET", "/hole", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    peer.route("GET", "/trickle", [](const FakeRequest &) {
        auto r = FakeResponse::text(QByteArray(4000, 'y'));
        r.throttleBytesPerSec = 10000;
        return r;
    });

    QElapsedTimer t;
    t.start();
    auto slow = fetch(peer.url("/slow"));
    EXPECT_EQ(slow.body, "late");
    // A floor slightly under the 300 ms delay allows for timer slack; with no ceiling, a busy
    // machine can't fail it.
    EXPECT_GE(t.elapsed(), 280);

    auto cut = fetch(peer.url("/cut"));
    EXPECT_NE(cut.error, QNetworkReply::NoError);
    EXPECT_LT(cut.body.size(), 10000);

    t.restart();
    // No answer ever comes, so the limit given to fetch has to end the call. The request must
    // still be counted.
    auto hole = fetch(peer.url("/hole"), {}, 400);
    EXPECT_NE(hole.error, QNetworkReply::NoError);
    EXPECT_TRUE(hole.body.isEmpty());
    EXPECT_EQ(peer.count("/hole"), 1);

    t.restart();
    auto trickle = fetch(peer.url("/trickle"));
    EXPECT_EQ(trickle.body.size(), 4000);
    EXPECT_GE(t.elapsed(), 250); // 4000 bytes at 10 kB/s is about 0.4 s
}

TEST(FakePeer, ListensOnSeveralLoopbackAddresses) {
    FakePeer peer({QHostAddress("127.0.0.1"), QHostAddress("127.0.0.2")});
    peer.route("GET", "/identity",
               [](const FakeRequest &r) { return FakeResponse::text(r.local.toString().toUtf8()); });
    // The index picks the listening address in constructor order, and the handler echoes the one
    // the request arrived on.
    EXPECT_EQ(fetch(peer.url("/identity", 0)).body, "127.0.0.1");
    EXPECT_EQ(fetch(peer.url("/identity", 1)).body, "127.0.0.2");
    EXPECT_THROW(FakePeer({QHostAddress("10.0.0.1")}), std::runtime_error);
}

TEST(FakePeer, StopDropsTheServer) {
    FakePeer peer;
    peer.route("GET", "/x", [](const FakeRequest &) { return FakeResponse::text("x"); });
    // Shows the route works first, so the later error can only come from stopping.
    EXPECT_EQ(fetch(peer.url("/x")).status, 200);
    peer.stop();
    EXPECT_NE(fetch(peer.url("/x"), {}, 1000).error, QNetworkReply::NoError);
}

TEST(FakePeer, SeesClientsAbandonPendingAnswers) {
    FakePeer peer;
    peer.route("GET", "/hole", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    peer.route("GET", "/slow", [](const FakeRequest &) {
        auto r = FakeResponse::text("late");
        r.delayMs = 2000;
        return r;
    });
    peer.route("GET", "/quick", [](const FakeRequest &) { return FakeResponse::text("now"); });

    EXPECT_EQ(fetch(peer.url("/quick")).body, "now");
    EXPECT_NE(fetch(peer.url("/hole"), {}, 200).error, QNetworkReply::NoError);
    EXPECT_NE(fetch(peer.url("/slow"), {}, 200).error, QNetworkReply::NoError);
    // The client returns before the server has necessarily noticed the disconnect, so wait. The
    // answered /quick must not be in the list, which leaves two.
    ASSERT_TRUE(testutil::spinUntil([&] { return peer.aborted().size() == 2; }));
    EXPECT_EQ(peer.aborted()[0].path, "/hole");
    EXPECT_EQ(peer.aborted()[1].path, "/slow");
    peer.clearRequests();
    EXPECT_TRUE(peer.aborted().empty());
}
