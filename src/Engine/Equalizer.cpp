#include "Engine/Equalizer.h"

#include <cmath>

namespace {
bool sameParams(const EqParams &a, const EqParams &b) {
    // A NaN preamp must not count as a change on every block (a rebuild allocates).
    const bool preamp = a.preampDb == b.preampDb || (std::isnan(a.preampDb) && std::isnan(b.preampDb));
    return preamp && a.filters == b.filters; // same shared list: pointer test only
}
} // namespace

void Equalizer::configure(const std::optional<EqParams> &params, int sampleRate) {
    enabled_ = params.has_value();
    if (!params)
        return;
    if (params_ && sampleRate == fs_ && sameParams(*params_, *params))
        return;
    const bool rateChanged = sampleRate != fs_;
    fs_ = sampleRate;
    params_ = params;
    // A preamp that is not a finite gain would silence the output (or fill it with NaN): 0 dB instead.
    const float linear = std::pow(10.0f, params->preampDb / 20.0f);
    preamp_ = std::isfinite(linear) ? linear : 1.0f;

    std::vector<Biquad::Coeffs> coeffs;
    std::vector<Shape> shape;
    for (const EqFilter &f : params->filters) {
        for (const Biquad::Coeffs &c : f.sections(double(fs_))) {
            coeffs.push_back(c);
            shape.push_back(Shape{f.id, f.channel, f.type});
        }
    }
    if (rateChanged || shape != shape_) {
        std::vector<Stage> stages(coeffs.size());
        for (size_t i = 0; i < stages.size(); ++i) {
            stages[i].left = shape[i].channel != EqChannel::Right;
            stages[i].right = shape[i].channel != EqChannel::Left;
        }
        stages_ = std::move(stages);
        shape_ = std::move(shape);
    }
    for (size_t i = 0; i < coeffs.size(); ++i)
        stages_[i].filter.setCoeffs(coeffs[i]);
}

void Equalizer::process(float *samples, int frames) {
    if (!enabled_)
        return;
    if (preamp_ != 1.0f) {
        const float g = preamp_;
        for (int i = 0, n = 2 * frames; i < n; ++i)
            samples[i] *= g;
    }
    // Two stereo stages at a time where possible: the recurrences are latency-bound, so pairing them
    // nearly halves the cost of a long chain.
    const size_t n = stages_.size();
    for (size_t i = 0; i < n;) {
        Stage &a = stages_[i];
        if (i + 1 < n && a.left && a.right && stages_[i + 1].left && stages_[i + 1].right) {
            Biquad::processPair(a.filter, stages_[i + 1].filter, samples, frames);
            i += 2;
        } else {
            a.filter.process(samples, frames, a.left, a.right);
            i += 1;
        }
    }
}

void Equalizer::saveState(double *out) const {
    for (const Stage &st : stages_) {
        const Biquad &b = st.filter;
        *out++ = b.zl1;
        *out++ = b.zl2;
        *out++ = b.zr1;
        *out++ = b.zr2;
    }
}

void Equalizer::loadState(const double *in) {
    for (Stage &st : stages_) {
        Biquad &b = st.filter;
        b.zl1 = *in++;
        b.zl2 = *in++;
        b.zr1 = *in++;
        b.zr2 = *in++;
    }
}
