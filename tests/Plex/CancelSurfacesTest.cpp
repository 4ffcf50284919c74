// A request cancelled while a caller would swallow its failure (a yes/no check, a fallback, an optional
// extra) still reaches that caller's caller as a cancel, and no fallback request goes out after it.
#include "Core/CancelledError.h"
#include "JellyfinFixture.h"

#include <QNetworkReply>

namespace {

FakeResponse silence() {
    FakeResponse r;
    r.blackHole = true;
    return r;
}

using testutil::await;

struct CancelSurfacesTest : JellyfinFixture {
    // Aborts every request the Http has in flight: what a shutdown or a cancel does to a reply.
    void abortAll() {
        for (QNetworkReply *r : http.findChildren<QNetworkReply *>())
            if (!r->isFinished())
                r->abort();
    }
};

} // namespace

TEST_F(CancelSurfacesTest, ACancelInsideACallThatSwallowsFailuresIsStillACancel) {
    struct Case {
        const char *name;
        QString held;                        // the path whose request is cancelled
        std::function<QCoro::Task<>()> call; // awaits the operation, ignoring its answer
        QString neverAsked;                  // a fallback that must not go out after the cancel
    };
    startWithSongs({10});
    auto c = client();
    const QString perUser = "/Users/" + fake->options().userId + "/Views";
    const Case cases[] = {
        {"Http::ok", "/System/Ping",
         [&]() -> QCoro::Task<> { co_await http.ok(HttpRequest(peer.url("/System/Ping"))); }, QString()},
        // Held paths stay held: the folder paths are asked after the views, so they go first.
        {"sections, folder paths", "/Library/VirtualFolders", [&]() -> QCoro::Task<> { co_await c->musicSections(); },
         QString()},
        {"sections, first path", "/UserViews", [&]() -> QCoro::Task<> { co_await c->musicSections(); }, perUser},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        peer.route("*", k.held, [](const FakeRequest &) { return silence(); });
        peer.clearRequests();
        bool cancelled = false, other = false, returned = false;
        std::function<QCoro::Task<>()> call = k.call;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await call();
                returned = true;
            } catch (const CancelledError &) {
                cancelled = true;
            } catch (...) {
                other = true;
            }
        };
        QCoro::Task<> task = run();
        ASSERT_TRUE(testutil::spinUntil([&] { return !sent(k.held).empty(); }));
        abortAll();
        ASSERT_TRUE(testutil::spinUntil([&] { return cancelled || other || returned; }));
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(other);
        EXPECT_FALSE(returned);
        if (!k.neverAsked.isEmpty()) {
            testutil::spinFor(50);
            EXPECT_TRUE(sent(k.neverAsked).empty());
        }
    }
}
