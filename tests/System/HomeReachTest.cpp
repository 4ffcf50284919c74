/*
 * Tests how the reachability check decides between home and away, using fake HTTP peers on the
 * local machine. A test lists servers in the settings, gives the peers their answers, then starts
 * a pass and waits for its result in a spinning event loop. Two clocks are moved by hand: a
 * nanosecond counter ages the kept answer, and the delay source fires the repeated pass after a
 * network change. The network traffic itself runs in real time, so checks that something was not
 * sent wait a short while first.
 */
#include "System/HomeReach.h"

#include "Core/Connectivity.h"
#include "Core/MemorySecretStore.h"
#include "Core/NetworkPath.h"
#include "Core/Settings.h"
#include "Plex/ServerList.h"
#include "support/FakePeer.h"
#include "support/ManualDelays.h"
#include "support/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using testutil::spinUntil;

namespace {

// In nanoseconds, the unit of the clock handed to HomeReach.
constexpr qint64 second = 1'000'000'000;

MediaServer server(MediaServer::Kind kind, const QString &url) {
    MediaServer s;
    s.kind = kind;
    s.url = url;
    // A token is set so that the probe table can show it is not sent along.
    s.token = QStringLiteral("secret-token");
    return s;
}

// The order of the members matters: reach holds pointers to the settings, the connectivity and the
// delays, and is declared after them so that it is destroyed first.
class HomeReachTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings{dir.path(), &secrets};
    Connectivity net;
    ManualDelays delays;
    qint64 now = 100 * second;
    FakePeer peer;
    std::unique_ptr<HomeReach> reach;
    int heard = 0;

    void SetUp() override {
        // Off by default, so a test's requests come from the servers it lists; those that want the
        // stem server turn it on.
        settings.setStemServerOff(true);
        reach = std::make_unique<HomeReach>(
            &settings, &net, [this] { return now; }, &delays);
        reach->onHomeChange([this] { ++heard; });
    }

    // Starts a call; the answer lands in the returned slot.
    std::shared_ptr<std::optional<bool>> start() {
        auto slot = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing, as the temporary closure is gone once the coroutine first
        // suspends, and captures would go with it. Parameters live in the coroutine's own frame,
        // and the shared slot outlasts a test that gives up waiting.
        [](HomeReach *r, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await r->reachable();
        }(reach.get(), slot);
        return slot;
    }

    bool ask() {
        auto slot = start();
        // If the wait runs out, the test fails here and false is returned, so the caller goes on
        // without reading an empty slot.
        EXPECT_TRUE(spinUntil([&] { return slot->has_value(); }));
        return slot->value_or(false);
    }

    void answerAt(const QString &path, int status) { answerAt(peer, path, status); }
    static void answerAt(FakePeer &p, const QString &path, int status) {
        p.route("GET", path, [status](const FakeRequest &) { return FakeResponse::code(status); });
    }
};

