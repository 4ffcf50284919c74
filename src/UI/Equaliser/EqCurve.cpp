/*
 * Draws equaliser responses from cached curves. Setters compare first and then fall into two
 * groups: a new chain or highlight recomputes the responses, while the preamp, range, colours and
 * other options only ask for a repaint. Both end in touch(), which notifies the bindings and
 * schedules paint(). Painting turns the cached dB values into points for the current size, so
 * resizing needs no new response either.
 */
#include "UI/Equaliser/EqCurve.h"
#include "Dsp/EqMath.h"
#include "UI/Equaliser/EqFormat.h"
#include "UI/Equaliser/EqGeometry.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

EqCurve::EqCurve(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    recompute();
}

// One signal serves all the properties, so each change makes QML read every binding on this item
// again.
void EqCurve::touch() {
    emit changed();
    update();
}

void EqCurve::recompute() {
    ++computes_;
    const std::vector<double> &f = EqGeometry::freqs();
    left_ = EqMath::response(chain_, f, true, 48000);
    // With every filter on both channels the right curve would equal the left, so it is left out
    // and one line stands for both.
    const bool sided =
        std::any_of(chain_.begin(), chain_.end(), [](const EqFilter &x) { return x.channel != EqChannel::Both; });
    right_ = sided ? std::optional(EqMath::response(chain_, f, false, 48000)) : std::nullopt;
    single_ = highlight_ ? std::optional(EqMath::response({*highlight_}, f, true, 48000)) : std::nullopt;
}

void EqCurve::setChainVariant(const QVariant &v) { setChain(v.value<QList<EqFilter>>()); }

void EqCurve::setChain(const QList<EqFilter> &chain) {
    // Setting an equal chain again costs only the comparison, with no new responses and no
    // repaint.
    if (chain == chain_)
        return;
    chain_ = chain;
    recompute();
    touch();
}

void EqCurve::setPreampDb(double db) {
    if (db == preamp_)
        return;
    // The preamp is added to the curve while painting, so the cached responses stay valid.
    preamp_ = db;
    touch();
}

void EqCurve::setOn(bool on) {
    if (on == on_)
        return;
    on_ = on;
    touch();
}

void EqCurve::setRange(double r) {
    // Written as a negation so that NaN is refused along with zero and negative ranges.
    if (r == range_ || !(r > 0))
        return;
    range_ = r;
    touch();
}

void EqCurve::setBandMarkers(bool on) {
    if (on == bandMarkers_)
        return;
    bandMarkers_ = on;
    touch();
}

void EqCurve::setNodesVariant(const QVariant &v) { setNodes(v.value<QList<EqFilter>>()); }

void EqCurve::setNodes(const QList<EqFilter> &nodes) {
    if (nodes == nodes_)
        return;
    nodes_ = nodes;
    touch();
}

QVariant EqCurve::highlightVariant() const { return highlight_ ? QVariant::fromValue(*highlight_) : QVariant(); }

void EqCurve::setHighlightVariant(const QVariant &v) {
    // An invalid value, such as undefined from QML, or one of another type clears the highlight.
    setHighlight(v.canConvert<EqFilter>() && v.isValid() ? std::optional(v.value<EqFilter>()) : std::nullopt);
}

void EqCurve::setHighlight(const std::optional<EqFilter> &f) {
    if (f == highlight_)
        return;
    highlight_ = f;
    recompute();
    touch();
}

void EqCurve::setLabels(bool on) {
    if (on == labels_)
        return;
    labels_ = on;
    touch();
}

// Each generated setter repaints only on a real change; colours play no part in the responses.
#define EQ_CURVE_COLOUR(setter, member)                                                                                \
    void EqCurve::setter(const QColor &c) {                                                                            \
        if (c == member)                                                                                               \
            return;                                                                                                    \
        member = c;                                                                                                    \
        touch();                                                                                                       \
    }
EQ_CURVE_COLOUR(setAccent, accent_)
EQ_CURVE_COLOUR(setLabel, label_)
EQ_CURVE_COLOUR(setLabel2, label2_)
EQ_CURVE_COLOUR(setLabel3, label3_)
EQ_CURVE_COLOUR(setSeparator, separator_)
#undef EQ_CURVE_COLOUR

QList<QPointF> EqCurve::handles() const {
    // Uses the same placement as paint(), so a hit test against these points matches the circles
    // on screen.
    QList<QPointF> out;
    for (const EqFilter &f : nodes_)
        out << EqGeometry::handle(f, width(), height(), range_);
    return out;
}

QPointF EqCurve::curvePoint(int j) const {
    const int n = int(left_.size());
    // An index outside the curve gives the point (0, 0).
    if (j < 0 || j >= n)
        return {};
    // Points are spread evenly by index: of 200 points, 0 lies at the left edge and 199 at the
    // full width, hence the division by n - 1.
    return {width() * j / (n - 1), EqGeometry::yOf(left_[size_t(j)], height(), range_)};
}

