/*
 * Computes normalised second-order filter coefficients and runs such filters in place over
 * interleaved stereo float samples. Each channel keeps two state values in the object, carried
 * from one block to the next, so consecutive calls continue one stream without a seam. One routine
 * runs a single section on either or both channels; the other runs two sections in series on both.
 * They share the same state and end-of-block reset, so a caller can switch between them at block
 * boundaries.
 */
#include "Dsp/Biquad.h"

#include <cmath>
#include <numbers>

Biquad::Coeffs Biquad::design(FilterType type, double fs, double f0, double gainDb, double q) {
    // A is the square root of the linear gain, because Peak and the shelves apply it twice: +12 dB
    // gives A ≈ 1.995 and a full boost of A² ≈ 3.98. The types from LowPass down ignore gainDb.
    const double A = std::pow(10.0, gainDb / 40.0);
    // Keeps w0 below pi, so alpha stays positive and the poles stay inside the unit circle for
    // positive f0 and q. At 48000 Hz, a request for 30000 becomes 23520.
    const double f = std::min(f0, 0.49 * fs);
    const double w0 = 2.0 * std::numbers::pi * f / fs;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case FilterType::Peak:
        // At 0 dB, A is 1 and numerator equals denominator, so the signal passes unchanged; a cut
        // is the exact inverse of the equal boost.
        b0 = 1 + alpha * A;
        b1 = -2 * cw;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * cw;
        a2 = 1 - alpha / A;
        break;
    case FilterType::LowShelf: {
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
        // The low shelf mirrored in frequency: cw changes sign, and so do b1 and a1. The gain A²
        // now applies at the top and 1 at DC.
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
        // The numerator is the denominator reversed, so only phase changes, not level.
        b0 = 1 - alpha;
        b1 = -2 * cw;
        b2 = 1 + alpha;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    }
    // The recurrences assume a leading denominator coefficient of 1, hence the division.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

namespace {
inline void flush(double &z) {
    // Denormals cost a hundredfold on silence; a non-finite state would never recover.
    if (!(std::fabs(z) >= 1e-25) || !std::isfinite(z))
        z = 0;
}
} // namespace

// Samples and filter memory of an unselected channel stay as they were, apart from the final
// flush, so it later resumes from its old state.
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
            // The first state must be updated before the second, since it needs the second's value
            // from the previous frame.
            l1 = l2 + c1 * xl - d1 * yl;
            r1 = r2 + c1 * xr - d1 * yr;
            l2 = c2 * xl - d2 * yl;
            r2 = c2 * xr - d2 * yr;
            // Only the output is rounded to float; the feedback above used the full double.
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
    // Runs once per block, so a non-finite state lasts at most until the end of the block that
    // produced it.
    flush(zl1);
    flush(zl2);
    flush(zr1);
    flush(zr2);
}

// Equals process() on first, then on second, with both channels on. The two must be distinct
// objects, or the state stored for first would be overwritten by second's.
void Biquad::processPair(Biquad &first, Biquad &second, float *samples, int frames) {
    // Left and right travel together as the two lanes of one vector: the same IEEE operations in the
    // same order as the scalar code, so the result is identical, at half the instructions.
    using v2d = double __attribute__((vector_size(16)));
    using v2f = float __attribute__((vector_size(8)));
    const v2d p0 = {first.b0, first.b0}, p1 = {first.b1, first.b1}, p2 = {first.b2, first.b2};
    const v2d q1 = {first.a1, first.a1}, q2 = {first.a2, first.a2};
    const v2d s0 = {second.b0, second.b0}, s1 = {second.b1, second.b1}, s2 = {second.b2, second.b2};
    const v2d t1 = {second.a1, second.a1}, t2 = {second.a2, second.a2};
    // Lane 0 holds left and lane 1 right, matching the write-back after the loop.
    v2d f1 = {first.zl1, first.zr1}, f2 = {first.zl2, first.zr2};
    v2d g1 = {second.zl1, second.zr1}, g2 = {second.zl2, second.zr2};
    for (int i = 0; i < frames; ++i) {
        const v2d x = {samples[2 * i], samples[2 * i + 1]};
        const v2d y = p0 * x + f1;
        f1 = f2 + p1 * x - q1 * y;
        f2 = p2 * x - q2 * y;
        // Between sections the signal is a float, as it is between two process() calls.
        const v2d m = __builtin_convertvector(__builtin_convertvector(y, v2f), v2d);
        const v2d z = s0 * m + g1;
        g1 = g2 + s1 * m - t1 * z;
        g2 = s2 * m - t2 * z;
        samples[2 * i] = float(z[0]);
        samples[2 * i + 1] = float(z[1]);
    }
    first.zl1 = f1[0];
    first.zr1 = f1[1];
    first.zl2 = f2[0];
    first.zr2 = f2[1];
    second.zl1 = g1[0];
    second.zr1 = g1[1];
    second.zl2 = g2[0];
    second.zr2 = g2[1];
    for (double *z :
         {&first.zl1, &first.zl2, &first.zr1, &first.zr2, &second.zl1, &second.zl2, &second.zr1, &second.zr2})
        flush(*z);
}
