#pragma once
// Curve maths of a filter chain: response in dB and the anti-clip preamp. Pure functions, any thread.
#include "Dsp/EqFilter.h"

#include <QList>
#include <vector>

namespace EqMath {

// n frequencies evenly spaced on a log scale from lo to hi inclusive; empty for n <= 0.
std::vector<double> logFreqs(int n, double lo, double hi);

// Magnitude in dB of the chain for the left or right channel at each frequency.
std::vector<double> response(const QList<EqFilter> &filters, const std::vector<double> &freqs, bool left, double fs);

// Extra preamp in dB that keeps the chain's peak (20 Hz to 20 kHz, both channels) plus manualDb at or below 0 dB.
float autoPreampDb(const QList<EqFilter> &filters, float manualDb);

} // namespace EqMath
