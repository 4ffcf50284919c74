/*
 * Draws the bars as two filled paths and decides which changes need a repaint. Bar count,
 * positions and heights are worked out by BarGeometry from the current size whenever they are
 * asked for, so no bar data is cached. Values, volume, colours and guides share changed(), which
 * the constructor ties to update(); the fraction goes its own way through setFraction().
 */
#include "UI/NowPlaying/WaveformItem.h"
#include "Core/Assign.h"
#include "UI/NowPlaying/BarGeometry.h"

#include <QPainter>
#include <QPainterPath>

WaveformItem::WaveformItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &WaveformItem::changed, this, [this] { update(); });
    // The width decides the bar count and each bar's position, so both counts are announced; the
    // height affects only the drawing.
    connect(this, &QQuickItem::widthChanged, this, [this] {
        emit barsChanged();
        emit playedBarsChanged();
        update();
    });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void WaveformItem::setValues(const QList<float> &v) { assign(this, values_, v, &WaveformItem::changed); }

void WaveformItem::setVolume(double s) { assign(this, scale_, s, &WaveformItem::changed); }

void WaveformItem::setFraction(double f) {
    if (f == fraction_)
        return;
    // Must be counted before fraction_ is replaced, since playedBars() reads it.
    const int before = playedBars();
    fraction_ = f;
    emit fractionChanged();
    if (playedBars() == before)
        return;
    emit playedBarsChanged();
    update();
}

int WaveformItem::bars() const { return BarGeometry::count(width()); }

int WaveformItem::playedBars() const {
    const int n = bars();
    int k = 0;
    for (int i = 0; i < n; ++i)
        k += BarGeometry::played(BarGeometry::x(i, n, width()), width(), fraction_) ? 1 : 0;
    return k;
}

QList<float> WaveformItem::barValues() const { return BarGeometry::values(values_, bars()); }

double WaveformItem::barHeight(int i) const {
    const QList<float> v = barValues();
    return i >= 0 && i < v.size() ? BarGeometry::height(scale_, height(), v[i]) : 0;
}

void WaveformItem::paint(QPainter *p) {
    const double w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    if (guides_) {
        QColor g = guide_;
        g.setAlphaF(g.alphaF() * 0.5f);
        p->setPen(QPen(g, 1));
        // The guides mark the volume scale about the centre line: height 40 at scale 0.5 gives a
        // reach of 10, so lines at 10 and 30.
        const double reach = h * scale_ / 2;
        p->drawLine(QPointF(0, h / 2 - reach), QPointF(w, h / 2 - reach));
        p->drawLine(QPointF(0, h / 2 + reach), QPointF(w, h / 2 + reach));
    }
    const int n = bars();
    const QList<float> v = BarGeometry::values(values_, n);
    QPainterPath played, unplayed;
    const double r = BarGeometry::barWidth / 2;
    for (int i = 0; i < n; ++i) {
        const double x = BarGeometry::x(i, n, w);
        const double bh = BarGeometry::height(scale_, h, v[i]);
        // This must stay the same test as in playedBars(): setFraction() skips the repaint when
        // that count is unchanged, and a different test here could leave a bar in the old colour.
        QPainterPath &path = BarGeometry::played(x, w, fraction_) ? played : unplayed;
        path.addRoundedRect(QRectF(x, (h - bh) / 2, BarGeometry::barWidth, bh), r, r);
    }
    p->setPen(Qt::NoPen);
    p->fillPath(played, played_);
    p->fillPath(unplayed, unplayed_);
}
