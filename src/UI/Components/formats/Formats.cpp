/*
 * Turns milliseconds and bytes into display text, cutting times to whole units and rounding sizes.
 */
#include "UI/Components/formats/Formats.h"

QString Formats::formatDuration(qint64 ms) {
    // Below one second, negatives included, this is 0; 3725000 ms gives 3725 s and so "1:02:05".
    const qint64 s = ms >= 1000 ? ms / 1000 : 0;
    if (ms >= 3600000)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

QString Formats::formatMinutes(qint64 ms) {
    const qint64 m = ms / 60000;
    if (ms < 3600000)
        return QString::number(m) + (m == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    return QStringLiteral("%1 hr %2 min").arg(m / 60).arg(m % 60);
}

QString Formats::gb(qint64 bytes) {
    // The choice is made before rounding, so 999999999 bytes read "1000 MB".
    if (bytes < 1000000000)
        return QString::asprintf("%.0f MB", double(bytes) / 1e6);
    return QString::asprintf("%.1f GB", double(bytes) / 1e9);
}
