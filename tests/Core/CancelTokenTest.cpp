/*
 * Checks a cancel flag whose copies share one state and whose callbacks are tied to a QObject
 * context. A cancel posts the callbacks to the context's thread, where they run in a later
 * event-loop turn, and a context destroyed before that takes its callbacks with it.
 */
#include "Core/CancelToken.h"
#include "Core/CancelledError.h"
#include "support/TestUtil.h"

#include <QThread>
#include <gtest/gtest.h>

TEST(CancelToken, CopiesShareTheFlagAndCallbacksRunOnceOnTheirThread) {
    CancelToken token;
    const CancelToken copy = token;
    QObject ctx;
    std::vector<int> calls;
    Qt::HANDLE ranOn = nullptr;
    copy.onCancel(&ctx, [&] {
        calls.push_back(1);
        ranOn = QThread::currentThreadId();
    });
    copy.onCancel(&ctx, [&] { calls.push_back(2); });
    EXPECT_NO_THROW(copy.check());

    std::thread other([token] {
        token.cancel();
        // A repeated cancel must not post again: calls ends as {1, 2}, not {1, 2, 1, 2}.
        token.cancel();
    });
    // Joining does not turn this thread's event loop, so the posted callbacks are still pending
    // below.
    other.join();
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_THROW(copy.check(), CancelledError);
    EXPECT_TRUE(calls.empty()); // posted, not run on the cancelling thread
    testutil::spinFor(20);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, QThread::currentThreadId());

    // Registered after the cancel: still runs, later.
    copy.onCancel(&ctx, [&] { calls.push_back(3); });
    testutil::spinFor(20);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

TEST(CancelToken, NothingRunsForAContextThatIsGone) {
    CancelToken token;
    bool ran = false;
    {
        QObject ctx;
        token.onCancel(&ctx, [&] { ran = true; });
    }
    token.cancel();
    testutil::spinFor(20);
    EXPECT_FALSE(ran);

    CancelToken second;
    auto *ctx = new QObject;
    second.onCancel(ctx, [&] { ran = true; });
    second.cancel(); // posted, then the context dies before the loop runs
    delete ctx;
    testutil::spinFor(20);
    EXPECT_FALSE(ran);
}
