#pragma once
// Frame, time and rate conversions in 128 bits, saturated to 64: a header, a clock or a seek may claim
// any value, and none of them may wrap. Pure functions: any thread.
#include <QtGlobal>

namespace FrameMath {

constexpr qint64 kNanos = 1'000'000'000;

// `v` clamped to the 64-bit range.
qint64 saturate(__int128 v);
// a x b / c, truncated toward zero; 0 for c < 1.
qint64 mulDiv(qint64 a, qint64 b, qint64 c);
// Frames played in `nanos` at `rate` and `speed` (truncated; 0 for a speed that is not finite), unsaturated.
__int128 framesIn(__int128 nanos, int rate, double speed);

} // namespace FrameMath
