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
    return v[size_t(std::min<double>(double(v.size() - 1), std::floor(p * double(v.size()))))];
}

#define QUAVORA_BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char **argv) {                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
