#pragma once
// The progress bar's drawing and reading: bar count and places, which values a bar shows, heights
// scaled by the volume, the played part and the time texts. Any thread (pure).
#include <QList>
#include <QString>

struct BarGeometry {
    static constexpr double barWidth = 2.7;
    static constexpr double levelTravel = 252; // points of vertical drag for the full volume range

    static int count(double width);
    // Left edge of bar i of n: the first touches the left edge, the last the right.
    static double x(int i, int n, double width);
    // One value per bar: the largest of the values the bar covers (never averaged); 0.28 each without
    // values.
    static QList<float> values(const QList<float> &e, int n);
    // How tall the waveform is at a master level: J^0.75 into 0.14...1.
    static double volumeScale(double level);
    static double height(double scale, double h, double value);
    // Whether the bar starting at `x` lies in the played part `fraction` of the width.
    static bool played(double x, double width, double fraction);
    static double fraction(qint64 positionMs, qint64 durationMs);
    // "1:05" and "-2:20": the elapsed time in whole seconds, and the rest of the duration after it.
    static QString elapsed(qint64 positionMs);
    static QString remaining(qint64 positionMs, qint64 durationMs);
    // The volume readout: "85%".
    static QString percent(double level);
    static QString levelSymbol(double level);
};