TEST_F(HomeReachTest, ProbeTable) {
    struct Row {
        const char *name;
        QList<MediaServer::Kind> servers; // all at the row's peer
        int identity;                     // status of "/identity"; 0: black hole
        int jellyfin;                     // status of "/System/Info/Public"; 0: black hole
        bool stemOn;
        int stem; // status of "/api/info"
        bool expected;
        QStringList asked;  // one GET each, no more
        QString answeredBy; // its answer ends the pass: the others may be aborted before they are sent
    };
    // A status shows whether something useful is there, not whether the request was allowed: 401
    // and 404 count as reached, while 500, 502 and 503 do not. One good answer is enough, so the
    // first row is true although its second server stays silent.
    const Row rows[] = {
        {"401 beats a black hole",
         {MediaServer::Kind::plex, MediaServer::Kind::jellyfin},
         401,
         0,
         false,
         0,
         true,
         {"/identity", "/System/Info/Public"},
         "/identity"},
        {"stem server 503 only", {}, 0, 0, true, 503, false, {"/api/info"}, {}},
        {"404 counts as an answer",
         {MediaServer::Kind::jellyfin},
         0,
         404,
         false,
         0,
         true,
         {"/System/Info/Public"},
         "/System/Info/Public"},
        {"500 everywhere", {MediaServer::Kind::plex}, 500, 0, true, 502, false, {"/identity", "/api/info"}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A peer of its own: an aborted probe that reaches it late is not counted in the next row.
        FakePeer rowPeer;
        // The catch-all leaves requests hanging; the routes added below take over the paths whose
        // status is not 0.
        rowPeer.route("*", "*", [](const FakeRequest &) {
            FakeResponse r;
            r.blackHole = true;
            return r;
        });
        if (row.identity)
            answerAt(rowPeer, "/identity", row.identity);
        if (row.jellyfin)
            answerAt(rowPeer, "/System/Info/Public", row.jellyfin);
        if (row.stem)
            answerAt(rowPeer, "/api/info", row.stem);
        QList<MediaServer> list;
        for (auto kind : row.servers)
            list << server(kind, rowPeer.base().toString());
        ServerList::setServers(settings, list);
        settings.setStemServerOff(!row.stemOn);
        // The closing slash must not show up in the path: the request is still expected at
        // "/api/info".
        settings.setStemUrl(rowPeer.base().toString() + "/");
        // The settings have changed, but an answer kept from the row before would still be served.
        // 30 s is past the 20 s it is kept.
        now += 30 * second; // nothing kept

        EXPECT_EQ(ask(), row.expected);
        EXPECT_EQ(reach->last(), row.expected);
        // Without a good answer the pass needs every server's reply, so the number of requests is
        // fixed. With one, the others may or may not have got out, and the answering path alone is
        // certain.
        if (row.answeredBy.isEmpty())
            EXPECT_TRUE(spinUntil([&] { return int(rowPeer.requests().size()) == row.asked.size(); }));
        else
            EXPECT_EQ(rowPeer.count(row.answeredBy), 1);
        QStringList asked;
        for (const FakeRequest &r : rowPeer.requests()) {
            asked << r.path;
            EXPECT_EQ(r.method, "GET");
            // Probes carry no credentials, though every listed server has a token.
            EXPECT_TRUE(r.header("Authorization").isEmpty());
            EXPECT_TRUE(r.header("X-Plex-Token").isEmpty());
            EXPECT_TRUE(r.header("Cookie").isEmpty());
        }
        // The probes run side by side and may arrive in any order, so both lists are sorted before
        // they are compared.
        asked.sort();
        QStringList want = row.asked;
        want.sort();
        if (row.answeredBy.isEmpty())
            EXPECT_EQ(asked, want);
        else
            for (const QString &path : asked)
                EXPECT_TRUE(asked.count(path) == 1 && want.contains(path)) << path.toStdString();
    }
}

TEST_F(HomeReachTest, AnswerAbortsTheBlackHole) {
    // The black hole on a peer of its own, so that the answer can wait until it holds its request: one
    // aborted before it was sent would never reach it.
    FakePeer hole;
    hole.route("GET", "/System/Info/Public", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    // The 401 is held back until the other probe has arrived, which makes sure there is a request
    // to abort.
    peer.route("GET", "/identity", [&hole](const FakeRequest &) {
        testutil::holdUntil([&] { return hole.count("/System/Info/Public") > 0; });
        return FakeResponse::code(401);
    });
    ServerList::setServers(settings, {server(MediaServer::Kind::plex, peer.base().toString()),
                                      server(MediaServer::Kind::jellyfin, hole.base().toString())});
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(ask());
    // Shows that the answer ended the pass, not the overall time limit.
    EXPECT_LT(t.elapsed(), HomeReach::overallTimeoutMs);
    // The hole notices the closed connection a little after the answer is in, hence the wait.
    EXPECT_TRUE(spinUntil([&] { return hole.aborted().size() == 1; }));
    ASSERT_EQ(hole.aborted().size(), 1u);
    EXPECT_EQ(hole.aborted()[0].path, "/System/Info/Public");
}

TEST_F(HomeReachTest, StemServerOffIsNotAsked) {
    // A 200 would make the result true, so a false below can't come from a bad reply.
    answerAt("/api/info", 200);
    settings.setStemUrl(peer.base().toString());
    settings.setStemServerOff(true);
    EXPECT_FALSE(ask());
    // The condition is never met, so this simply runs the event loop for 100 ms, giving an
    // unwanted request time to arrive.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(peer.requests().size(), 0u);
}

TEST_F(HomeReachTest, NothingToAskIsAwayWithoutARequest) {
    // Home is assumed until a pass says otherwise, so a first result of false is a change and is
    // heard once.
    ASSERT_TRUE(reach->home());
    EXPECT_FALSE(ask());
    EXPECT_FALSE(reach->home());
    EXPECT_FALSE(reach->last());
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(peer.requests().size(), 0u);
    // The same answer again publishes nothing.
    now += 30 * second;
    EXPECT_FALSE(ask());
    EXPECT_EQ(heard, 1);
}

TEST_F(HomeReachTest, SlashEndedAddressAsksExactlyIdentity) {
    answerAt("/identity", 200);
    ServerList::setServers(settings,
                           {server(MediaServer::Kind::plex, QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()))});
    EXPECT_TRUE(ask());
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].target, "/identity");
    EXPECT_EQ(heard, 0); // true equals the starting answer
}

