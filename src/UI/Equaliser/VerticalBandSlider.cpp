#include "UI/Equaliser/VerticalBandSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

VerticalBandSlider::VerticalBandSlider(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitWidth(sliderWidth);
}

void VerticalBandSlider::setValue(double v) {
    if (v == value_)
        return;
    value_ = v;
    emit valueChanged();
    update();
}

void VerticalBandSlider::setAccent(const QColor &c) {
    if (c == accent_)
        return;
    accent_ = c;
    emit colorsChanged();
    update();
}

void VerticalBandSlider::setTrack(const QColor &c) {
    if (c == track_)
        return;
    track_ = c;
    emit colorsChanged();
    update();
}

void VerticalBandSlider::setTick(const QColor &c) {
    if (c == tick_)
        return;
    tick_ = c;
    emit colorsChanged();
    update();
}

void VerticalBandSlider::setDragging(bool on) {
    if (on == dragging_)
        return;
    dragging_ = on;
    emit draggingChanged();
}

void VerticalBandSlider::paint(QPainter *p) {
    const double w = width(), h = height(), cx = w / 2, mid = h / 2;
    const double ky = knobY();
    p->setRenderHint(QPainter::Antialiasing, true);
    // A soft shadow under the knob stands in for the drawing's drop shadow.
    QPainterPath trackPath;
    trackPath.addRoundedRect(QRectF(cx - 2, 12, 4, std::max(0.0, h - 24)), 2, 2);
    p->fillPath(trackPath, track_);
    if (std::abs(ky - mid) > 0.01) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(cx - 2, std::min(mid, ky), 4, std::abs(ky - mid)), 2, 2);
        p->fillPath(fill, accent_);
    }
    p->setPen(QPen(tick_, 1));
    p->drawLine(QPointF(cx - 8, mid), QPointF(cx + 8, mid));
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 38));
    p->drawEllipse(QPointF(cx, ky + 1), 12.5, 12.5);
    p->setBrush(Qt::white);
    p->setPen(QPen(QColor(0, 0, 0, 31), 0.5));
    p->drawEllipse(QPointF(cx, ky), 12, 12);
}

void VerticalBandSlider::mousePressEvent(QMouseEvent *e) {
    press_ = e->position();
    pressed_ = true;
    e->accept();
}

void VerticalBandSlider::mouseMoveEvent(QMouseEvent *e) {
    if (!pressed_)
        return;
    const QPointF d = e->position() - press_;
    if (!dragging_ && std::hypot(d.x(), d.y()) < BandDrag::minDistance)
        return;
    if (!BandDrag::canDrag(height())) // no travel: the knob stays centred, only a double click acts
        return;
    setDragging(true);
    setKeepMouseGrab(true);
    if (const std::optional<BandDrag::Step> s = drag_.move(d.y(), float(value_), height())) {
        if (s->tick)
            emit ticked();
        emit moved(s->value);
    }
}

void VerticalBandSlider::mouseReleaseEvent(QMouseEvent *) { mouseUngrabEvent(); }

void VerticalBandSlider::mouseDoubleClickEvent(QMouseEvent *e) {
    e->accept();
    emit moved(0);
}

void VerticalBandSlider::mouseUngrabEvent() {
    pressed_ = false;
    drag_.end();
    setKeepMouseGrab(false);
    setDragging(false);
}
