#pragma once
// One second-order filter section in transposed direct form II, state per channel.
// design() is pure (any thread); a Biquad's state belongs to the mixer thread.
#include "Dsp/FilterType.h"

#include <array>

class Biquad {
public:
    // [b0, b1, b2, a1, a2], normalised so that a0 = 1.
    using Coeffs = std::array<double, 5>;

    // Cookbook second-order design (Q form throughout); f0 is clamped to 0.49 fs. Gain is ignored by
    // types without gain.
    static Coeffs design(FilterType type, double fs, double f0, double gainDb, double q);

    void setCoeffs(const Coeffs &c) {
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    // Filters `frames` interleaved stereo frames in place; each channel only when asked. Allocation-free.
    void process(float *samples, int frames, bool left, bool right);
    // `first` then `second` on both channels, in one pass: the same result as two process() calls, sample
    // for sample, with four independent recurrences in flight instead of two.
    static void processPair(Biquad &first, Biquad &second, float *samples, int frames);

    // A new section passes audio unchanged until coefficients are copied in.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double zl1 = 0, zl2 = 0, zr1 = 0, zr2 = 0;
};
