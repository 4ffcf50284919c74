#pragma once
// A stall probe for the GUI thread: the gaps between the ticks of a 1 ms precise timer, with the CPU time
// the thread spent in each, and sleeping witness threads' view of the same time (one free, one on each
// CPU the thread may run on). GUI thread.
#include "BenchMain.h"
#include "ThreadCpu.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sched.h>
#include <vector>

// The gaps between the ticks of a 1 ms precise timer on this thread: the longest is the longest stall.
// Each gap also records the CPU time this thread spent in it (a 1 ms sleep loop saw a 55 ms gap within
// a minute on an idle virtual machine).
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const StallWitness::Clock::time_point at = StallWitness::Clock::now();
            const double cpu = threadCpuMs();
            const ThreadUsage usage = ThreadUsage::now();
            if (last_ >= 0) {
                gaps_.push_back(double(now - last_) / 1e6);
                const Gap gap{cpu - lastCpu_, gaps_.back(), double(last_) / 1e6, usage - lastUsage_,
                              double(clock_.msecsSinceReference()) / 1e3 + double(last_) / 1e9};
                if (gap.cpuMs > busiest_.cpuMs)
                    busiest_ = gap;
                if (gap.gapMs > longest_.gapMs)
                    longest_ = gap;
                if (gap.gapMs > 2)
                    late_.push_back({{lastAt_, at}, lastCpuId_});
            }
            lastCpuId_ = sched_getcpu();
            lastAt_ = at;
            last_ = now;
            lastCpu_ = cpu;
            lastUsage_ = usage;
        });
        cpu_set_t mine;
        CPU_ZERO(&mine);
        if (sched_getaffinity(0, sizeof mine, &mine) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &mine))
                    onCpu_.emplace(cpu, std::make_unique<StallWitness>(cpu));
        clock_.start();
        timer_.start();
    }
    double longest() const { return gaps_.empty() ? 0 : *std::max_element(gaps_.cbegin(), gaps_.cend()); }
    double p99() const { return gaps_.empty() ? 0 : percentile(gaps_, 0.99); }
    double elapsedMs() const { return double(clock_.nsecsElapsed()) / 1e6; }
    // One gap: when it began, how long it was, and what the time went to.
    struct Gap {
        double cpuMs = 0, gapMs = 0, atMs = 0;
        ThreadUsage usage;
        double monotonicS = 0; // where it began on the monotonic clock, to find it in a trace
    };
    const Gap &busiest() const { return busiest_; } // the most CPU time
    const Gap &longestGap() const { return longest_; }
    // Stops the probe's witnesses; the longest part of a gap that neither the free witness nor the one
    // on the CPU the thread slept on shared.
    double longestUnshared() {
        timer_.stop();
        const auto &witnessed = witness_.stop();
        double most = 0;
        for (const Late &g : late_) {
            double own = StallWitness::unshared(g.span, witnessed);
            if (const auto on = onCpu_.find(g.cpu); on != onCpu_.end())
                own = std::min(own, StallWitness::unshared(g.span, on->second->stop()));
            most = std::max(most, own);
        }
        return most;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    double lastCpu_ = 0;
    ThreadUsage lastUsage_;
    Gap busiest_, longest_;
    StallWitness witness_;
    std::map<int, std::unique_ptr<StallWitness>> onCpu_; // one on each CPU this thread may run on
    StallWitness::Clock::time_point lastAt_;
    int lastCpuId_ = -1;
    struct Late {
        StallWitness::Span span;
        int cpu; // where the thread went to sleep
    };
    std::vector<Late> late_; // gaps over 2 ms
    std::vector<double> gaps_;
};

// Lets the event loop run until `done` or the deadline; the probe keeps ticking meanwhile.
inline bool runUntil(const std::function<bool()> &done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
