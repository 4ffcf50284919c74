/*
 * Widens products to 128 bits before dividing.
 */
#include "Engine/FrameMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace FrameMath {

qint64 saturate(__int128 v) {
    constexpr __int128 lo = std::numeric_limits<qint64>::min();
    constexpr __int128 hi = std::numeric_limits<qint64>::max();
    return qint64(std::clamp(v, lo, hi));
}

qint64 mulDiv(qint64 a, qint64 b, qint64 c) { return c < 1 ? 0 : saturate(__int128(a) * b / c); }

__int128 framesIn(__int128 nanos, int rate, double speed) {
    const double scaled = speed * double(__int128(rate) * nanos);
    // Converting a double beyond the 128-bit range, about 1.7e38, is undefined, so huge values
    // give 0. Normally 10 ms at 48000 and speed 1.5 gives 720.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 1e37)
        return 0;
    return __int128(std::trunc(scaled)) / kNanos;
}

} // namespace FrameMath
