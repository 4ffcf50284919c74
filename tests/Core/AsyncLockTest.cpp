/*
 * Checks a lock that runs coroutine bodies one at a time: a free lock starts the body inside the
 * call, a held one queues the caller, and the end of a body, by return or by exception, lets the
 * next in line start. Bodies log to a shared Trace, whose order of events shows whether two of
 * them overlapped.
 */
#include "Core/AsyncLock.h"
#include "support/TestUtil.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// The timer lives in the coroutine frame, so it stays alive across the suspension.
QCoro::Task<> sleepMs(int ms) {
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

struct Trace {
    std::mutex m;
    QStringList events;
    void add(const QString &e) {
        std::lock_guard g(m);
        events << e;
    }
    QStringList get() {
        std::lock_guard g(m);
        return events;
    }
};

// Brackets its sleep with "a+" and "a-" for a holder named "a", and returns the length of the
// name, so "next" gives 4.
QCoro::Task<int> holder(AsyncLock *lock, Trace *trace, QString name, int ms) {
    auto body = [=]() -> QCoro::Task<int> {
        trace->add(name + "+");
        co_await sleepMs(ms);
        trace->add(name + "-");
        co_return int(name.size());
    };
    co_return co_await lock->run(std::move(body));
}
} // namespace

TEST(AsyncLock, UncontendedRunsAtOnceAndEndsIdle) {
    AsyncLock lock;
    bool ran = false;
    auto t = lock.run([&]() -> QCoro::Task<int> {
        ran = true;
        co_return 7;
    });
    EXPECT_TRUE(ran); // no event-loop turn needed when the lock is free
    EXPECT_EQ(testutil::await(std::move(t)), 7);
    EXPECT_FALSE(lock.busy());
    EXPECT_EQ(lock.waiting(), 0);
}

TEST(AsyncLock, WaitersRunOneAtATimeInArrivalOrder) {
    AsyncLock lock;
    Trace trace;
    // Later holders sleep for a shorter time, so if bodies overlapped, c or d would end before a
    // and the trace would show it.
    auto a = holder(&lock, &trace, "a", 30);
    auto b = holder(&lock, &trace, "b", 5);
    auto c = holder(&lock, &trace, "c", 1);
    auto d = holder(&lock, &trace, "d", 1);
    EXPECT_TRUE(lock.busy());
    EXPECT_EQ(lock.waiting(), 3);
    testutil::await(std::move(d));
    testutil::await(std::move(a));
    EXPECT_EQ(trace.get(), (QStringList{"a+", "a-", "b+", "b-", "c+", "c-", "d+", "d-"}));
    EXPECT_FALSE(lock.busy());
}

TEST(AsyncLock, AThrowingBodyReleasesAndPassesItsError) {
    AsyncLock lock;
    Trace trace;
    auto failing = lock.run([&]() -> QCoro::Task<> {
        co_await sleepMs(10);
        throw std::runtime_error("boom");
    });
    // Queued behind the failing body, so it can run only if the exception released the lock.
    auto next = holder(&lock, &trace, "next", 1);
    try {
        testutil::await(std::move(failing));
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_EQ(testutil::await(std::move(next)), 4);
    EXPECT_EQ(trace.get(), (QStringList{"next+", "next-"}));
    EXPECT_FALSE(lock.busy());
}

TEST(AsyncLock, CallersOnAnotherThreadResumeThere) {
    AsyncLock lock;
    QThread worker;
    worker.start();
    QObject ctx;
    ctx.moveToThread(&worker);
    Trace trace;
    std::atomic<bool> onWorker{false};
    std::atomic<bool> done{false};

    auto first = holder(&lock, &trace, "main", 30);
    QMetaObject::invokeMethod(
        &ctx,
        [&] {
            // Passed as parameters and not captured: parameters are copied into the coroutine
            // frame, while captures would go with the temporary closure once the coroutine
            // suspends.
            [](AsyncLock *l, Trace *tr, std::atomic<bool> *on, std::atomic<bool> *dn, QThread *w) -> QCoro::Task<> {
                auto body = [=]() -> QCoro::Task<> {
                    on->store(QThread::currentThread() == w);
                    tr->add("worker");
                    co_return;
                };
                co_await l->run(std::move(body));
                dn->store(true);
            }(&lock, &trace, &onWorker, &done, &worker);
        },
        Qt::BlockingQueuedConnection);
    testutil::await(std::move(first));
    EXPECT_TRUE(testutil::spinUntil([&] { return done.load(); }));
    EXPECT_TRUE(onWorker.load());
    EXPECT_EQ(trace.get(), (QStringList{"main+", "main-", "worker"}));
    worker.quit();
    worker.wait();
}
