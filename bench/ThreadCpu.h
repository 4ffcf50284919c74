#pragma once
// The CPU time the calling thread has used. A stall probe's gap says how long a thread's loop did not
// turn; the CPU time in the gap says how much of it was the thread's own work: a virtual machine's host
// may hold a sleeping thread for tens of milliseconds now and then.
#include <atomic>
#include <chrono>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The calling thread's time in user code and in the kernel, and its page faults: a gap spent in the
// kernel (faults, reclaim) reads differently from one spent in our own code.
struct ThreadUsage {
    double userMs = 0, systemMs = 0;
    long minorFaults = 0, majorFaults = 0;
    long waits = 0, preempted = 0; // voluntary and involuntary context switches

    static ThreadUsage now() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return {ms(u.ru_utime), ms(u.ru_stime), u.ru_minflt, u.ru_majflt, u.ru_nvcsw, u.ru_nivcsw};
    }
    ThreadUsage operator-(const ThreadUsage &o) const {
        return {userMs - o.userMs,           systemMs - o.systemMs, minorFaults - o.minorFaults,
                majorFaults - o.majorFaults, waits - o.waits,       preempted - o.preempted};
    }
};

// A thread that only sleeps 1 ms at a time and notes each turn that came late. A stall of the thread
// under test that this witness shared is the machine's (a virtual machine's host holding its CPUs),
// not the thread's own work. Kept to one CPU when given one: a virtual machine wakes a thread asleep on
// an idle CPU late (a 1 ms poll returned after 7 ms with that CPU idle), while a witness on a busy CPU
// wakes in time.
class StallWitness {
public:
    using Clock = std::chrono::steady_clock;
    struct Span {
        Clock::time_point from, to;
    };

    explicit StallWitness(int cpu = -1)
        : thread_([this, cpu] {
              if (cpu >= 0) {
                  cpu_set_t one;
                  CPU_ZERO(&one);
                  CPU_SET(cpu, &one);
                  sched_setaffinity(0, sizeof one, &one);
              }
              Clock::time_point last = Clock::now();
              while (!stop_.load(std::memory_order_relaxed)) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  const Clock::time_point now = Clock::now();
                  if (now - last > std::chrono::milliseconds(2))
                      late_.push_back({last, now});
                  last = now;
              }
          }) {}
    ~StallWitness() { stop(); }
    StallWitness(const StallWitness &) = delete;
    StallWitness &operator=(const StallWitness &) = delete;

    // Ends the witness; its late turns may be read from then on.
    const std::vector<Span> &stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return late_;
    }
    // How much of `gap` no late turn of the witness covers, in ms: the longest overlap is taken off.
    static double unshared(const Span &gap, const std::vector<Span> &late) {
        Clock::duration shared{};
        for (const Span &w : late) {
            const Clock::time_point a = std::max(gap.from, w.from), b = std::min(gap.to, w.to);
            if (b > a)
                shared = std::max(shared, b - a);
        }
        return std::chrono::duration<double, std::milli>(gap.to - gap.from - shared).count();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<Span> late_; // the witness thread's until stop()
    std::thread thread_;
};
