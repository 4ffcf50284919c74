#pragma once
// The CPU time the calling thread has used. A stall probe's gap says how long a thread's loop did not
// turn; the CPU time in the gap says how much of it was the thread's own work: a virtual machine's host
// may hold a sleeping thread for tens of milliseconds now and then.
#include <ctime>

inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
