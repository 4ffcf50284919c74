#pragma once
// The longest stall the mixer has lived through lately: how far past a planned wake it woke, or how far
// a gap the output played reached past the ring's lead. A loaded machine, and a virtual one whose host
// takes its processors away for a tenth of a second at a time, stall every thread alike, real-time or
// not: the mixer keeps its lead above what it has seen. Remembered over two windows of a minute, so one
// stall keeps the lead up for one to two minutes. One thread (the mixer's).
#include <QtGlobal>

class StallAllowance {
public:
    static constexpr qint64 kWindowNanos = 60'000'000'000;

    // A stall of `stallNanos` ended at uptime `nowNanos`.
    void note(qint64 stallNanos, qint64 nowNanos);
    // The longest stall of this window and the one before, as of `nowNanos`.
    qint64 nanos(qint64 nowNanos) const;
    void clear() { *this = StallAllowance(); }

private:
    qint64 windowStart_ = 0;
    qint64 current_ = 0;  // longest of the window begun at windowStart_
    qint64 previous_ = 0; // longest of the window before it
};
