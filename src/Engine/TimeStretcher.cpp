#include "Engine/TimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using RubberBand::RubberBandStretcher;

// The finer core with its short window keeps every steady tone within a decibel at every speed, and music's
// tones within half of one, for about what the faster core costs; the faster core's level swings by 1 to 3
// dB, and its finer standard window costs four times as much (bench/time_stretch.cpp).
TimeStretcher::Tuning TimeStretcher::playerTuning() { return {.engine = Engine::finer, .window = Window::shorter}; }

TimeStretcher::TimeStretcher(int rate, Tuning tuning) : tuning_(tuning) {
    using RB = RubberBandStretcher;
    RB::Options options = RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionChannelsTogether |
                          (tuning.engine == Engine::finer ? RB::OptionEngineFiner : RB::OptionEngineFaster);
    if (tuning.formant)
        options |= RB::OptionFormantPreserved;
    if (tuning.window != Window::standard)
        options |= tuning.window == Window::shorter ? RB::OptionWindowShort : RB::OptionWindowLong;
    if (tuning.transients != Transients::crisp)
        options |= tuning.transients == Transients::mixed ? RB::OptionTransientsMixed : RB::OptionTransientsSmooth;
    if (tuning.phaseIndependent)
        options |= RB::OptionPhaseIndependent;
    // The time ratio is output length over input length: 1 / speed. Its largest value (the slowest speed)
    // sizes the internal buffers once, so later ratio changes never grow them.
    rb_ = std::make_unique<RubberBandStretcher>(size_t(std::max(rate, 1)), 2, options, 1.0 / kMinSpeed, 1.0);
    rb_->setMaxProcessSize(kBlockFrames);
    const size_t outFrames = size_t(std::ceil(kBlockFrames / kMinSpeed)) * 4;
    for (auto &b : in_)
        b.assign(kBlockFrames, 0.f);
    for (auto &b : out_)
        b.assign(outFrames, 0.f);
    interleaved_.assign(size_t(2 * kBlockFrames), 0.f);
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::reset() {
    rb_->reset();
    primed_ = false;
    skip_ = 0;
    held_ = 0;
}

qint64 TimeStretcher::heldSourceFrames() const { return qint64(std::max(0.0, held_)); }

void TimeStretcher::prime() {
    // Real-time mode does no start compensation of its own: pad the input with the silence it prefers and
    // drop the matching output, so the first output frame is the first source frame.
    rb_->setTimeRatio(1.0 / speed_);
    size_t pad = rb_->getPreferredStartPad();
    std::fill(in_[0].begin(), in_[0].end(), 0.f);
    std::fill(in_[1].begin(), in_[1].end(), 0.f);
    const float *planes[2] = {in_[0].data(), in_[1].data()};
    while (pad > 0) {
        const size_t n = std::min<size_t>(pad, kBlockFrames);
        rb_->process(planes, n, false);
        pad -= n;
    }
    skip_ = qint64(rb_->getStartDelay());
    primed_ = true;
}

qint64 TimeStretcher::render(float *dst, qint64 frames, double speed, Source source, void *context, bool ending) {
    if (frames < 1)
        return 0;
    speed = std::isfinite(speed) ? std::clamp(speed, kMinSpeed, kMaxSpeed) : 1.0;
    if (speed != speed_) {
        speed_ = speed;
        if (primed_)
            rb_->setTimeRatio(1.0 / speed_);
    }
    if (!primed_)
        prime();
    const size_t outCap = out_[0].size();
    float *outPlanes[2] = {out_[0].data(), out_[1].data()};
    const float *inPlanes[2] = {in_[0].data(), in_[1].data()};
    qint64 done = 0;
    bool dry = false;
    while (done < frames) {
        int ready = rb_->available();
        // Feed until there is something to hand out (or the source is dry).
        while (ready < 1 && !dry) {
            const qint64 want = std::clamp<qint64>(qint64(rb_->getSamplesRequired()), 1, kBlockFrames);
            const qint64 got = source(context, interleaved_.data(), want);
            if (got < 1) {
                if (ending && held_ >= 1) {
                    // Nothing more is coming: silence pushes out the audio still inside, so the end of a
                    // track is heard (and its clock reaches the end) instead of waiting for more.
                    std::fill_n(in_[0].begin(), want, 0.f);
                    std::fill_n(in_[1].begin(), want, 0.f);
                    rb_->process(inPlanes, size_t(want), false);
                    ready = rb_->available();
                    continue;
                }
                dry = true;
                break;
            }
            for (qint64 i = 0; i < got; ++i) {
                in_[0][size_t(i)] = interleaved_[size_t(2 * i)];
                in_[1][size_t(i)] = interleaved_[size_t(2 * i + 1)];
            }
            rb_->process(inPlanes, size_t(got), false);
            held_ += double(got);
            if (got < want)
                dry = true;
            ready = rb_->available();
        }
        if (ready < 1)
            break;
        if (skip_ > 0) {
            const size_t n = rb_->retrieve(outPlanes, size_t(std::min<qint64>({skip_, qint64(ready), qint64(outCap)})));
            skip_ -= qint64(n);
            continue;
        }
        const size_t n =
            rb_->retrieve(outPlanes, size_t(std::min<qint64>({frames - done, qint64(ready), qint64(outCap)})));
        if (n == 0)
            break;
        float *at = dst + 2 * done;
        for (size_t i = 0; i < n; ++i) {
            at[2 * i] = out_[0][i];
            at[2 * i + 1] = out_[1][i];
        }
        done += qint64(n);
        held_ = std::max(0.0, held_ - double(n) * speed_);
    }
    if (done < frames)
        std::memset(dst + 2 * done, 0, size_t(frames - done) * 2 * sizeof(float));
    return done;
}
