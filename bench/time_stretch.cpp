// The time stretcher's cost on the mixed stereo bus: CPU of one core spent per second of output at speeds
// 0.75, 1.25 and 2.0, for both of its cores (faster, finer). The input is a 44.1 kHz stereo mix of a few
// tones and pink-ish noise, rendered through the output tap in the device's 1024-frame pulls.
// Then how each tuning keeps levels (BM_StretchLevels): six steady stems of one tone each (the demo's,
// -25.3 dBFS) at 0.75, 1.25 and 1.5x, each tone's worst departure in any third of a second (dB), the
// strongest component between the tones (dB re a tone), the worst departure of the music-like mix's two
// steady tones, and the stretcher's CPU.
#include "Engine/OutputTap.h"
#include "Engine/TimeStretcher.h"
#include "support/Stretched.h"
#include "support/ToneLevels.h"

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

struct NamedTuning {
    const char *name;
    TimeStretcher::Tuning tuning;
};

const std::vector<NamedTuning> &tunings() {
    using T = TimeStretcher;
    static const std::vector<NamedTuning> v = {
        {"faster", {}},
        {"faster mixed", {.transients = T::Transients::mixed}},
        {"faster smooth", {.transients = T::Transients::smooth}},
        {"faster independent", {.phaseIndependent = true}},
        {"faster mixed independent", {.transients = T::Transients::mixed, .phaseIndependent = true}},
        {"faster formant", {.formant = true}},
        {"faster long", {.window = T::Window::longer}},
        {"faster short", {.window = T::Window::shorter}},
        {"finer", {.engine = T::Engine::finer}},
        {"finer formant", {.engine = T::Engine::finer, .formant = true}},
        {"finer short (the player's)", T::playerTuning()},
        {"finer short formant", {.engine = T::Engine::finer, .formant = true, .window = T::Window::shorter}},
    };
    return v;
}

// `seconds` of output of `src` at `speed`, and the thread's CPU share of one core per second of it.
// `seconds` of output of `src` at `speed`, and the thread's CPU share of one core per second of it.
std::vector<float> stretched(const TimeStretcher::Tuning &tuning, const std::vector<float> &src, double speed,
                             int seconds, double *cpuShare) {
    TimeStretcher stretcher(kRate, tuning);
    const double t0 = threadCpuSeconds();
    std::vector<float> out = stretched(stretcher, src, speed, qint64(kRate) * seconds);
    *cpuShare = (threadCpuSeconds() - t0) / seconds;
    return out;
}

void BM_StretchCpu(benchmark::State &state) {
    const auto engine = state.range(0) == 0 ? TimeStretcher::Engine::faster : TimeStretcher::Engine::finer;
    const double speed = double(state.range(1)) / 100.0;
    double share = 0;
    for (auto _ : state) {
        const auto out = stretched({.engine = engine}, mixSignal(), speed, kSeconds / 2, &share);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_pct_of_core"] = 100.0 * share;
    state.SetLabel(std::string(engine == TimeStretcher::Engine::faster ? "faster" : "finer") + " x" +
                   std::to_string(speed).substr(0, 4));
}
BENCHMARK(BM_StretchCpu)->ArgsProduct({{0, 1}, {75, 125, 200}})->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_StretchLevels(benchmark::State &state) {
    const NamedTuning &t = tunings()[size_t(state.range(0))];
    const double speed = double(state.range(1)) / 100.0;
    const int seconds = 10;
    const float amp = 0.0543f; // -25.3 dBFS
    const std::vector<double> hz = tonelevels::sixTones();
    static const std::vector<float> six = tonelevels::tones(hz, amp, kRate, 2 * seconds * kRate);
    tonelevels::Summary tones, music110, music659;
    double cpu = 0, ignored = 0;
    for (auto _ : state) {
        const auto out = stretched(t.tuning, six, speed, seconds, &cpu);
        tones = tonelevels::summarise(out, kRate, 16384, kRate, hz, 20 * std::log10(amp));
        const auto mix = stretched(t.tuning, mixSignal(), speed, seconds, &ignored);
        music110 = tonelevels::summarise(mix, kRate, 16384, kRate, {110.0}, 20 * std::log10(0.2));
        music659 = tonelevels::summarise(mix, kRate, 16384, kRate, {659.3}, 20 * std::log10(0.1));
    }
    std::string label = std::string(t.name) + " x" + std::to_string(speed).substr(0, 4) + ": tones";
    char buf[32];
    for (double e : tones.worstErrorDb) {
        std::snprintf(buf, sizeof buf, " %+.1f", e);
        label += buf;
    }
    state.SetLabel(label);
    state.counters["level_err_db"] = tones.worstError();
    state.counters["stray_db"] = tones.worstStrayDb;
    state.counters["music_err_db"] = std::max(music110.worstError(), music659.worstError());
    state.counters["cpu_pct_of_core"] = 100.0 * cpu;
}
BENCHMARK(BM_StretchLevels)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {75, 125, 150}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
