#pragma once
// What rtkit does for a thread it accepts, for benchmarks that measure with real-time priority granted on a
// machine without the broker (Realtime::setBroker). Runs on the asking thread.
#include <sched.h>
#include <sys/resource.h>

namespace bench {

inline bool grantLikeTheBroker() {
    rlimit lim{200'000, 200'000}; // the broker's default real-time budget, in microseconds
    setrlimit(RLIMIT_RTTIME, &lim);
    sched_param p{};
    p.sched_priority = 10;
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &p) == 0;
}

} // namespace bench
