/*
 * Turns the moves of one press into either scrubbing or a level change. change() locks an axis
 * once the finger has gone more than 8 pt and from then on feeds that axis alone; end() or
 * cancel() clears the lock for the next press.
 */
#include "UI/NowPlaying/AxisLockDrag.h"
#include "Core/Assign.h"
#include "UI/NowPlaying/BarGeometry.h"

#include <algorithm>
#include <cmath>

void AxisLockDrag::setBarWidth(double w) {
    w = std::max(1.0, w);
    assign(this, barWidth_, w, &AxisLockDrag::barWidthChanged);
}

void AxisLockDrag::setAxis(int a) { assign(this, axis_, a, &AxisLockDrag::axisChanged); }

void AxisLockDrag::setScrub(double s) { assign(this, scrub_, s, &AxisLockDrag::scrubChanged); }

qint64 AxisLockDrag::at(double fraction) const {
    return std::max<qint64>(0, qint64(std::floor(fraction * double(durationMs_))));
}

void AxisLockDrag::change(double dx, double dy, double x, double master) {
    if (axis_ == None && (std::abs(dx) > lockDistance || std::abs(dy) > lockDistance)) {
        startVol_ = float(master);
        lastStep_ = int(std::floor(startVol_ * 20));
        setAxis(std::abs(dy) <= std::abs(dx) ? Horizontal : Vertical);
        emit haptic();
    }
    if (axis_ == Vertical) {
        // The drag counts from the press, on top of the level held at the lock: from 0.5, a dy of
        // -63 adds 63 / 252 and gives 0.75.
        const double level = std::clamp(startVol_ + dy / -BarGeometry::levelTravel, 0.0, 1.0);
        const int step = int(std::floor(level * 20));
        if (step != lastStep_) {
            lastStep_ = step;
            if (level == 0 || level == 1)
                emit haptic();
        }
        emit setMaster(level);
    } else if (axis_ == Horizontal) {
        setScrub(barWidth_ > 0 ? std::clamp(x / barWidth_, 0.0, 1.0) : 0.0);
    }
}

void AxisLockDrag::cancel() {
    setScrub(-1);
    setAxis(None);
}

void AxisLockDrag::end(double x) {
    // The last scrubbed place counts here, not x. Seeking comes before the reset because scrub_ is
    // the place to seek to.
    if (axis_ == Horizontal && scrub_ >= 0)
        emit seek(at(scrub_));
    else if (axis_ == None)
        emit seek(at(std::clamp(x / barWidth_, 0.0, 1.0)));
    setScrub(-1);
    setAxis(None);
}
