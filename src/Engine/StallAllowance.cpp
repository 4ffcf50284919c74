/*
 * Keeps one maximum per window and rolls them only when a stall is noted; nanos() allows for age
 * without changing state.
 */
#include "Engine/StallAllowance.h"

#include <algorithm>

void StallAllowance::note(qint64 stallNanos, qint64 nowNanos) {
    if (stallNanos <= 0)
        return;
    const qint64 age = nowNanos - windowStart_;
    if (windowStart_ == 0 || age >= 2 * kWindowNanos) {
        previous_ = 0;
        current_ = 0;
        windowStart_ = nowNanos;
    } else if (age >= kWindowNanos) {
        previous_ = current_;
        current_ = 0;
        // Steps by one window, not to now: begun at 10 s, a stall at 75 s moves the start to 70 s.
        windowStart_ += kWindowNanos;
    }
    current_ = std::max(current_, stallNanos);
}

qint64 StallAllowance::nanos(qint64 nowNanos) const {
    if (windowStart_ == 0)
        return 0;
    const qint64 age = nowNanos - windowStart_;
    if (age >= 2 * kWindowNanos)
        return 0;
    if (age >= kWindowNanos)
        return current_; // this window has become the one before
    return std::max(current_, previous_);
}
