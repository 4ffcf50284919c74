#pragma once
// Busy threads at the program's own priority, spinning until destroyed: the loaded machine a figure is taken
// on, started by the bench itself so that its load is the same in every run. Any thread.
#include <algorithm>
#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

namespace bench {

// The processors this process may run on.
inline int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return int(std::max(1u, std::thread::hardware_concurrency()));
    return CPU_COUNT(&set);
}

class CpuHog {
public:
    // `threads` busy threads; 0 or less: none.
    explicit CpuHog(int threads) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile double x = 1.0;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = x * 1.0000001 + 1e-9;
            });
    }
    ~CpuHog() {
        stop_ = true;
        for (auto &t : threads_)
            t.join();
    }
    CpuHog(const CpuHog &) = delete;
    CpuHog &operator=(const CpuHog &) = delete;

    int threads() const { return int(threads_.size()); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace bench
