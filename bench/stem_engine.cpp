// The stem engine's cost. Offline: six generated FLAC stems (3 min, 44.1 kHz) decoded, mixed, through a
// 10-band EQ plus 4 parametric filters and the limiter into the manual output as fast as possible, against
// the ffmpeg CLI doing the same work in the same run (amix with weights, equalizer x 14, alimiter, to a
// null output); both CPU times and their ratio. Real time: the mixer thread's CPU per second of audio with
// six stems playing into the null output (decoding excluded). And the mixing kernel alone.
#include "BenchMain.h"
#include "Cache/MediaCache.h"
#include "Core/AppActivity.h"
#include "Dsp/EqFilter.h"
#include "Engine/DecoderPool.h"
#include "Engine/Ffmpeg.h"
#include "Engine/ManualAudioOutput.h"
#include "Engine/MixKernels.h"
#include "Engine/NullAudioOutput.h"
#include "Engine/ResourceDataSource.h"
#include "Engine/StemDecoder.h"
#include "Engine/StemEngine.h"
#include "Engine/TrackSession.h"
#include "SixStems.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>

namespace {

using Fixture = bench::SixStems;
constexpr int kSeconds = 180;
constexpr int kRate = Fixture::kRate;
constexpr int kStems = Fixture::kStems;
constexpr const float *kBands = Fixture::kBands;

double processCpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

Fixture &fixture() {
    static Fixture f(kSeconds);
    return f;
}

void BM_OfflineRenderVsFfmpeg(benchmark::State &state) {
    Fixture &fx = fixture();
    const qint64 total = qint64(kRate) * kSeconds;
    // The decoder's libraries are opened once a process, after the program's first frame: shown apart, not
    // counted in the render (their many dependencies take longer to link the bigger the process is).
    const double load0 = threadCpuSeconds();
    Ffmpeg::load();
    const double load = threadCpuSeconds() - load0;
    state.counters["library_load_s"] = load;
    double ours = 0, theirs = 0, oursWall = 0, mixer = 0, puller = 0;
    for (auto _ : state) {
        auto *out = new ManualAudioOutput;
        auto engine =
            std::make_unique<StemEngine>(std::weak_ptr<StemEngineListener>(), std::unique_ptr<AudioOutput>(out));
        engine->setEqParams(Fixture::eq());
        engine->setMix(Fixture::mix());
        const double cpu0 = processCpuSeconds();
        const double pull0 = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        engine->load(fx.session(1), true);
        std::vector<float> buf(2 * 4096);
        qint64 got = 0;
        while (got < total) {
            const qint64 n = out->pull(buf.data(), std::min<qint64>(4096, total - got));
            got += n;
            engine->wake();
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        mixer += double(engine->mixerCpuNanos()) / 1e9;
        engine.reset();
        ours += processCpuSeconds() - cpu0;
        puller += threadCpuSeconds() - pull0;
        oursWall += wall.nsecsElapsed() / 1e9;

        // ffmpeg: the same stems, weights, filters and limiter.
        QStringList args = {"-v", "error"};
        for (const auto &f : fx.files)
            args << "-i" << f;
        QString graph;
        for (int i = 0; i < kStems; ++i)
            graph += QStringLiteral("[%1:a]").arg(i);
        QStringList weights;
        for (float w : Fixture::kWeights)
            weights << QString::number(w);
        graph +=
            QStringLiteral("amix=inputs=%1:weights='%2':normalize=0,volume=-3dB").arg(kStems).arg(weights.join(' '));
        for (int i = 0; i < 10; ++i)
            graph += QStringLiteral(",equalizer=f=%1:t=q:w=1.41:g=%2").arg(EQ_BANDS[size_t(i)]).arg(kBands[i]);
        for (const auto &p : Fixture::kParams)
            graph += QStringLiteral(",equalizer=f=%1:t=q:w=%2:g=%3").arg(p.freq).arg(p.q).arg(p.gain);
        graph += QStringLiteral(",alimiter=level=0:limit=0.985");
        args << "-filter_complex" << graph << "-f"
             << "null"
             << "-";
        const double child0 = processCpuSeconds(RUSAGE_CHILDREN);
        QProcess ff;
        ff.start("ffmpeg", args);
        ff.waitForFinished(-1);
        if (ff.exitCode() != 0)
            state.SkipWithError(ff.readAllStandardError().constData());
        theirs += processCpuSeconds(RUSAGE_CHILDREN) - child0;
    }
    const double it = double(state.iterations());
    state.counters["quavora_cpu_s"] = ours / it;
    state.counters["of_which_mixer_s"] = mixer / it;   // mixing, EQ, limiter
    state.counters["of_which_puller_s"] = puller / it; // this benchmark's pulling thread
    state.counters["of_which_decoders_s"] = (ours - mixer - puller) / it;
    state.counters["quavora_wall_s"] = oursWall / it;
    state.counters["ffmpeg_cpu_s"] = theirs / it;
    state.counters["ffmpeg_over_quavora"] = theirs / ours;
    // ffmpeg's own start is in its figure: ours with the libraries' opening, for the like-for-like view.
    state.counters["ffmpeg_over_quavora_with_load"] = theirs / (ours + load * it);
}
BENCHMARK(BM_OfflineRenderVsFfmpeg)->Iterations(1)->Unit(benchmark::kSecond);

// Args: the speed in hundredths, and whether the listener drags a fader meanwhile (a new level every
// 16 ms, a screen's frame: each has the mixer take back what it wrote ahead and mix, and stretch, it again):
// 0 no, 1 yes with the window hidden (the deepest lead, as the mixer keeps for a remote's volume), 2 yes with
// the window shown, as a drag on the screen is.
void BM_MixerThreadRealTime(benchmark::State &state) {
    Fixture &fx = fixture();
    const int seconds = 5;
    const double speed = double(state.range(0)) / 100.0;
    const bool drag = state.range(1) != 0;
    AppActivity::setPhone(state.range(1) == 2);
    double share = 0;
    qint64 remixes = 0;
    for (auto _ : state) {
        auto engine =
            std::make_unique<StemEngine>(std::weak_ptr<StemEngineListener>(), std::make_unique<NullAudioOutput>());
        engine->setEqParams(Fixture::eq());
        engine->setMix(Fixture::mix());
        engine->setSpeed(speed);
        engine->load(fx.session(1), true);
        // Measure once output runs, so start-up buffering is not counted.
        while (!engine->playing())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 cpu0 = engine->mixerCpuNanos();
        const qint64 remixes0 = engine->remixes();
        const auto pos0 = engine->positionMs();
        QElapsedTimer wall;
        wall.start();
        for (int step = 0; wall.elapsed() < seconds * 1000; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            if (drag) {
                QHash<QString, float> mix = Fixture::mix();
                mix[QStringLiteral("s2")] *= 0.5f + 0.5f * float(step % 30) / 30.f;
                engine->setMix(mix);
            }
        }
        const double audio = double(engine->positionMs() - pos0) / 1000.0 / speed;
        share = double(engine->mixerCpuNanos() - cpu0) / 1e9 / std::max(audio, 1e-3);
        remixes = engine->remixes() - remixes0;
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
    }
    AppActivity::setPhone(false);
    state.counters["mixer_cpu_pct_of_core"] = 100.0 * share;
    state.counters["mixed_again"] = double(remixes);
}
BENCHMARK(BM_MixerThreadRealTime)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({125, 0})
    ->Args({125, 1})
    ->Args({125, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The mixing kernel alone: six stems into one 1024-frame chunk with levels.
void BM_MixKernelSixStems(benchmark::State &state) {
    std::vector<float> src(2 * 1024), out(2 * 1024), levels(32);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = float((i * 7919) % 2001) / 1000.f - 1.f;
    const bool ramp = state.range(0) != 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.f);
        for (int s = 0; s < kStems; ++s)
            MixKernels::addRamped(out.data(), src.data(), 1024, 0.8f, ramp ? 0.4f : 0.8f, nullptr, levels.data() + s);
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds of six-stem audio mixed per second of CPU.
    state.counters["x_realtime"] =
        benchmark::Counter(1024.0 / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixKernelSixStems)->Arg(0)->Arg(1);

} // namespace

QUAVORA_BENCHMARK_MAIN()
