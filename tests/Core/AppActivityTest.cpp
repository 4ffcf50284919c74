/*
 * Checks a shared activity state made of two flags, phone and car, which is active while either
 * one is set. Code that waits for activity, by co_await or by callback, goes on at once if the
 * state is active and is otherwise held until a flag turns true. The state is static, so the
 * fixture resets it before and after each test.
 */
#include "Core/AppActivity.h"
#include "support/TestUtil.h"

#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {
struct ActivityTest : ::testing::Test {
    void SetUp() override { AppActivity::resetForTests(); }
    void TearDown() override { AppActivity::resetForTests(); }
};

QCoro::Task<> waitAndRecord(int id, std::vector<int> *order, std::mutex *m) {
    co_await AppActivity::untilActive();
    // Locked after the co_await, so the mutex is not held while the coroutine is suspended.
    std::lock_guard g(*m);
    order->push_back(id);
}
} // namespace

TEST_F(ActivityTest, ActiveAtLaunchReturnsAtOnce) {
    EXPECT_TRUE(AppActivity::isActive());
    bool done = false;
    [](bool *d) -> QCoro::Task<> {
        co_await AppActivity::untilActive();
        *d = true;
    }(&done);
    EXPECT_TRUE(done); // no event loop turn needed
}

TEST_F(ActivityTest, WaitersOnAWorkerThreadResumeInOrder) {
    AppActivity::setPhone(false);
    ASSERT_FALSE(AppActivity::isActive());
    QThread worker;
    worker.start();
    QObject ctx;
    ctx.moveToThread(&worker);
    std::vector<int> order;
    std::mutex m;
    // Each blocking call returns once its coroutine has suspended, so the waiters register in the
    // order 0, 1, 2.
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(
            &ctx, [i, &order, &m] { waitAndRecord(i, &order, &m); }, Qt::BlockingQueuedConnection);
    testutil::spinFor(50);
    {
        std::lock_guard g(m);
        EXPECT_TRUE(order.empty());
    }
    AppActivity::setCar(true);
    EXPECT_TRUE(testutil::spinUntil([&] {
        std::lock_guard g(m);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    worker.quit();
    worker.wait();
}

TEST_F(ActivityTest, FlagsCombine) {
    AppActivity::setCar(true);
    AppActivity::setPhone(false);
    EXPECT_TRUE(AppActivity::isActive()); // car keeps it active
    bool done = false;
    [](bool *d) -> QCoro::Task<> {
        co_await AppActivity::untilActive();
        *d = true;
    }(&done);
    EXPECT_TRUE(done);

    AppActivity::setCar(false);
    EXPECT_FALSE(AppActivity::isActive());
    int resumed = 0;
    AppActivity::whenActive([&] { ++resumed; });
    AppActivity::setCar(false);
    AppActivity::setPhone(false);
    EXPECT_EQ(resumed, 0); // setting a flag to false wakes nobody
    AppActivity::setPhone(true);
    EXPECT_EQ(resumed, 1);
    // The first wake used up the callback, so a second true leaves the count at 1.
    AppActivity::setPhone(true);
    EXPECT_EQ(resumed, 1);
}
