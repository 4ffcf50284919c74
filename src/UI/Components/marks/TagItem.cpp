/*
 * Measures a badge's text, paints it into an image and hands that image to the scene graph. The
 * setters and a change of window or scale lead to repaint(), which takes the image from the shared
 * cache in painted() and schedules a node update when it differs. The implicit size must be set
 * before repaint(), as the image is painted at that size.
 */
#include "UI/Components/marks/TagItem.h"
#include "Core/Assign.h"
#include "UI/Components/artwork/ImageNode.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace {
constexpr qreal padX = 4;
constexpr qreal padY = 1;

// Measured for every badge a list row is given: made once (the program's font is set before any view),
// and kept to the end, as fonts must not be let go after the application.
const QFontMetricsF &metrics() {
    static const QFontMetricsF *m = new QFontMetricsF(TagItem::font());
    return *m;
}
} // namespace

TagItem::TagItem(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setImplicitHeight(std::ceil(metrics().height()) + 2 * padY);
    setImplicitWidth(2 * padX);
}

QFont TagItem::font() {
    QFont f = QGuiApplication::font();
    f.setPixelSize(10);
    f.setBold(true);
    return f;
}

QImage TagItem::painted(const QString &text, const QColor &ink, qreal width, qreal height, double dpr) {
    if (width <= 0 || height <= 0 || ink.alpha() == 0)
        return {};
    // A few texts in a few colours are in use at a time.
    static QHash<QString, QImage> made;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(text).arg(ink.rgba()).arg(width).arg(height).arg(dpr);
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    // The cache is emptied whole at 64 images; badges still holding one keep it, since QImage
    // shares its data.
    if (made.size() >= 64)
        made.clear();
    // Rounded up to whole pixels: 21 points at a scale of 1.25 make 26.25, so 27.
    QImage out(int(std::ceil(width * dpr)), int(std::ceil(height * dpr)), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
        // The half-point inset keeps the 1-point pen inside the image: centred on 0.5, it covers 0
        // to 1.
        p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 3.5, 3.5);
        p.setFont(font());
        const QFontMetricsF m(p.font());
        p.drawText(QPointF(padX, padY + m.ascent()), text);
    }
    made.insert(key, out);
    return out;
}

void TagItem::setText(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    // Measured before textChanged, which announces textWidth as well.
    textWidth_ = metrics().horizontalAdvance(text_);
    setImplicitWidth(std::ceil(textWidth_) + 2 * padX);
    emit textChanged();
    repaint();
}

void TagItem::setInk(const QColor &ink) {
    if (!assign(this, ink_, ink, &TagItem::inkChanged))
        return;
    repaint();
}

void TagItem::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    // The scale comes from the window, so joining one or moving to another scale needs a new
    // image.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        repaint();
}

void TagItem::repaint() {
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage next = text_.isEmpty() ? QImage() : painted(text_, ink_, implicitWidth(), implicitHeight(), dpr);
    // Copies of one cached image have the same cacheKey, so an unchanged badge schedules no
    // update.
    if (next.cacheKey() == image_.cacheKey() && next.isNull() == image_.isNull())
        return;
    image_ = next;
    textureDirty_ = true;
    update();
}

QSGNode *TagItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    return imageNode(this, old, image_, textureDirty_, QRectF(0, 0, implicitWidth(), implicitHeight()));
}
