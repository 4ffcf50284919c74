/*
 * Draws a text as a filled outline with a thick round pen, and sizes the item to fit both.
 * Measuring and painting build the same font and use the same half-pen offset, so a change to one
 * must be made in the other or the text is clipped or leaves its baseline.
 */
#include "UI/Settings/Wordmark.h"
#include "Core/Assign.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

Wordmark::Wordmark(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    measure();
}

QFont Wordmark::face(double size) {
    QFont f(QGuiApplication::font().family());
    // Qt refuses a pixel size of 0 or less, so small values end at 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, size * strokeShare);
    return f;
}

void Wordmark::setText(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    measure();
    emit textChanged();
}

void Wordmark::setPixelSize(double size) {
    // Written as a negation so that NaN is refused too.
    if (size == pixelSize_ || !(size > 0))
        return;
    pixelSize_ = size;
    measure();
    emit textChanged();
}

void Wordmark::setColor(const QColor &color) {
    if (!assign(this, color_, color, &Wordmark::colorChanged))
        return;
    update();
}

// The pen reaches half its width past the outline on every side.
void Wordmark::measure() {
    // At size 30 the pen is 2.4 wide and the pad 1.2, so the width is the text's advance plus 2.4,
    // rounded up.
    const QFontMetricsF m(face(pixelSize_));
    const double pad = pixelSize_ * strokeShare / 2;
    setImplicitWidth(std::ceil(m.horizontalAdvance(text_) + 2 * pad));
    setImplicitHeight(std::ceil(m.height() + 2 * pad));
    setBaselineOffset(pad + m.ascent());
    update();
}

void Wordmark::paint(QPainter *p) {
    const QFont f = face(pixelSize_);
    const double pen = pixelSize_ * strokeShare;
    QPainterPath path;
    // addText() takes the baseline's left end, hence the ascent below the pad.
    path.addText(QPointF(pen / 2, pen / 2 + QFontMetricsF(f).ascent()), f, text_);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(color_);
    p->drawPath(path);
}
