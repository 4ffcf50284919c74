// Settings reads per second while 0 or 4 threads keep writing, and setter calls per second on the GUI
// thread: debounced (the file follows later) against written through (each change on disk before the
// setter returns, the reference measured in the same run). Prints the setters' ratio.
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double settersPerSecond[2] = {0, 0}; // [debounced, written through]

void settingsReads(benchmark::State &state) {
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

// A volume drag: one setter call per step, on the GUI thread.
void settingsSetters(benchmark::State &state) {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings(dir.path(), &secrets);
    const bool writtenThrough = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        settings.setMasterVolume(float(++i % 1000) / 1000.0f);
        if (writtenThrough)
            settings.flush(); // on disk before the setter returns
    }
    settings.flush();
    state.SetItemsProcessed(state.iterations());
    state.counters["fileWrites"] = settings.fileWrites();
}
BENCHMARK(settingsSetters)->ArgName("writtenThrough")->Arg(0)->Arg(1)->UseRealTime();

// Captures each setter run's calls per second from the report.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            const std::string name = r.benchmark_name();
            if (name.rfind("settingsSetters", 0) != 0 || r.real_accumulated_time <= 0)
                continue;
            const bool through = name.find("writtenThrough:1") != std::string::npos;
            settersPerSecond[through ? 1 : 0] = double(r.iterations) / r.real_accumulated_time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (settersPerSecond[0] > 0 && settersPerSecond[1] > 0)
        std::printf("setter calls per second on the GUI thread: debounced %.0f, written through %.0f, ratio %.0fx\n",
                    settersPerSecond[0], settersPerSecond[1], settersPerSecond[0] / settersPerSecond[1]);
    return 0;
}
