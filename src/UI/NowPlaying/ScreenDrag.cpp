/*
 * Follows a drag and decides what its end does. change() starts it past minimumDistance and sets y
 * for a mostly downward pull from an allowed place; end() stops it and returns Dismiss, OpenQueue
 * or Rest.
 */
#include "UI/NowPlaying/ScreenDrag.h"
#include "Core/Assign.h"
#include "UI/NowPlaying/FrameBoost.h"
#include "UI/NowPlaying/NpPanel.h"

#include <algorithm>
#include <cmath>

void ScreenDrag::setY(double y) { assign(this, y_, y, &ScreenDrag::yChanged); }

void ScreenDrag::setDragging(bool on) { assign(this, dragging_, on, &ScreenDrag::draggingChanged); }

bool ScreenDrag::fromTop(QPointF start, bool header) const {
    if (header)
        return true;
    // The top band is a tenth of the height but at least 56: 80 for a height of 800, 56 for 400.
    if (start.y() < std::max(56.0, screenH_ * 0.1))
        return true;
    return folded_ && !docked_ && panel_ == NpPanel::Art && artFrame_.contains(start);
}

void ScreenDrag::change(QPointF start, double dx, double dy, bool header) {
    // The threshold applies only until the drag starts, so y can follow it back to 0.
    if (!dragging_ && std::hypot(dx, dy) < minimumDistance)
        return;
    setDragging(true);
    double offset = 0;
    if (!docked_ && fromTop(start, header) && dy > 0 && std::abs(dx) < dy) {
        if (boost_)
            boost_->start();
        offset = dy;
    }
    setY(offset);
}

int ScreenDrag::end(QPointF start, double dx, double dy, double vy, bool header) {
    if (!dragging_)
        return Rest;
    setDragging(false);
    if (boost_)
        boost_->stop(600);
    if (docked_) {
        setY(0);
        return Rest;
    }
    const double predicted = dy + vy * predictSeconds;
    // A short pull also counts when its speed carries the prediction past 300. Dismiss leaves y
    // where it is; the other results set it to 0.
    if (fromTop(start, header) && std::abs(dx) < std::abs(dy) && (dy > 120 || predicted > 300))
        return Dismiss;
    setY(0);
    if (std::abs(dx) < std::abs(dy) && dy < -50 && panel_ != NpPanel::Mixer && swipeUpQueue_)
        return OpenQueue;
    return Rest;
}
