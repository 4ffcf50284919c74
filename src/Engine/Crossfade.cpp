/*
 * Computes equal-power fade gains and decides whether a fade begins now, and how long it lasts.
 */
#include "Engine/Crossfade.h"

#include <algorithm>
#include <cmath>

namespace Crossfade {

void envelope(float *env, int n, qint64 done, qint64 len, bool incoming) {
    const double quarter = M_PI / 2;
    // At least 1, so a zero length cannot divide by zero.
    const double l = double(std::max<qint64>(1, len));
    for (int i = 0; i < n; ++i) {
        const double x = std::min(double(done + i) / l, 1.0) * quarter;
        env[i] = float(incoming ? std::sin(x) : std::cos(x));
    }
}

qint64 startLength(const Start &s) {
    if (s.fadeMs < 1 || !s.nextQueued || !s.sameRate || s.nextFailed)
        return 0;
    const qint64 fadeFrames = qint64(s.fadeMs) * s.rate / 1000; // int x int: no overflow in 64 bits
    if (s.duration < 1 || fadeFrames < 1)
        return 0;
    if (s.framePos < s.duration - fadeFrames || s.currentFinished || !s.nextBuffered)
        return 0;
    // At 48000 Hz, 2000 ms asks for 96000 frames; with 500 left the result is 1024.
    return std::max(kMinFrames, std::min(s.duration - s.framePos, fadeFrames));
}

}
