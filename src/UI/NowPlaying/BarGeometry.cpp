/*
 * Plain arithmetic from widths, levels and times to what the bar draws. x() and values() take the
 * same n, so places and heights line up bar by bar, and height() takes the scale that
 * volumeScale() gives.
 */
#include "UI/NowPlaying/BarGeometry.h"
#include "UI/Components/formats/Formats.h"

#include <algorithm>
#include <cmath>

int BarGeometry::count(double width) { return std::max(8, int(std::floor(width / 4.6))); }

double BarGeometry::x(int i, int n, double width) {
    if (n < 2)
        return 0;
    // The space the bars leave is shared among n - 1 gaps, so a single bar must not get here.
    return i * ((width - barWidth * n) / (n - 1) + barWidth);
}

QList<float> BarGeometry::values(const QList<float> &e, int n) {
    const qsizetype m = e.size();
    QList<float> out(std::max(n, 0), 0.28f);
    if (m == 0)
        return out;
    for (int i = 0; i < n; ++i) {
        // Ten values over four bars are covered as 0-1, 2-4, 5-6 and 7-9. With fewer values than
        // bars, lo + 1 still gives each bar one value, so neighbours repeat it.
        const qsizetype lo = qsizetype(i) * m / n;
        const qsizetype hi = std::min(m, std::max(lo + 1, qsizetype(i + 1) * m / n));
        float v = e[lo];
        for (qsizetype k = lo + 1; k < hi; ++k)
            v = std::max(v, e[k]);
        // NaN would pass through clamp unchanged.
        out[i] = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    }
    return out;
}

double BarGeometry::volumeScale(double level) {
    const float j = std::clamp(float(level), 0.0f, 1.0f);
    // Two square roots make the fourth root of the cube: level 0.5 gives about 0.65.
    return std::sqrt(std::sqrt(double(j * j * j))) * 0.86 + 0.14;
}

double BarGeometry::height(double scale, double h, double value) { return scale * (h - barWidth) * value + barWidth; }

bool BarGeometry::played(double x, double width, double fraction) {
    return width > 0 && (x + barWidth / 2) / width <= fraction;
}

double BarGeometry::fraction(qint64 positionMs, qint64 durationMs) {
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

QString BarGeometry::elapsed(qint64 positionMs) {
    return Formats::formatDuration(std::max<qint64>(0, positionMs) / 1000 * 1000);
}

QString BarGeometry::remaining(qint64 positionMs, qint64 durationMs) {
    // Cut to the same whole second as elapsed(), so both texts change together: 65,900 of 205,000
    // ms leaves 140,000.
    const qint64 shown = std::max<qint64>(0, positionMs) / 1000 * 1000;
    return QStringLiteral("-") + Formats::formatDuration(std::max<qint64>(0, durationMs - shown));
}

QString BarGeometry::percent(double level) {
    return QString::number(int(std::floor(std::clamp(level, 0.0, 1.0) * 100))) + QLatin1Char('%');
}

QString BarGeometry::levelSymbol(double level) {
    return level > 0.001 ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill");
}