TEST_F(HomeReachTest, KeptAnswerAndNetworkChange) {
    answerAt("/identity", 200);
    ServerList::setServers(settings, {server(MediaServer::Kind::plex, peer.base().toString())});
    EXPECT_TRUE(ask());
    EXPECT_EQ(peer.count("/identity"), 1);

    // Still fresh after 5 s, so the second answer comes without another request.
    now += 5 * second;
    EXPECT_TRUE(ask());
    EXPECT_EQ(peer.count("/identity"), 1);

    // The network changes: the kept answer goes at once, a pass follows 1.5 s later on its own.
    peer.clearRoutes();
    answerAt("/identity", 503);
    net.apply(NetworkPath{true, true, false});
    // One millisecond short of the delay, nothing may be sent yet. The short spin lets a request
    // that went out too early show up. Dropping the kept answer does not change home(), which
    // stays true until the new pass has ended.
    delays.advance(HomeReach::reprobeMs - 1);
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(peer.count("/identity"), 1);
    EXPECT_TRUE(reach->home());
    delays.advance(1);
    EXPECT_TRUE(spinUntil([&] { return !reach->home(); }));
    EXPECT_EQ(peer.count("/identity"), 2);
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(reach->last());

    // After 20 s the kept answer counts as none.
    now += HomeReach::keepNanos;
    // The second pass ran with the clock at 105 s, and it now reads 125 s. An age of exactly 20 s
    // already counts as too old, so a third request goes out.
    EXPECT_FALSE(ask());
    EXPECT_EQ(peer.count("/identity"), 3);
}

TEST_F(HomeReachTest, TwoCallersShareOnePass) {
    peer.route("GET", "/identity", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::code(200);
        // The delay keeps the first pass open while the second caller arrives. With an instant
        // reply the kept answer could serve the second one and hide a missing share.
        r.delayMs = 100;
        return r;
    });
    ServerList::setServers(settings, {server(MediaServer::Kind::plex, peer.base().toString())});
    auto a = start();
    auto b = start();
    ASSERT_TRUE(spinUntil([&] { return a->has_value() && b->has_value(); }));
    EXPECT_TRUE(**a);
    EXPECT_TRUE(**b);
    EXPECT_EQ(peer.count("/identity"), 1);
}

} // namespace
