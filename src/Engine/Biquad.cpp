/*
 * Second-order filter sections for interleaved stereo audio. One half turns a filter type,
 * frequency, gain and Q into five coefficients; the other runs samples through them in place. Each
 * channel carries two state values from one call to the next, so consecutive blocks join without a
 * break. Those values are checked once per block, after the samples are done.
 */
#include "Engine/Biquad.h"

#include <cmath>
#include <numbers>

// Returns coefficients only and touches no filter state. q must not be zero, since alpha divides
// by it; the types from LowPass on ignore gainDb.
Biquad::Coeffs Biquad::design(FilterType type, double fs, double f0, double gainDb, double q) {
    // Divides by 40 rather than 20 because peaks and shelves reach A squared: 6 dB gives A of
    // about 1.413 and a gain of about 1.995.
    const double A = std::pow(10.0, gainDb / 40.0);
    // Keeps w0 below pi, where the sine, and alpha with it, would fall to zero and then turn
    // negative. At 48000 Hz a request for 30000 Hz becomes 23520.
    const double f = std::min(f0, 0.49 * fs);
    const double w0 = 2.0 * std::numbers::pi * f / fs;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case FilterType::Peak:
        b0 = 1 + alpha * A;
        b1 = -2 * cw;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * cw;
        a2 = 1 - alpha / A;
        break;
    case FilterType::LowShelf: {
        // The terms work out to a gain of A squared at 0 Hz and 1 at half the sample rate; the
        // high shelf swaps the two ends.
        const double s = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * cw + s);
        b1 = 2 * A * ((A - 1) - (A + 1) * cw);
        b2 = A * ((A + 1) - (A - 1) * cw - s);
        a0 = (A + 1) + (A - 1) * cw + s;
        a1 = -2 * ((A - 1) + (A + 1) * cw);
        a2 = (A + 1) + (A - 1) * cw - s;
        break;
    }
    case FilterType::HighShelf: {
        const double s = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * cw + s);
        b1 = -2 * A * ((A - 1) + (A + 1) * cw);
        b2 = A * ((A + 1) + (A - 1) * cw - s);
        a0 = (A + 1) - (A - 1) * cw + s;
        a1 = 2 * ((A - 1) - (A + 1) * cw);
        a2 = (A + 1) - (A - 1) * cw - s;
        break;
    }
    case FilterType::LowPass:
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case FilterType::HighPass:
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case FilterType::BandPass: // constant 0 dB peak gain
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case FilterType::Notch:
        b0 = 1;
        b1 = -2 * cw;
        b2 = 1;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case FilterType::AllPass:
        // The numerator is the denominator in reverse order, so levels stay as they are and only
        // the phase shifts.
        b0 = 1 - alpha;
        b1 = -2 * cw;
        b2 = 1 + alpha;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    }
    // Scaling so that a0 becomes 1 spares the sample loop a division.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

namespace {
// The negated comparison also holds for NaN, and the second test catches infinity.
inline void flush(double &z) {
    // Denormals cost a hundredfold on silence; a non-finite state would never recover.
    if (!(std::fabs(z) >= 1e-25) || !std::isfinite(z))
        z = 0;
}
} // namespace

// A channel that is not selected keeps its samples, and its state is only flushed.
void Biquad::process(float *samples, int frames, bool left, bool right) {
    const double c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    if (left && right) {
        // Both chains in one pass: two independent recurrences keep the pipeline busy.
        double l1 = zl1, l2 = zl2, r1 = zr1, r2 = zr2;
        for (int i = 0; i < frames; ++i) {
            const double xl = samples[2 * i];
            const double xr = samples[2 * i + 1];
            const double yl = c0 * xl + l1;
            const double yr = c0 * xr + r1;
            // Takes the old l2, so it must run before l2 is overwritten below.
            l1 = l2 + c1 * xl - d1 * yl;
            r1 = r2 + c1 * xr - d1 * yr;
            l2 = c2 * xl - d2 * yl;
            r2 = c2 * xr - d2 * yr;
            samples[2 * i] = float(yl);
            samples[2 * i + 1] = float(yr);
        }
        zl1 = l1;
        zl2 = l2;
        zr1 = r1;
        zr2 = r2;
    } else if (left) {
        double z1 = zl1, z2 = zl2;
        for (int i = 0; i < frames; ++i) {
            const double x = samples[2 * i];
            const double y = c0 * x + z1;
            z1 = z2 + c1 * x - d1 * y;
            z2 = c2 * x - d2 * y;
            samples[2 * i] = float(y);
        }
        zl1 = z1;
        zl2 = z2;
    } else if (right) {
        double z1 = zr1, z2 = zr2;
        for (int i = 0; i < frames; ++i) {
            const double x = samples[2 * i + 1];
            const double y = c0 * x + z1;
            z1 = z2 + c1 * x - d1 * y;
            z2 = c2 * x - d2 * y;
            samples[2 * i + 1] = float(y);
        }
        zr1 = z1;
        zr2 = z2;
    }
    flush(zl1);
    flush(zl2);
    flush(zr1);
    flush(zr2);
}
