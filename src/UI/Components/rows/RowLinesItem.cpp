/*
 * Turns property changes into a painted image and hands that to the scene graph. A setter that
 * alters the height calls relayout(), and whatever alters the pixels calls repaint(), which marks
 * the painting due and asks for a polish. updatePolish() then renders both lines into image_ on
 * the GUI thread, and updatePaintNode() passes that image on with textureDirty_. Measuring and
 * painting share the same font helpers, so the implicit height and the image agree.
 */
#include "UI/Components/rows/RowLinesItem.h"
#include "Core/Assign.h"
#include "UI/Components/artwork/ImageNode.h"
#include "UI/Components/theme/Typography.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace {
QFont fontOf(int pixelSize) {
    QFont f = QGuiApplication::font();
    // QFont accepts only pixel sizes above zero, so a Line left at its default size of 0 gets 1.
    f.setPixelSize(std::max(1, pixelSize));
    return f;
}

// Made once per size (a list shows two) and kept to the end, as fonts must not be let go after the
// application: the table too, so its entries stay reachable to the end.
const QFontMetricsF &metrics(int pixelSize) {
    static auto *made = new QHash<int, const QFontMetricsF *>;
    // A reference into the table: a new size inserts a null pointer, and the assignment below
    // fills that entry in place.
    const QFontMetricsF *&m = (*made)[pixelSize];
    if (!m)
        m = new QFontMetricsF(fontOf(pixelSize));
    return *m;
}

qreal lineHeight(const RowLinesItem::Line &line) {
    const QFontMetricsF &m = metrics(line.pixelSize);
    // Whole units keep the second line off a fractional offset: 12.4 + 3.3 = 15.7 becomes 16.
    return std::ceil(m.ascent() + m.descent());
}

// One line: a title from a server may hold line breaks or tabs.
QString shown(const RowLinesItem::Line &line, qreal width) {
    if (line.text.isEmpty() || width <= 0)
        return {};
    return metrics(line.pixelSize).elidedText(line.text.simplified(), Qt::ElideRight, width);
}
} // namespace

RowLinesItem::RowLinesItem(QQuickItem *parent)
    : QQuickItem(parent), titleSize_(Typography::body()), subtitleSize_(Typography::subheadline()) {
    setFlag(ItemHasContents, true);
    relayout();
}

qreal RowLinesItem::heightOf(const Line &title, const Line &subtitle) {
    const qreal first = lineHeight(title);
    // The second line counts by its text alone: heights of 16 and 14 give 16 + 1 + 14 = 31, or 16
    // without a subtitle.
    return subtitle.text.isEmpty() ? first : first + 1 + lineHeight(subtitle);
}

QImage RowLinesItem::painted(const Line &title, const Line &subtitle, qreal width, double dpr) {
    const QString top = shown(title, width);
    const QString bottom = shown(subtitle, width);
    if (top.isEmpty() && bottom.isEmpty())
        return {};
    struct Placed {
        QString text;
        const Line *line;
        qreal x, baseline;
    };
    const QFontMetricsF &tm = metrics(title.pixelSize);
    const QFontMetricsF &sm = metrics(subtitle.pixelSize);
    // drawText() takes the baseline, not the top: with a title height of 16 and a subtitle ascent
    // of 11, the second baseline is 16 + 1 + 11 = 28.
    Placed placed[2] = {{top, &title, 0, tm.ascent()}, {bottom, &subtitle, 0, lineHeight(title) + 1 + sm.ascent()}};
    // As wide as the longer line and a pixel of overhang, or the whole width for a right-to-left line,
    // which keeps to the right as a text item would.
    qreal right = 0;
    for (Placed &p : placed) {
        if (p.text.isEmpty())
            continue;
        const qreal advance = metrics(p.line->pixelSize).horizontalAdvance(p.text);
        // In a width of 200, a line with an advance of 150 starts at x = 50 and makes the image
        // 201 wide.
        if (p.text.isRightToLeft())
            p.x = std::max<qreal>(0, width - advance);
        right = std::max(right, p.x + advance + 1);
    }
    const qreal height = heightOf(title, subtitle);
    // Sized in device pixels and rounded up so no edge is cut: 80.5 by 31 points at a ratio of 1.5
    // gives 121 by 47.
    QImage out(int(std::ceil(right * dpr)), int(std::ceil(height * dpr)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the positions above can stay in points.
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    for (const Placed &one : placed) {
        if (one.text.isEmpty() || one.line->ink.alpha() == 0)
            continue;
        p.setFont(fontOf(one.line->pixelSize));
        p.setPen(one.line->ink);
        p.drawText(QPointF(one.x, one.baseline), one.text);
    }
    return out;
}

QString RowLinesItem::shownTitle() const { return shown(titleLine(), width()); }
QString RowLinesItem::shownSubtitle() const { return shown(subtitleLine(), width()); }

void RowLinesItem::setTitle(const QString &text) {
    // The title's text has no part in heightOf(), so a new one needs only a repaint.
    if (!assign(this, title_, text, &RowLinesItem::titleChanged))
        return;
    repaint();
}

void RowLinesItem::setSubtitle(const QString &text) {
    if (text == subtitle_)
        return;
    // Noted before the text is replaced: the height changes only when a second line appears or
    // goes.
    const bool hadOne = !subtitle_.isEmpty();
    subtitle_ = text;
    emit subtitleChanged();
    if (hadOne != !subtitle_.isEmpty())
        relayout();
    repaint();
}

void RowLinesItem::setTitleColor(const QColor &color) {
    if (!assign(this, titleColor_, color, &RowLinesItem::titleColorChanged))
        return;
    repaint();
}

void RowLinesItem::setSubtitleColor(const QColor &color) {
    if (!assign(this, subtitleColor_, color, &RowLinesItem::subtitleColorChanged))
        return;
    repaint();
}

void RowLinesItem::setTitleSize(int px) {
    if (!assign(this, titleSize_, px, &RowLinesItem::titleSizeChanged))
        return;
    relayout();
    repaint();
}

void RowLinesItem::setSubtitleSize(int px) {
    if (!assign(this, subtitleSize_, px, &RowLinesItem::subtitleSizeChanged))
        return;
    relayout();
    repaint();
}

void RowLinesItem::relayout() { setImplicitHeight(heightOf(titleLine(), subtitleLine())); }

void RowLinesItem::repaint() {
    // Several changes before the next polish merge into one painting through this flag.
    paintDue_ = true;
    polish();
}

void RowLinesItem::geometryChange(const QRectF &now, const QRectF &before) {
    QQuickItem::geometryChange(now, before);
    // Elision and right alignment depend on the width alone, so a change of height or position
    // keeps the image.
    if (now.width() != before.width())
        repaint();
}

void RowLinesItem::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    // Either change can bring another pixel ratio, which the image was painted for.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        repaint();
}

void RowLinesItem::updatePolish() {
    if (!paintDue_)
        return;
    paintDue_ = false;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    image_ = painted(titleLine(), subtitleLine(), width(), dpr);
    textureDirty_ = true;
    update();
}

QSGNode *RowLinesItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // Dividing the pixels by the ratio again keeps the texture unscaled; a null image gives an
    // empty rectangle.
    const QRectF rect(QPointF(0, 0), image_.deviceIndependentSize());
    return imageNode(this, old, image_, textureDirty_, rect);
}
