#pragma once
// The entry of every benchmark: an event loop for the Qt pieces, then Google Benchmark.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#define QUAVORA_BENCHMARK_MAIN()                                                                                       \
    int main(int argc, char **argv) {                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
