/*
 * Paints a vertical gain slider with a soft shadow and turns mouse drags into value requests. A
 * drag does not change value_ itself: mouseMoveEvent feeds the movement to drag_ and emits moved,
 * and the knob follows once the owner answers with setValue(), which repaints. Painting goes
 * through an offscreen image, from whose alpha the shadow is made. A press starts the gesture, and
 * release or a lost grab ends it through the same cleanup.
 */
#include "UI/Equaliser/VerticalBandSlider.h"
#include "Core/Assign.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <cmath>
#include <vector>

VerticalBandSlider::VerticalBandSlider(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitWidth(sliderWidth);
}

void VerticalBandSlider::setValue(double v) {
    // A repaint is requested only when assign() reports a change, so setting the same value again
    // costs no drawing.
    if (!assign(this, value_, v, &VerticalBandSlider::valueChanged))
        return;
    update();
}

void VerticalBandSlider::setAccent(const QColor &c) {
    if (!assign(this, accent_, c, &VerticalBandSlider::colorsChanged))
        return;
    update();
}

void VerticalBandSlider::setTrack(const QColor &c) {
    if (!assign(this, track_, c, &VerticalBandSlider::colorsChanged))
        return;
    update();
}

void VerticalBandSlider::setTick(const QColor &c) {
    if (!assign(this, tick_, c, &VerticalBandSlider::colorsChanged))
        return;
    update();
}

void VerticalBandSlider::setDragging(bool on) { assign(this, dragging_, on, &VerticalBandSlider::draggingChanged); }

namespace {

// Two passes of a box blur over one line of alpha values, `step` apart: close to a Gaussian.
void blurLine(std::vector<int> &a, int start, int count, int step, int r, std::vector<int> &tmp) {
    tmp.resize(size_t(count));
    // Each sum needs its neighbours' old values, hence tmp. Samples beyond the ends count as 0
    // while the divisor stays 2r + 1, so alpha fades at the borders. With r = 1, a lone 90 becomes
    // 30 30 30 after one pass and 10 20 30 20 10 after two.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            int sum = 0;
            for (int k = i - r; k <= i + r; ++k)
                sum += k >= 0 && k < count ? a[size_t(start + k * step)] : 0;
            tmp[size_t(i)] = sum / (2 * r + 1);
        }
        for (int i = 0; i < count; ++i)
            a[size_t(start + i * step)] = tmp[size_t(i)];
    }
}

// The drop shadow of a drawing: its shape in black at `opacity`, blurred by `r` device pixels.
QImage shadowOf(const QImage &art, int r, double opacity) {
    const int w = art.width(), h = art.height();
    std::vector<int> alpha(size_t(w) * size_t(h)), tmp;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(art.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y * w + x)] = qAlpha(line[x]);
    }
    // A box blur can be split by axis: rows first with neighbours 1 apart, then columns with
    // neighbours w apart in the same array.
    if (r > 0) {
        for (int y = 0; y < h; ++y)
            blurLine(alpha, y * w, w, 1, r, tmp);
        for (int x = 0; x < w; ++x)
            blurLine(alpha, x, h, w, r, tmp);
    }
    QImage out(art.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(art.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        // Black needs no colour scaling by alpha, so this is valid premultiplied data; at opacity
        // 0.15 a solid 255 becomes 38.
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, int(std::lround(alpha[size_t(y * w + x)] * opacity)));
    }
    return out;
}

} // namespace

void VerticalBandSlider::paint(QPainter *p) {
    // The whole drawing casts one soft shadow a point below it: drawn apart first, then shaded.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Sized in device pixels and rounded up, so a fractional size keeps its last partial pixel. An
    // empty item gives a null image and paints nothing.
    QImage art(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    if (art.isNull())
        return;
    art.setDevicePixelRatio(dpr);
    art.fill(Qt::transparent);
    {
        // The scope ends this painter before the image's pixels are read for the shadow.
        QPainter a(&art);
        draw(&a);
    }
    // The shadow goes first so the drawing covers it. Its blur radius follows the pixel ratio, 2
    // at a ratio of 2, and is at least 1.
    p->drawImage(QPointF(0, 1), shadowOf(art, std::max(1, int(std::lround(dpr))), 0.15));
    p->drawImage(QPointF(0, 0), art);
}

void VerticalBandSlider::draw(QPainter *p) const {
    const double w = width(), h = height(), cx = w / 2, mid = h / 2;
    const double ky = knobY();
    p->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath trackPath;
    // The inset of 12 at each end equals the knob's radius; at heights of 24 or less the track has
    // no length.
    trackPath.addRoundedRect(QRectF(cx - 2, 12, 4, std::max(0.0, h - 24)), 2, 2);
    p->fillPath(trackPath, track_);
    // The accent bar runs from the centre to the knob, upwards or downwards, and is left out when
    // the knob sits on the centre.
    if (std::abs(ky - mid) > 0.01) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(cx - 2, std::min(mid, ky), 4, std::abs(ky - mid)), 2, 2);
        p->fillPath(fill, accent_);
    }
    p->setPen(QPen(tick_, 1));
    p->drawLine(QPointF(cx - 8, mid), QPointF(cx + 8, mid));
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
    // The distance only decides when a drag begins, in any direction; once dragging, smaller
    // offsets count too, so the knob can return to its start.
    if (!dragging_ && std::hypot(d.x(), d.y()) < BandDrag::minDistance)
        return;
    if (!BandDrag::canDrag(height())) // no travel: the knob stays centred, only a double click acts
        return;
    setDragging(true);
    // Stops a parent such as a Flickable from taking over the mouse during the drag.
    setKeepMouseGrab(true);
    // d.y() is the whole offset since the press, not the step since the last event.
    if (const std::optional<BandDrag::Step> s = drag_.move(d.y(), float(value_), height())) {
        if (s->tick)
            emit ticked();
        emit moved(s->value);
    }
}

// Release and a grab taken by another item share one cleanup, so dragging cannot stay set after
// either.
void VerticalBandSlider::mouseReleaseEvent(QMouseEvent *) { mouseUngrabEvent(); }

void VerticalBandSlider::mouseDoubleClickEvent(QMouseEvent *e) {
    e->accept();
    // Asks for the centre, 0, and like a drag leaves setting the value to the owner.
    emit moved(0);
}

void VerticalBandSlider::mouseUngrabEvent() {
    pressed_ = false;
    drag_.end();
    setKeepMouseGrab(false);
    setDragging(false);
}
