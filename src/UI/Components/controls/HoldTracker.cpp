/*
 * Sorts each press into a tap, a hold or neither. press() starts a delayed check, which move() can
 * spoil and release() or cancel() makes void. Raising `press_` does that, as a check acts only on
 * its own number.
 */
#include "UI/Components/controls/HoldTracker.h"
#include "Core/Assign.h"
#include "Core/Delays.h"
#include "UI/Components/services/App.h"

#include <QLineF>

HoldTracker::HoldTracker(QObject *parent) : HoldTracker(App::timers(), parent) {}

HoldTracker::HoldTracker(Delays &delays, QObject *parent) : QObject(parent), delays_(delays) {}

void HoldTracker::setCanHold(bool on) { assign(this, canHold_, on, &HoldTracker::canHoldChanged); }

void HoldTracker::setPressed(bool on) { assign(this, pressed_, on, &HoldTracker::pressedChanged); }

void HoldTracker::press(double x, double y) {
    const quint64 gen = ++press_;
    held_ = false;
    moved_ = false;
    start_ = QPointF(x, y);
    setPressed(true);
    // `canHold_` is read when the delay ends, so a change during the press counts.
    delays_.after(holdMs, this, [this, gen] {
        if (gen != press_ || !pressed_ || moved_ || !canHold_)
            return;
        held_ = true;
        emit held();
    });
}

void HoldTracker::move(double x, double y) {
    // Coming back within the slop does not restore the hold, but a release inside still taps.
    if (pressed_ && !moved_ && QLineF(start_, QPointF(x, y)).length() > slop)
        moved_ = true;
}

void HoldTracker::release(bool inside) {
    if (!pressed_)
        return;
    ++press_; // a hold still pending never fires after the release
    setPressed(false);
    if (held_) {
        held_ = false;
        return;
    }
    if (inside)
        emit tapped();
}

void HoldTracker::cancel() {
    ++press_;
    held_ = false;
    setPressed(false);
}
