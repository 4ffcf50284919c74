/*
 * Checks that callers who ask one SingleFlight while a run is going share that run's value or its
 * failure, and that a later caller gets a new run. A run returns its own number, so the awaited
 * value shows which run answered.
 */
#include "Core/SingleFlight.h"
#include "Core/PlainError.h"
#include "support/TestUtil.h"

#include <QTimer>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

using testutil::await;

namespace {

struct Counter {
    int runs = 0;
    bool fail = false;
    QCoro::Task<int> work() {
        const int n = ++runs;
        QTimer t;
        t.setSingleShot(true);
        // Keeps the run suspended for 50 ms, long enough for the later calls of ask() to find it
        // still going.
        t.start(50);
        co_await t;
        if (fail)
            throw PlainError(QStringLiteral("failed run ") + QString::number(n));
        co_return n;
    }
};

QCoro::Task<int> ask(SingleFlight<int> &flight, Counter &c) {
    co_return co_await flight.run([&c] { return c.work(); });
}

QString failure(QCoro::Task<int> &&task) {
    try {
        await(std::move(task));
    } catch (const AppError &e) {
        return e.message();
    }
    // Text no failed run gives, so a task that wrongly succeeds fails the comparison.
    return QStringLiteral("<nothing>");
}

} // namespace

TEST(SingleFlight, CallersWhileItRunsShareOneRun) {
    SingleFlight<int> flight;
    Counter c;
    auto a = ask(flight, c);
    auto b = ask(flight, c);
    auto d = ask(flight, c);
    EXPECT_TRUE(flight.running());
    EXPECT_EQ(await(std::move(a)), 1);
    EXPECT_EQ(await(std::move(b)), 1);
    EXPECT_EQ(await(std::move(d)), 1);
    EXPECT_EQ(c.runs, 1);
    EXPECT_FALSE(flight.running());
    // A caller after the run ends starts a new one.
    EXPECT_EQ(await(ask(flight, c)), 2);
}

TEST(SingleFlight, AFailureReachesEveryWaiterAndIsNotKept) {
    SingleFlight<int> flight;
    Counter c;
    c.fail = true;
    auto a = ask(flight, c);
    auto b = ask(flight, c);
    EXPECT_EQ(failure(std::move(a)), "failed run 1");
    EXPECT_EQ(failure(std::move(b)), "failed run 1");
    c.fail = false;
    // 2 rather than 1: the failed run took the first number, and its error is not replayed.
    EXPECT_EQ(await(ask(flight, c)), 2);
}
