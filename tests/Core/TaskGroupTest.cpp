#include "Core/TaskGroup.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroTask>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <semaphore>

using namespace std::chrono_literals;
using testutil::spinUntil;

namespace {

// How a coroutine started and forgotten ended.
struct Outcome {
    bool done = false;
    bool cancelled = false;
    int value = 0;
};

QCoro::Task<> waitFor(TaskGroup &group, QFuture<int> future, std::shared_ptr<Outcome> out) {
    try {
        out->value = co_await group.wait(future);
    } catch (const CancelledError &) {
        out->cancelled = true;
    }
    out->done = true;
}

QCoro::Task<> sleepIn(TaskGroup &group, std::chrono::milliseconds ms, std::shared_ptr<Outcome> out) {
    try {
        co_await group.sleep(ms);
        // A second wait after a cancel would throw at once rather than suspend again.
        co_await group.sleep(ms);
    } catch (const CancelledError &) {
        out->cancelled = true;
    }
    out->done = true;
}

} // namespace

TEST(TaskGroup, AWaitGivesTheFutureResultOnTheOwnersThread) {
    TaskGroup group;
    auto out = std::make_shared<Outcome>();
    waitFor(group, QtConcurrent::run([] { return 42; }), out);
    ASSERT_TRUE(spinUntil([&] { return out->done; }, 60000));
    EXPECT_FALSE(out->cancelled);
    EXPECT_EQ(out->value, 42);
}

// Work that never finishes by itself, and a long sleep: cancel() ends both before it returns, with no
// event loop turn in between, so nothing waits past its owner.
TEST(TaskGroup, CancelResumesEveryWaitingCoroutineAtOnce) {
    std::binary_semaphore release(0);
    QFuture<int> stuck = QtConcurrent::run([&release] {
        release.acquire();
        return 7;
    });
    auto onPool = std::make_shared<Outcome>(), asleep = std::make_shared<Outcome>();
    {
        TaskGroup group;
        waitFor(group, stuck, onPool);
        sleepIn(group, 3600s, asleep);
        EXPECT_FALSE(onPool->done);
        EXPECT_FALSE(asleep->done);
        group.cancel();
        EXPECT_TRUE(onPool->done);
        EXPECT_TRUE(onPool->cancelled);
        EXPECT_TRUE(asleep->done);
        EXPECT_TRUE(asleep->cancelled);
        EXPECT_TRUE(group.token().isCancelled());

        // Started after the cancel: never suspends.
        auto late = std::make_shared<Outcome>();
        waitFor(group, QtConcurrent::run([] { return 1; }), late);
        EXPECT_TRUE(late->done);
        EXPECT_TRUE(late->cancelled);
    }
    release.release();
    stuck.waitForFinished();
    QCoreApplication::processEvents(); // the finished work's notice finds nobody waiting
    EXPECT_EQ(onPool->value, 0);
}

TEST(TaskGroup, TheOwnersEndEndsItsCoroutines) {
    auto out = std::make_shared<Outcome>();
    {
        TaskGroup group;
        sleepIn(group, 3600s, out);
    }
    EXPECT_TRUE(out->done);
    EXPECT_TRUE(out->cancelled);
}
