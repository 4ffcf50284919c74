/*
 * Converts between audio values and screen positions for the equaliser's curve, its handles and
 * its faders. Frequencies go through log(freq / 20) divided by kLn1000, so 20 Hz lands at 0, 200
 * Hz at one third and 20 kHz at 1; the drag and fader functions run the same mapping backwards and
 * then round. Nothing here keeps state apart from the constant table behind freqs().
 */
#include "UI/Equaliser/EqGeometry.h"
#include "Dsp/EqMath.h"

#include <algorithm>
#include <cmath>

namespace EqGeometry {

namespace {
// Halves away from zero, like std::round, at a tenth.
float tenths(double v) { return float(std::round(v * 10.0) / 10.0); }
} // namespace

const std::vector<double> &freqs() {
    // Built on the first call and kept until the program ends, so a caller may hold on to the
    // reference.
    static const std::vector<double> table = EqMath::logFreqs(200, 20.0, 20000.0);
    return table;
}

double xOf(double freq, double width) { return width * std::log(freq / 20.0) / kLn1000; }

double yOf(double db, double height, double range) { return height / 2 - (height / 2) * db / range; }

std::vector<double> gridDb(double range) {
    std::vector<double> out;
    if (!(range > 6))
        return out;
    for (double k = 6; k < range; k += 6) {
        out.push_back(k);
        out.push_back(-k);
    }
    return out;
}

std::vector<double> gridFreqs(bool bandMarkers) {
    if (bandMarkers)
        return {EQ_BANDS.begin(), EQ_BANDS.end()};
    return {50, 100, 200, 500, 1000, 2000, 5000, 10000};
}

QPointF handle(const EqFilter &f, double width, double height, double range) {
    const double freq = std::clamp(double(f.freq), 20.0, 20000.0);
    const double db = filterType::hasGain(f.type) ? std::clamp(double(f.gain), -range, range) : 0.0;
    // The clamps have already bounded infinities but let NaN through, so these checks put a NaN
    // frequency at 1000 Hz and a NaN gain on the 0 dB line.
    return {xOf(std::isfinite(freq) ? freq : 1000.0, width), yOf(std::isfinite(db) ? db : 0.0, height, range)};
}

int hitTest(const QList<EqFilter> &filters, QPointF tap, double width, double height, double range) {
    int best = -1;
    double bestD = 0, bestDx = 0;
    for (int i = 0; i < filters.size(); ++i) {
        const EqFilter &f = filters[i];
        const double t = std::clamp(std::log(double(f.freq) / 20.0) / kLn1000, 0.0, 1.0);
        const double x = width * (std::isfinite(t) ? t : 0.0);
        const double y = filterType::hasGain(f.type) ? height / 2 - double(f.gain) * height / (2 * range) : height / 2;
        const double d = (x - tap.x()) * (x - tap.x()) + (y - tap.y()) * (y - tap.y());
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
            bestDx = std::fabs(x - tap.x());
        }
    }
    // The nearest handle is picked by distance in both directions but accepted on sideways
    // distance alone: a tap 39 to the side and far above still hits, one exactly 40 to the side
    // does not.
    return best >= 0 && bestDx < kHitReach ? best : -1;
}

float roundFreq(float f) {
    // The step is a hundredth of the value's decade: for 1234 Hz the exponent is 3, the step 10
    // and the result 1230.
    const float step = float(std::pow(10.0, std::floor(double(float(std::log10(double(f))))) - 2));
    return float(std::round(double(f / step))) * step;
}

float dragFreq(double x, double width) {
    const double t = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    return roundFreq(float(20.0 * std::pow(1000.0, t)));
}

float dragGain(double y, double height, double range) {
    const double g = (1 - 2 * (height > 0 ? y / height : 0.5)) * range;
    // At or below the bottom edge the exact -range is returned, without rounding to tenths.
    if (g <= -range)
        return float(-range);
    return tenths(std::min(g, range));
}

double freqPosition(float freq) { return std::clamp(std::log(double(freq) / 20.0) / kLn1000, 0.0, 1.0); }
float freqAt(double v) { return roundFreq(float(20.0 * std::pow(1000.0, std::clamp(v, 0.0, 1.0)))); }
double gainPosition(float gain) { return (double(gain) + 24) / 48; }
float gainAt(double v) { return tenths((2 * v - 1) * 24); }
double qPosition(float q) { return std::clamp(std::log(double(q) / 0.1) / std::log(200.0), 0.0, 1.0); }
float qAt(double v) { return float(std::round(0.1 * std::pow(200.0, v) * 100) / 100); }
double preampPosition(float db) { return (double(db) + 24) / 48; }
float preampAt(double v) { return tenths((2 * v - 1) * 24); }
float bandDb(double v) { return tenths(v * 12); }

} // namespace EqGeometry
