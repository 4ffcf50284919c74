// The time stretcher's cost on the mixed stereo bus: CPU of one core spent per second of output at speeds
// 0.75, 1.25 and 2.0, for both of its cores (faster, finer). The input is a 44.1 kHz stereo mix of a few
// tones and pink-ish noise, rendered through the output tap in the device's 1024-frame pulls.
#include "Engine/OutputTap.h"
#include "Engine/TimeStretcher.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 20;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const std::vector<float> &mixSignal() {
    static const std::vector<float> v = [] {
        std::vector<float> s(size_t(2) * kRate * kSeconds * 2);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        float lp = 0;
        for (size_t k = 0; k < s.size() / 2; ++k) {
            const double t = double(k) / kRate;
            lp = 0.97f * lp + 0.03f * u(rng);
            const double tones = 0.2 * std::sin(2 * M_PI * 110 * t) + 0.1 * std::sin(2 * M_PI * 659.3 * t) +
                                 0.05 * std::sin(2 * M_PI * 1760 * t) * (std::fmod(t, 0.5) < 0.1 ? 1 : 0);
            s[2 * k] = float(tones) + 0.3f * lp;
            s[2 * k + 1] = float(tones * 0.8) - 0.3f * lp;
        }
        return s;
    }();
    return v;
}

void BM_StretchCpu(benchmark::State &state) {
    const auto engine = state.range(0) == 0 ? TimeStretcher::Engine::faster : TimeStretcher::Engine::finer;
    const double speed = double(state.range(1)) / 100.0;
    const auto &src = mixSignal();
    const qint64 outFrames = qint64(kRate) * kSeconds / 2; // 10 s of output
    const qint64 srcFrames = qint64(src.size() / 2);
    std::vector<float> out(2 * 1024);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        struct Feed {
            const std::vector<float> *src;
            qint64 at = 0, frames = 0;
        } feed{&src, 0, srcFrames};
        TimeStretcher stretcher(kRate, engine);
        auto source = [](void *ctx, float *dst, qint64 n) -> qint64 {
            auto *f = static_cast<Feed *>(ctx);
            n = std::min(n, f->frames - f->at);
            std::copy_n(f->src->data() + 2 * f->at, 2 * n, dst);
            f->at += n;
            return n;
        };
        state.ResumeTiming();
        const double t0 = threadCpuSeconds();
        for (qint64 done = 0; done < outFrames; done += 1024)
            stretcher.render(out.data(), 1024, speed, source, &feed);
        cpu += threadCpuSeconds() - t0;
        benchmark::DoNotOptimize(out.data());
    }
    const double audioSeconds = double(outFrames) / kRate * double(state.iterations());
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / audioSeconds;
    state.SetLabel(std::string(engine == TimeStretcher::Engine::faster ? "faster" : "finer") + " x" +
                   std::to_string(speed).substr(0, 4));
}
BENCHMARK(BM_StretchCpu)->ArgsProduct({{0, 1}, {75, 125, 200}})->Iterations(2)->Unit(benchmark::kMillisecond);

// The bypass at 1.0 through the tap: a plain copy.
void BM_TapBypass(benchmark::State &state) {
    const auto &src = mixSignal();
    OutputTap tap(kRate, kRate);
    tap.setRunning(true);
    std::vector<float> out(2 * 1024);
    qint64 at = 0;
    const qint64 srcFrames = qint64(src.size() / 2);
    for (auto _ : state) {
        if (tap.ring().queuedFrames() < 1024) {
            const qint64 n = std::min<qint64>(kRate / 2, srcFrames - at);
            tap.ring().write(src.data() + 2 * at, 2 * n);
            at = (at + n) % (srcFrames - kRate);
        }
        tap.render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_TapBypass);

}

BENCHMARK_MAIN();
