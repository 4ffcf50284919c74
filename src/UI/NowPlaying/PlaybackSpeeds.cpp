/*
 * Prints whole speeds as integers and others without trailing zeros, as in 1.25×.
 */
#include "UI/NowPlaying/PlaybackSpeeds.h"

#include <cmath>

QString PlaybackSpeeds::label(double x) {
    if (x != std::round(x))
        return QString::asprintf("%g", x) + QChar(0x00D7);
    return QString::number(qint64(x)) + QChar(0x00D7);
}
