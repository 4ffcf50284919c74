#pragma once
// Speed change without pitch change on the mixed stereo bus (Rubber Band in real-time mode). Built on
// any thread; after that used by one thread at a time (the engine thread, through the output tap that
// owns it: never the output's render thread).
// Every buffer is sized at construction: pulling never allocates.
#include <QtGlobal>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

class TimeStretcher {
public:
    // The stretcher's core: the older one or the newer, finer-sounding one.
    enum class Engine { faster, finer };
    enum class Window { standard, shorter, longer };
    enum class Transients { crisp, mixed, smooth };
    // How the core is set up: bench/time_stretch.cpp measures each on steady tones and on music.
    struct Tuning {
        Engine engine = Engine::faster;
        bool formant = false; // keep the spectral envelope
        Window window = Window::standard;
        Transients transients = Transients::crisp;
        bool phaseIndependent = false; // each bin's phase on its own rather than laminar
    };
    // What the player runs.
    static Tuning playerTuning();
    // Source frames handed to the stretcher per call.
    static constexpr int kBlockFrames = 1024;
    // The speeds it plays; others are clamped to them.
    static constexpr double kMinSpeed = 0.5, kMaxSpeed = 2.0;

    explicit TimeStretcher(int rate, Tuning tuning = playerTuning());
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher &) = delete;
    TimeStretcher &operator=(const TimeStretcher &) = delete;

    // Reads up to `frames` interleaved stereo source frames into `dst`; answers the frames read.
    using Source = qint64 (*)(void *context, float *dst, qint64 frames);

    // Fills `frames` interleaved stereo frames of `dst` played at `speed` (0.5 ... 2.0; 1.0 stretches
    // too, the caller bypasses it). Source frames come from `source`; when it runs dry the rest of `dst`
    // is silence. With `ending` (nothing more will come) a dry source lets out what the stretcher still
    // holds; without it that audio waits for the next source frames, so a late decoder inserts no
    // silence into the track. Answers the output frames produced.
    qint64 render(float *dst, qint64 frames, double speed, Source source, void *context, bool ending = false);

    // Source frames taken in but not yet heard out: they sit inside the stretcher.
    qint64 heldSourceFrames() const;

    // Forgets everything inside (a flush, a seek, a return to normal speed).
    void reset();

    Engine engine() const { return tuning_.engine; }

private:
    void prime();

    std::unique_ptr<RubberBand::RubberBandStretcher> rb_;
    const Tuning tuning_;
    double speed_ = 1.0;
    bool primed_ = false;
    qint64 skip_ = 0; // start-up output still to drop, so output lines up with input
    double held_ = 0; // source frames in minus output frames out times speed
    std::vector<float> in_[2], out_[2], interleaved_;
};
