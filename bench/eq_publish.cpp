// The equaliser on both of its threads: one publish with the anti-clip pass (GUI thread, per slider tick),
// and one 1024-frame block through 14 filters and the limiter (mixer thread).
#include "Dsp/EqMath.h"
#include "EQ/EqController.h"
#include "Engine/Equalizer.h"
#include "Engine/Limiter.h"
#include "Engine/MixKernels.h"
#include "Platform/AudioSession.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

QList<EqFilter> parametric() {
    QList<EqFilter> out;
    const FilterType types[] = {FilterType::LowShelf, FilterType::Peak, FilterType::HighShelf, FilterType::HighPass};
    for (int i = 0; i < 4; ++i) {
        EqFilter f;
        f.id = QStringLiteral("p%1").arg(i);
        f.type = types[i];
        f.freq = float(60 * std::pow(4.0, i));
        f.gain = 3.0f - float(i);
        f.q = 0.9f;
        f.slope = 24;
        out << f;
    }
    return out;
}

// One slider tick: a gain change, which resolves, publishes with anti-clip and schedules the save.
void BM_PublishWithAntiClip(benchmark::State &state) {
    QTemporaryDir dir;
    AudioSession session;
    EqController eq(dir.path(), &session);
    eq.setGains("speaker", {6, 5, 4, 3, 2, 1, 0, -1, -2, -3});
    eq.setFilters("speaker", parametric(), 0.0f);
    std::optional<EqParams> got;
    eq.onParams = [&](const std::optional<EqParams> &p) { got = p; };
    int tick = 0;
    for (auto _ : state) {
        eq.setGain("speaker", 4, float(tick++ % 24 - 12) * 0.5f);
        benchmark::DoNotOptimize(got);
    }
    state.counters["filters"] = double(got ? got->filters.size() : 0);
}

void BM_AutoPreampOnly(benchmark::State &state) {
    const QList<EqFilter> chain = EqFilter::graphic({6, 5, 4, 3, 2, 1, 0, -1, -2, -3}) + parametric();
    for (auto _ : state)
        benchmark::DoNotOptimize(EqMath::autoPreampDb(chain, 0));
}

// The mixer's per-block cost: 10 bands + 4 parametric filters (6 sections with the cascade) + limiter.
void BM_EqualizerBlock(benchmark::State &state) {
    Equalizer eq;
    const std::optional<EqParams> params =
        EqParams{EqFilter::graphic({6, 5, 4, 3, 2, 1, 1, -1, -2, -3}) + parametric(), -6};
    Limiter lim(0.985f);
    lim.release = Limiter::releaseFor(44100);
    MixKernels::enableFlushToZero(); // as on the mixer thread
    std::vector<float> source(2048), block(2048);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(0.5 * std::sin(0.05 * double(i / 2)));
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), block.begin()); // fresh music each block
        eq.configure(params, 44100);                            // the per-block comparison the engine pays
        eq.process(block.data(), 1024);
        lim.process(block.data(), 1024);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["stages"] = double(eq.stages().size());
    // Seconds of 44.1 kHz audio per second of one core, i.e. the inverse of the CPU share at real time.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * 1024 / 44100, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PublishWithAntiClip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoPreampOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqualizerBlock)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    qputenv("QUAVORA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
