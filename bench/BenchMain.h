#pragma once
// The entry of every benchmark: an event loop for the Qt pieces, then Google Benchmark.
#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

// The value below which a fraction p of the samples lie (the nearest lower rank).
inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Nearest rank: the p95 of 20 runs is the 19th, not the slowest.
    const double rank = std::ceil(p * double(v.size()));
    return v[size_t(std::clamp(rank, 1.0, double(v.size())) - 1)];
}

#define QUAVORA_BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char **argv) {                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
