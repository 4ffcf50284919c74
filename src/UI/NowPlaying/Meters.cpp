/*
 * Each step shows the larger of the level heard now and the last shown level faded by the time
 * passed, so rises are immediate and falls exponential. last_ at 0 means no earlier step.
 */
#include "UI/NowPlaying/Meters.h"
#include "Core/Uptime.h"

#include <algorithm>
#include <cmath>

Meters::Meters(Clock clock) : clock_(clock ? std::move(clock) : Clock(&uptimeNanos)), raw_(maxStems, 0.f) {}

const QList<float> &Meters::step(const Levels &levels, int count) {
    count = std::max(count, 0);
    if (shown_.size() != count)
        shown_ = QList<float>(count, 0.f);
    const qint64 now = clock_();
    // Nothing to decay from on the first step; a clock that went back decays nothing either.
    const float decay = last_ != 0 ? std::exp(-float(std::max<qint64>(now - last_, 0)) / 1e9f / releaseSeconds) : 0.f;
    last_ = now;
    const bool heard = levels && levels(raw_);
    for (int i = 0; i < count; ++i) {
        const float r = heard && i < int(raw_.size()) ? raw_[size_t(i)] : 0.f;
        // After 130 ms decay is about 0.37, so a silent meter at 0.8 falls to 0.29.
        const float v = std::max(r, decay * shown_[i]);
        // The cut lets a fading meter reach exactly 0, which atRest() tests for.
        shown_[i] = v < restLevel ? 0.f : v;
    }
    return shown_;
}

bool Meters::atRest() const {
    return std::all_of(shown_.cbegin(), shown_.cend(), [](float v) { return v == 0.f; });
}
