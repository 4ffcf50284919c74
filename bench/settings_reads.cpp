// Settings reads per second while 0 or 4 threads keep writing (each write reaches the disk).
// Reads must not wait for the writers' disk work.
#include "BenchMain.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

static void settingsReads(benchmark::State &state) {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings(dir.path(), &secrets);
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < state.range(0); ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                if (t % 2)
                    settings.setDownloadSort(i % 2);
                else
                    settings.setStemRoots(QString::number(i));
                writes.fetch_add(1, std::memory_order_relaxed);
            }
        });

    long sum = 0;
    for (auto _ : state) {
        sum += settings.precacheCount();
        sum += settings.stemUrl().size();
        sum += int(settings.theme());
        benchmark::DoNotOptimize(sum);
    }
    stop = true;
    for (auto &w : writers)
        w.join();
    state.SetItemsProcessed(state.iterations() * 3);
    state.counters["writes"] = benchmark::Counter(double(writes.load()), benchmark::Counter::kIsRate);
    QCoreApplication::removePostedEvents(&settings); // the writers' queued announcements
}
BENCHMARK(settingsReads)->Arg(0)->Arg(4)->UseRealTime();

QUAVORA_BENCHMARK_MAIN()
