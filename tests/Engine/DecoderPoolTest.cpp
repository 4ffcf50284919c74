#include "Engine/DecoderPool.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

// A track's decoders start on threads parked by the last track's: none is made while a track opens.
TEST(DecoderPool, AParkedThreadRunsTheNextBodyAndBusyOnesAreNotShared) {
    DecoderPool pool;
    std::thread::id first, second, a, b;
    pool.start([&](std::stop_token) { first = std::this_thread::get_id(); });
    ASSERT_TRUE(pool.waitIdle(testutil::kHang));
    pool.start([&](std::stop_token) { second = std::this_thread::get_id(); });
    ASSERT_TRUE(pool.waitIdle(testutil::kHang));
    EXPECT_EQ(first, second);
    EXPECT_EQ(pool.running(), 0);

    std::latch both(2);
    pool.start([&](std::stop_token) {
        a = std::this_thread::get_id();
        both.arrive_and_wait();
    });
    pool.start([&](std::stop_token) {
        b = std::this_thread::get_id();
        both.arrive_and_wait();
    });
    ASSERT_TRUE(pool.waitIdle(testutil::kHang));
    EXPECT_NE(a, b) << "two bodies at once ran on one thread";
}

// The pool going away stops a running body's token and ends parked threads.
TEST(DecoderPool, GoingAwayStopsRunningBodiesAndParkedThreads) {
    std::atomic<bool> stopped{false};
    {
        DecoderPool pool;
        std::latch both(2); // two at once leave two parked threads behind
        for (int i = 0; i < 2; ++i)
            pool.start([&](std::stop_token) { both.arrive_and_wait(); });
        ASSERT_TRUE(pool.waitIdle(testutil::kHang));
        std::latch running(1);
        pool.start([&](std::stop_token stop) {
            running.count_down();
            std::mutex m;
            std::condition_variable_any never;
            std::unique_lock l(m);
            never.wait(l, stop, [] { return false; }); // until the pool stops it
            stopped = stop.stop_requested();
        });
        running.wait();
    }
    EXPECT_TRUE(stopped);
}
