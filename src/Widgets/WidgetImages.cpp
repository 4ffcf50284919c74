/*
 * Serves pictures to QML by id: the current art with rounded corners, or a symbol drawn in white
 * from an icon font. The art is set from outside and may be requested on another thread, so a lock
 * guards it.
 */
#include "Widgets/WidgetImages.h"
#include "Shared/SymbolMap.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

void WidgetImages::setArt(const QImage &art) {
    std::lock_guard guard(lock_);
    art_ = art;
}

QImage WidgetImages::rounded(const QImage &art, int px) {
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // Without art the result is a transparent square.
    if (art.isNull() || px <= 0)
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The corner radius is 18 percent of the side, so 18 at 100 pixels.
    clip.addRoundedRect(QRectF(0, 0, px, px), 0.18 * px, 0.18 * px);
    p.setClipPath(clip);
    p.drawImage(QRect(0, 0, px, px), art);
    return out;
}

QImage WidgetImages::glyph(const QString &symbol, int px) {
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(px);
    p.setFont(font);
    p.setPen(Qt::white);
    SymbolMap map;
    p.drawText(QRect(0, 0, px, px), Qt::AlignCenter, map.glyph(symbol));
    return out;
}

QImage WidgetImages::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    const QStringList parts = id.split(QLatin1Char('/'));
    QImage out;
    if (parts.value(0) == QLatin1String("art")) {
        // The third part of the id is the fallback size: "art/1/64" gives 64, and a missing or
        // unreadable one gives 1. A requested width takes precedence, up to 1024.
        const int points = std::clamp(parts.value(2).toInt(), 1, 512);
        const int px = requestedSize.width() > 0 ? std::min(requestedSize.width(), 1024) : points;
        QImage art;
        {
            // Copying a QImage only shares its pixels, so the lock is held briefly and the drawing
            // happens outside it.
            std::lock_guard guard(lock_);
            art = art_;
        }
        out = rounded(art, px);
    } else if (parts.value(0) == QLatin1String("glyph")) {
        out = glyph(parts.value(1), requestedSize.width() > 0 ? std::min(requestedSize.width(), 256) : 64);
    }
    // An id of another kind leaves a null image and reports a size of 0 by 0.
    if (size)
        *size = out.size();
    return out;
}
