#pragma once
// Levels of steady tones in stereo audio, window by window: each tone's amplitude and the strongest
// component that is none of them. What the time stretcher is measured by (its test and its benchmark).
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace tonelevels {

// The demo's six stems: one tone each, 110 Hz apart.
inline std::vector<double> sixTones() { return {278.8, 388.8, 498.8, 608.8, 718.8, 828.8}; }

// Interleaved stereo, the same tones of amplitude `amp` in both channels.
inline std::vector<float> tones(const std::vector<double> &hz, float amp, int rate, long frames) {
    std::vector<float> v(size_t(2 * frames));
    for (long k = 0; k < frames; ++k) {
        double s = 0;
        for (double f : hz)
            s += std::sin(2 * M_PI * f * double(k) / rate);
        v[size_t(2 * k)] = v[size_t(2 * k + 1)] = float(amp * s);
    }
    return v;
}

inline void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w1 = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= w1) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

struct Window {
    std::vector<double> levelsDb; // per tone: its amplitude, dB re full scale
    double strayDb = -200;        // the strongest component between the tones, dB re the first tone
    double strayHz = 0;
};

// One window of `n` frames (a power of two) of the left channel from frame `from`, Blackman-Harris.
inline Window measure(const std::vector<float> &v, long from, long n, int rate, const std::vector<double> &hz) {
    std::vector<std::complex<double>> a(static_cast<size_t>(n));
    double sumW = 0, sumW2 = 0;
    for (long k = 0; k < n; ++k) {
        const double x = 2 * M_PI * double(k) / double(n);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        sumW += w;
        sumW2 += w * w;
        a[size_t(k)] = w * double(v[size_t(2 * (from + k))]);
    }
    fft(a);
    const double binHz = double(rate) / double(n);
    constexpr int lobe = 4, guard = 6; // the window's main lobe, and a little more kept clear of each tone
    Window out;
    std::vector<char> near(static_cast<size_t>(n / 2), 0);
    for (double f : hz) {
        const long c = std::lround(f / binHz);
        double power = 0;
        for (long k = std::max(1L, c - lobe); k <= std::min(n / 2 - 1, c + lobe); ++k)
            power += std::norm(a[size_t(k)]);
        // Parseval over the main lobe: a sine of amplitude A leaves A^2 / 4 * n * sum(w^2) there.
        out.levelsDb.push_back(20 * std::log10(std::max(1e-12, 2 * std::sqrt(power / (double(n) * sumW2)))));
        for (long k = std::max(0L, c - guard); k <= std::min(n / 2 - 1, c + guard); ++k)
            near[size_t(k)] = 1;
    }
    // Between 50 Hz and 5 kHz, as a sine's amplitude (the window's coherent gain).
    double stray = 0;
    for (long k = std::lround(50 / binHz); k < std::min(n / 2, std::lround(5000 / binHz)); ++k)
        if (!near[size_t(k)] && 2 * std::abs(a[size_t(k)]) / sumW > stray) {
            stray = 2 * std::abs(a[size_t(k)]) / sumW;
            out.strayHz = double(k) * binHz;
        }
    if (!out.levelsDb.empty())
        out.strayDb = 20 * std::log10(std::max(1e-12, stray)) - out.levelsDb.front();
    return out;
}

// Over every half-overlapped window of `n` frames from `from` on: each tone's largest departure from
// `refDb` (dB) and the strongest stray component (dB re the tone).
struct Summary {
    std::vector<double> worstErrorDb, meanDb;
    double worstStrayDb = -200;
    double worstError() const {
        double w = 0;
        for (double e : worstErrorDb)
            w = std::max(w, std::abs(e));
        return w;
    }
};

inline Summary summarise(const std::vector<float> &v, long from, long n, int rate, const std::vector<double> &hz,
                         double refDb) {
    Summary s;
    s.worstErrorDb.assign(hz.size(), 0);
    s.meanDb.assign(hz.size(), 0);
    int windows = 0;
    for (long at = from; at + n <= long(v.size() / 2); at += n / 2, ++windows) {
        const Window w = measure(v, at, n, rate, hz);
        for (size_t i = 0; i < hz.size(); ++i) {
            const double e = w.levelsDb[i] - refDb;
            if (std::abs(e) > std::abs(s.worstErrorDb[i]))
                s.worstErrorDb[i] = e;
            s.meanDb[i] += w.levelsDb[i];
        }
        s.worstStrayDb = std::max(s.worstStrayDb, w.strayDb);
    }
    for (double &m : s.meanDb)
        m /= std::max(1, windows);
    return s;
}

} // namespace tonelevels
