#pragma once
// The engine's filter chain: preamp, then one section per stage. Mixer thread only.
#include "Dsp/Biquad.h"
#include "Dsp/EqParams.h"

#include <optional>
#include <vector>

class Equalizer {
public:
    struct Stage {
        Biquad filter;
        bool left = true;
        bool right = true;
    };
    struct Shape {
        QString id;
        EqChannel channel = EqChannel::Both;
        FilterType type = FilterType::Peak;
        friend bool operator==(const Shape &, const Shape &) = default;
    };

    // Brings the chain up to date; called before every block. Without params the chain turns off but
    // keeps its stages, so the same params later resume them. Coefficient-only changes keep filter state;
    // allocates only when the params or the rate changed.
    void configure(const std::optional<EqParams> &params, int sampleRate);

    // Preamp and every stage, in place on interleaved stereo. Allocation-free; nothing when off.
    void process(float *samples, int frames);

    // The filters' memory, so that audio can be filtered again from where it was: stateSize() doubles.
    // Allocation-free.
    int stateSize() const { return 4 * int(stages_.size()); }
    void saveState(double *out) const;
    void loadState(const double *in);

    const std::vector<Stage> &stages() const { return stages_; }
    const std::vector<Shape> &shape() const { return shape_; }
    int fs() const { return fs_; }
    const std::optional<EqParams> &params() const { return params_; }
    float preamp() const { return preamp_; }
    bool enabled() const { return enabled_; }

private:
    std::vector<Stage> stages_;
    std::vector<Shape> shape_;
    int fs_ = 0;
    std::optional<EqParams> params_;
    float preamp_ = 1.0f;
    bool enabled_ = false;
};
