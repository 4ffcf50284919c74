/*
 * Turns a horizontal travel into a new fader value and reports it through changed(), leaving
 * value_ to the owner. The first move() of a drag keeps the start value in start_, later ones add
 * their travel to that same start, and release() empties it.
 */
#include "UI/Components/controls/RelativeFaderDrag.h"
#include "Core/Assign.h"

#include <algorithm>
#include <cmath>

void RelativeFaderDrag::setValue(double v) { assign(this, value_, v, &RelativeFaderDrag::valueChanged); }

void RelativeFaderDrag::setDetent(double d) { assign(this, detent_, d, &RelativeFaderDrag::detentChanged); }

void RelativeFaderDrag::setEnabled(bool on) { assign(this, enabled_, on, &RelativeFaderDrag::enabledChanged); }

void RelativeFaderDrag::setTrackWidth(double w) { assign(this, trackWidth_, w, &RelativeFaderDrag::trackWidthChanged); }

void RelativeFaderDrag::move(double dx) {
    if (!enabled_)
        return;
    if (!start_) {
        start_ = std::isfinite(value_) ? value_ : 0.0;
        emit draggingChanged();
    }
    // A track of 1 or less (a fader squeezed below its thumb) counts as 1.
    const double w = trackWidth_ > 1 ? trackWidth_ : 1;
    // Travel counts from touch-down, so it is added to the start, not to the last result: start
    // 0.5 and dx 30 on a track of 200 give 0.65.
    double v = std::clamp(*start_ + (std::isfinite(dx) ? dx : 0.0) / w, 0.0, 1.0);
    if (detent_ >= 0) {
        const bool near = std::fabs(v - detent_) < detentReach;
        if (near)
            v = detent_;
        // caught_ outlives release(), so a drag that begins where the last one snapped does not
        // emit snapped() again.
        if (near != caught_) {
            caught_ = near;
            emit caughtChanged();
            if (near)
                emit snapped();
        }
    }
    emit changed(v);
}

void RelativeFaderDrag::release() {
    if (!start_)
        return;
    start_.reset();
    emit draggingChanged();
}
