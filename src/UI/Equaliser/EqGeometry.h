#pragma once
// Where things sit on the equaliser's response curve and what a finger on it or on a slider means:
// the log frequency axis, the dB axis, grid lines, handle centres, the tap hit test and the value maps
// of drags and faders. Pure functions; any thread.
#include "Dsp/EqFilter.h"

#include <QList>
#include <QPointF>
#include <vector>

namespace EqGeometry {

inline constexpr double kLn1000 = 6.907755278982137;
// How far to the side a tap may land from a handle and still open it.
inline constexpr double kHitReach = 40.0;

// The curves' shared table: 200 frequencies from 20 Hz to 20 kHz, evenly spaced on a log scale.
const std::vector<double> &freqs();

// x of a frequency on a curve `width` wide (not clamped).
double xOf(double freq, double width);
// y of a level on a curve `height` high whose top edge is +range dB (not clamped).
double yOf(double db, double height, double range);
// The dB grid: ±6, ±12 ... below the range (none when range <= 6).
std::vector<double> gridDb(double range);
// The vertical grid: the band centres, or the decades' 1-2-5 marks.
std::vector<double> gridFreqs(bool bandMarkers);
// A handle's centre: the frequency held to 20 Hz ... 20 kHz, the gain of a gain type held to the range,
// every other type on the 0 dB line.
QPointF handle(const EqFilter &f, double width, double height, double range);
// The filter whose handle is nearest the tap (the earlier on a tie), when it is less than 40 pt to the
// side of it; the gain is not held to the range here. -1 for none.
int hitTest(const QList<EqFilter> &filters, QPointF tap, double width, double height, double range);

// Frequency to three significant figures, halves away from zero, in single precision.
float roundFreq(float f);
// A drag on the curve: x, held to 0 ... 1, is 20 Hz ... 20 kHz on the log axis.
float dragFreq(double x, double width);
// A drag's gain: +range at the top edge, -range at the bottom, held there, in 0.1 dB steps.
float dragGain(double y, double height, double range);

// Faders of the filter page (position 0 ... 1 and the value a position writes).
double freqPosition(float freq);
float freqAt(double v);
double gainPosition(float gain); // ±24 dB
float gainAt(double v);
double qPosition(float q); // 0.1 ... 20
float qAt(double v);
// The preamp fader (±24 dB) and a graphic band's slider value (-1 ... +1 for ±12 dB), in 0.1 dB steps.
double preampPosition(float db);
float preampAt(double v);
float bandDb(double v);

} // namespace EqGeometry
