#pragma once
// How a stem's fader line reads: its label, colour, percentage and meter fill. Any thread (pure).
#include <QColor>
#include <QString>

namespace StemLook {

// "Original Mix" for "mix" (a song played from its file), else the name with its first letter upper-cased.
QString label(const QString &name);
// The stem's colour; grey for a name without one.
QColor color(const QString &name);
// The gain against the default level on the player's square law: 100 x (min(level, 1) / 0.8)^2,
// truncated; 0 for a level of 0 or below (or not a number).
int percent(float level);
// A linear level on a 48 dB scale: 0 at -48 dBFS and below, 1 at 0 dBFS.
double meterFill(float level);

} // namespace StemLook