void EqCurve::paint(QPainter *p) {
    const double w = width(), h = height(), mid = h / 2;
    if (w <= 0 || h <= 0)
        return;
    p->setRenderHint(QPainter::Antialiasing, true);
    const QColor c = on_ ? accent_ : label3_;
    // Builds a curve from dB values, each raised by the given dB before it becomes a y; the preamp
    // curve is the main curve drawn this way.
    const auto path = [&](const std::vector<double> &v, double add) {
        QPainterPath path;
        const int n = int(v.size());
        for (int j = 0; j < n; ++j) {
            const QPointF pt(w * j / (n - 1), EqGeometry::yOf(v[size_t(j)] + add, h, range_));
            j == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        return path;
    };
    const auto stroke = [&](const QPainterPath &path, const QColor &col, double width) {
        p->strokePath(path, QPen(col, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };

    // Painted from back to front: grid, labels, the single filter, the main curves, the dashed
    // curve, then the handles, so the handles stay readable on top.
    p->setPen(QPen(separator_, 1));
    for (double k : EqGeometry::gridDb(range_)) {
        const double y = EqGeometry::yOf(k, h, range_);
        p->drawLine(QPointF(0, y), QPointF(w, y));
    }
    // The 0 dB line lies at half the height and is drawn stronger than the grid around it.
    p->setPen(QPen(label3_, 1.5));
    p->drawLine(QPointF(0, mid), QPointF(w, mid));
    p->setPen(QPen(separator_, 1));
    for (double f : EqGeometry::gridFreqs(bandMarkers_)) {
        const double x = EqGeometry::xOf(f, w);
        p->drawLine(QPointF(x, 0), QPointF(x, h));
    }
    if (labels_) {
        QFont font = p->font();
        font.setPixelSize(11);
        p->setFont(font);
        p->setPen(label3_);
        const QFontMetricsF fm(font);
        const auto at = [&](const QString &t, double x, double bottomY) {
            // Text is placed by its baseline, so the descent is taken off to make the given y the
            // bottom of the text.
            p->drawText(QPointF(x, bottomY - fm.descent()), t);
        };
        at(QStringLiteral("100"), EqGeometry::xOf(100, w) + 3, h - 2);
        at(QStringLiteral("1k"), EqGeometry::xOf(1000, w) + 3, h - 2);
        at(QStringLiteral("10k"), EqGeometry::xOf(10000, w) + 3, h - 2);
        // The fraction is cut off: a range of 12.5 is labelled 12.
        const QString r = QString::number(int(range_));
        p->drawText(QPointF(3, 1 + fm.ascent()), QStringLiteral("+") + r);
        at(QString(QChar(0x2212)) + r, 3, h - 2);
    }
    if (single_) {
        QColor hc = on_ ? accent_ : label3_;
        if (on_)
            hc.setAlphaF(0.35f);
        // Closed along the 0 dB line, so a boost is filled down to it and a cut up to it.
        QPainterPath area = path(*single_, 0);
        area.lineTo(w, mid);
        area.lineTo(0, mid);
        area.closeSubpath();
        QColor fill = hc;
        // The fill is fainter than its outline: with the equaliser on, 0.35 times 0.4 gives an
        // alpha of 0.14.
        fill.setAlphaF(hc.alphaF() * 0.4f);
        p->fillPath(area, fill);
        stroke(path(*single_, 0), hc, 1.5);
    }
    // With a filter highlighted the whole curve takes the label colour, leaving the accent to that
    // filter.
    stroke(path(left_, 0), highlight_ ? label_ : c, 2.5);
    if (right_)
        stroke(path(*right_, 0), on_ ? EqFormat::RIGHT : label3_, 2);
    if (dashed()) {
        QPen pen(label2_, 1.2, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
        // Dash lengths count in pen widths, so 6 / 1.2 is 5 widths of 1.2, which makes 6 pixels.
        pen.setDashPattern({6 / 1.2, 6 / 1.2});
        p->strokePath(path(left_, preamp_), pen);
    }
    if (!nodes_.isEmpty()) {
        QFont font = p->font();
        font.setPixelSize(11);
        font.setBold(true);
        p->setFont(font);
        for (int i = 0; i < nodes_.size(); ++i) {
            const EqFilter &f = nodes_[i];
            const QPointF centre = EqGeometry::handle(f, w, h, range_);
            // Matched by id, so the handle stays selected even if the two copies of the filter
            // differ in their values.
            const bool selected = highlight_ && highlight_->id == f.id;
            const double r = selected ? 11 : 9;
            // A filter that is off is grey whatever its channel; otherwise a right-only filter
            // takes the right curve's colour, and the rest follow the main curve.
            const QColor k = !f.on ? label3_ : f.channel == EqChannel::Right ? EqFormat::RIGHT : c;
            const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
            if (selected) {
                p->setPen(QPen(k, 2.5));
                p->setBrush(Qt::white);
            } else {
                p->setPen(Qt::NoPen);
                p->setBrush(k);
            }
            p->drawEllipse(box);
            p->setPen(selected ? k : QColor(Qt::white));
            // Numbered from 1 in list order.
            p->drawText(box, Qt::AlignCenter, QString::number(i + 1));
        }
        p->setBrush(Qt::NoBrush);
    }
}
