#include "Engine/AudioThread.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sched.h>
#include <thread>

// The output thread asks for real-time scheduling; without a broker (no system bus here, or no rtkit) the
// answer is no, soon, and the thread runs on as it was. Where a broker says yes, the thread is real-time.
TEST(AudioThread, RealtimeRequestAnswersSoonAndCarriesOnWithoutIt) {
    bool granted = false;
    int policy = -1;
    qint64 ms = -1;
    std::thread t([&] {
        QElapsedTimer timer;
        timer.start();
        granted = AudioThread::requestRealtime(300);
        ms = timer.elapsed();
        policy = sched_getscheduler(0);
    });
    t.join();
    // Each of its bus calls waits 300 ms at most; one that waited the bus's own default would take 25 s.
    EXPECT_LT(ms, 15000) << "a call waited for the bus's default timeout";
    if (granted)
        EXPECT_TRUE(policy == SCHED_RR || policy == SCHED_FIFO) << policy;
    else
        EXPECT_EQ(policy, SCHED_OTHER);
}
