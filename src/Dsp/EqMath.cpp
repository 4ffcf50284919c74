/*
 * Computes the dB curve of a filter chain and the preamp cut that follows from its peak.
 * response() gathers the sections of the filters acting on one channel and evaluates their
 * transfer functions at each frequency; autoPreampDb() does this for both channels on a fixed grid
 * and uses the higher peak.
 */
#include "Dsp/EqMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace EqMath {

std::vector<double> logFreqs(int n, double lo, double hi) {
    std::vector<double> out;
    if (n <= 0)
        return out;
    out.reserve(size_t(n));
    const double ratio = hi / lo;
    // A single point would divide by zero, so it is simply lo. Three points from 20 to 20000 give
    // 20, about 632 and 20000.
    for (int i = 0; i < n; ++i)
        out.push_back(n == 1 ? lo : lo * std::pow(ratio, double(i) / double(n - 1)));
    return out;
}

std::vector<double> response(const QList<EqFilter> &filters, const std::vector<double> &freqs, bool left, double fs) {
    std::vector<Biquad::Coeffs> secs;
    const EqChannel own = left ? EqChannel::Left : EqChannel::Right;
    for (const EqFilter &f : filters) {
        if (f.channel != EqChannel::Both && f.channel != own)
            continue;
        for (const Biquad::Coeffs &c : f.sections(fs))
            secs.push_back(c);
    }
    std::vector<double> out(freqs.size(), 0.0);
    if (secs.empty())
        return out;
    for (size_t i = 0; i < freqs.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * freqs[i] / fs;
        const double c1 = std::cos(w), s1 = std::sin(w);
        // Double-angle formulas give the cosine and sine of 2w without two more calls.
        const double c2 = 2 * c1 * c1 - 1, s2 = 2 * s1 * c1;
        // Sum of logs as one log of a product, folded before it can overflow: one log10 per frequency.
        double db = 0, product = 1;
        for (const Biquad::Coeffs &c : secs) {
            const double nr = c[0] + c[1] * c1 + c[2] * c2, ni = c[1] * s1 + c[2] * s2;
            const double dr = 1 + c[3] * c1 + c[4] * c2, di = c[3] * s1 + c[4] * s2;
            // A ratio of squared magnitudes, hence 10 and not 20 times the log. The floors keep a
            // notch's exact zero from reaching the log.
            product *= std::max(nr * nr + ni * ni, 1e-30) / std::max(dr * dr + di * di, 1e-30);
            if (product > 1e200 || product < 1e-200) {
                db += 10.0 * std::log10(product);
                product = 1;
            }
        }
        out[i] = db + 10.0 * std::log10(product);
    }
    return out;
}

float autoPreampDb(const QList<EqFilter> &filters, float manualDb) {
    static const std::vector<double> freqs = logFreqs(512, 20, 20000);
    const std::vector<double> l = response(filters, freqs, true, 48000);
    const std::vector<double> r = response(filters, freqs, false, 48000);
    const double peak = std::max(*std::max_element(l.begin(), l.end()), *std::max_element(r.begin(), r.end()));
    // With peak 6 and manualDb -2 the result is -4; with peak 3 and manualDb -5 there is room left
    // and nothing is cut.
    return float(-std::max(0.0, peak + double(manualDb)));
}

} // namespace EqMath
