#pragma once
// The equaliser screens' house style for numbers: frequencies, gains, Q values, filter summaries, the
// numbers the listener types, and new filters' starting values. Locale-free. Any thread.
#include "Dsp/EqFilter.h"

#include <QColor>
#include <QString>
#include <optional>

namespace EqFormat {

// The right channel's colour: its curve and its filters' handles.
inline const QColor RIGHT = QColor::fromRgbF(1.0f, 149.0f / 255.0f, 0.0f, 1.0f);

// "440 Hz", "1 kHz", "1.50 kHz", "12.5 kHz"; "– Hz" for a value that is not finite.
QString hz(float x);
// Compact gain without unit: "+3.0", "−3.0", "0.0" inside ±0.05.
QString db(float x);
// Gain with sign and unit: "+2.5 dB", "−6.0 dB", "0.0 dB" inside ±0.005.
QString signedDb(float x);
// A typed number: commas read as points, the minus sign as "-", everything that is not numeric, "." or
// "-" dropped; then one strict read. Nothing when it does not read; out of range gives ±infinity.
std::optional<float> parseNumber(const QString &s);
// "%.2f" without trailing zeros: 1.5, 0.71, 2, 100.
QString trimmed(float x);
// The second line of a filter row: gain, slope, Q, channel joined by " · ".
QString summary(const EqFilter &f);
// A fresh filter of the type with its starting values and a new lower-case id.
EqFilter newFilter(FilterType type);
// "Peak", "Low Shelf", ...
QString typeName(FilterType type);

} // namespace EqFormat
