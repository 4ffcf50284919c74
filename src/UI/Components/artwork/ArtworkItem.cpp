/*
 * Turns a thumb into an address, the address into an image and the image into a clipped square for
 * the scene graph. Changes that can alter the address go through reload(), which takes the image
 * from memory or starts load(); results arrive through setImage(). Changes of form or look go to
 * reshape(), which repaints `shaped_` from `source_` or takes the shared placeholder, then marks
 * the texture dirty for updatePaintNode(). Both do nothing until the component is complete, so
 * componentComplete() makes the first pass.
 */
#include "UI/Components/artwork/ArtworkItem.h"
#include "Core/Assign.h"
#include "Shared/SymbolMap.h"
#include "UI/Components/artwork/ArtImages.h"
#include "UI/Components/artwork/ImageNode.h"
#include "UI/Components/services/App.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

ArtworkItem::ArtworkItem(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

// 48 points at 3x want 144 pixels, which is 1.2 steps, so 240 are asked for. Zero, negative and
// non-finite sizes give one step.
int ArtworkItem::pixelsFor(double size, double scale) {
    const double want = size * scale;
    if (!std::isfinite(want) || want <= step)
        return step;
    // A hair below a step stays on it: 40 points at 3x are 120 pixels, not 240.
    const double steps = std::ceil(want / step - 1e-9);
    // Clamped while still a double, so a huge size cannot overflow the int.
    return int(std::clamp(steps * step, double(step), double(maxPixels)));
}

QImage ArtworkItem::shaped(const QImage &image, int side, double radius, bool circle) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (image.isNull() || side <= 0)
        return out;
    // Expanding makes the shorter edge fit: a 300x200 image for a side of 120 becomes 180x120.
    const QImage filled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QBrush brush(filled);
    // A texture brush starts at the origin, so it is shifted to centre the excess: 180 pixels over
    // a side of 120 move by -30, cropping 30 at each end. Filling a shape with the brush, rather
    // than clipping, gives the antialiased edge.
    brush.setTransform(QTransform::fromTranslate(-(filled.width() - side) / 2.0, -(filled.height() - side) / 2.0));
    p.setBrush(brush);
    const QRectF r(0, 0, side, side);
    if (circle)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, radius, radius);
    return out;
}

namespace {

// The outline, `width` pixels wide, inside the edge of the shape.
void stroke(QPainter &p, int side, double radius, bool circle, const QColor &color, double width) {
    if (color.alpha() == 0 || width <= 0)
        return;
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width: a 2 pixel pen on a
    // side of 100 runs along 1 and 99 and covers 0 to 2 and 98 to 100. The radius shrinks by the
    // same half to stay concentric.
    const QRectF r = QRectF(0, 0, side, side).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    if (circle)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, std::max(0.0, radius - width / 2), std::max(0.0, radius - width / 2));
}

constexpr double outlinePoints = 0.5;
constexpr double glyphShare = 0.38;

} // namespace

QImage ArtworkItem::placeholder(const Look &look, int side, double radius, bool circle, double dpr) {
    // With nothing visible to paint the result is a null image, for which imageNode() keeps no
    // node.
    if (side <= 0 ||
        (look.fill.alpha() == 0 && look.outline.alpha() == 0 && (look.glyph.isEmpty() || look.ink.alpha() == 0)))
        return {};
    // A handful of looks are in use at a time (a few sizes and shapes in two or three themes).
    static QHash<QString, QImage> made;
    // The key must hold every input of the painting below; one left out would return another
    // look's picture.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(look.glyph)
                            .arg(look.fill.rgba())
                            .arg(look.ink.rgba())
                            .arg(look.outline.rgba())
                            .arg(side)
                            .arg(radius)
                            .arg(circle)
                            .arg(dpr);
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    // Items still showing a dropped image keep their own reference to its pixels; only the sharing
    // with later calls is lost.
    if (made.size() >= 64)
        made.clear();
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        // The inner block ends the painter before `out` is shared with the hash.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, side, side);
        if (look.fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(look.fill);
            if (circle)
                p.drawEllipse(r);
            else
                p.drawRoundedRect(r, radius, radius);
        }
        if (!look.glyph.isEmpty() && look.ink.alpha() > 0) {
            SymbolMap::loadFont();
            // A side of 144 at 3x is 48 points; 0.38 of that is 18.24, cut to 18, so the font is
            // 54 pixels.
            QFont font(QStringLiteral("Material Icons"));
            // As the icon font's text takes it: whole points, then scaled.
            font.setPixelSize(std::max(1, int(std::lround(int(side / dpr * glyphShare) * dpr))));
            p.setFont(font);
            p.setPen(look.ink);
            p.drawText(r, Qt::AlignCenter, look.glyph);
        }
        stroke(p, side, radius, circle, look.outline, outlinePoints * dpr);
    }
    made.insert(key, out);
    return out;
}

void ArtworkItem::setThumb(const QString &thumb) {
    if (!assign(this, thumb_, thumb, &ArtworkItem::thumbChanged))
        return;
    reload();
}

// Sets only the resolution asked for; the square drawn follows the item's width and height in
// reshape().
void ArtworkItem::setSize(qreal size) {
    if (qFuzzyCompare(size, size_))
        return;
    size_ = size;
    emit sizeChanged();
    reload();
}

void ArtworkItem::setCorner(qreal corner) {
    if (qFuzzyCompare(corner, corner_))
        return;
    corner_ = corner;
    emit shapeChanged();
    reshape();
}

void ArtworkItem::setCircle(bool on) {
    if (!assign(this, circle_, on, &ArtworkItem::shapeChanged))
        return;
    reshape();
}

// Shared by the four placeholder properties. While an image shows, only the outline leads to a
// repaint, as the other fields are not in the ShapeKey.
template <typename T>
void ArtworkItem::setLook(T Look::*field, const T &value) {
    if (look_.*field == value)
        return;
    look_.*field = value;
    emit lookChanged();
    reshape();
}

void ArtworkItem::setGlyph(const QString &glyph) { setLook(&Look::glyph, glyph); }
void ArtworkItem::setFill(const QColor &c) { setLook(&Look::fill, c); }
void ArtworkItem::setInk(const QColor &c) { setLook(&Look::ink, c); }
void ArtworkItem::setOutline(const QColor &c) { setLook(&Look::outline, c); }

double ArtworkItem::scale() const { return window() ? window()->effectiveDevicePixelRatio() : 1.0; }

void ArtworkItem::componentComplete() {
    QQuickItem::componentComplete();
    reload();
    reshape(); // the placeholder, when the image is not there
}

void ArtworkItem::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        reload();
}

void ArtworkItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        reshape();
}

void ArtworkItem::reload() {
    if (!isComponentComplete())
        return;
    const int px = pixelsFor(size_, scale());
    if (px != pixels_) {
        pixels_ = px;
        emit pixelsChanged();
    }
    App *app = App::instance();
    QUrl url;
    if (!thumb_.isEmpty() && app && app->artUrl())
        url = app->artUrl()(thumb_, px).value_or(QUrl());
    // An unchanged address keeps its image and any load under way. The test on `gen_` lets the
    // first pass through even when the address is empty, like the initial `url_`.
    if (url == url_ && gen_ > 0)
        return;
    url_ = url;
    // Raised before any new image is set, so loads still pending for the old address fail their
    // check in load().
    ++gen_;
    emit generationChanged();
    ArtImages *images = app ? app->images() : nullptr;
    if (url_.isEmpty() || !images) {
        setImage({});
        return;
    }
    const QImage cached = images->cached(url_);
    if (!cached.isNull()) {
        setImage(cached); // in this frame: no placeholder flash
        return;
    }
    // Cleared before loading, so the previous song's art does not stay under the new address.
    setImage({});
    // A QCoro task starts at once and runs on when its returned handle is dropped.
    load(url_, gen_);
}

QCoro::Task<> ArtworkItem::load(QUrl url, quint64 gen) {
    // The item can be destroyed during the wait, so after `co_await` no member may be touched
    // before this pointer is checked.
    QPointer<ArtworkItem> self(this);
    ArtImages *images = App::instance() ? App::instance()->images() : nullptr;
    if (!images)
        co_return;
    auto loading = images->image(url);
    const QImage image = co_await std::move(loading);
    if (!self || self->gen_ != gen)
        co_return; // a late image of an older address
    self->setImage(image);
}

void ArtworkItem::setImage(const QImage &image) {
    const bool had = hasImage();
    source_ = image;
    reshape();
    if (had != hasImage())
        emit hasImageChanged();
}

void ArtworkItem::reshape() {
    // Properties set while the item is made come before its size: paint once, when all is known.
    if (!isComponentComplete())
        return;
    const double dpr = scale();
    const int side = int(std::ceil(std::max(width(), height()) * dpr));
    const double radius = circle_ ? side / 2.0 : corner_ * dpr;
    if (source_.isNull()) {
        // Shared: a row given another song without art keeps its texture.
        const QImage shown = placeholder(look_, side, radius, circle_, dpr);
        // Forgets the last clipped image, since `shaped_` now holds the placeholder; otherwise the
        // same image coming back would match the key and never be painted.
        shapeKey_ = {};
        // Equal cache keys mean the same shared pixels, so the texture needs no new upload.
        if (shown.cacheKey() == shaped_.cacheKey() && shown.isNull() == shaped_.isNull())
            return;
        shaped_ = shown;
        textureDirty_ = true;
        update();
        return;
    }
    // Everything that alters the clipped picture belongs in this key, in pixels rather than
    // points, so a change of scale counts too.
    const ShapeKey key{source_.cacheKey(), side, corner_ * dpr, circle_, look_.outline.rgba()};
    if (key == shapeKey_ || side <= 0)
        return;
    shapeKey_ = key;
    shaped_ = shaped(source_, side, key.radius, circle_);
    {
        QPainter p(&shaped_);
        p.setRenderHint(QPainter::Antialiasing);
        stroke(p, side, circle_ ? side / 2.0 : key.radius, circle_, look_.outline, outlinePoints * dpr);
    }
    ++shapings_;
    textureDirty_ = true;
    update();
}

// Passing `textureDirty_` by reference lets imageNode() clear it once the texture is made.
QSGNode *ArtworkItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    return imageNode(this, old, shaped_, textureDirty_, boundingRect());
}
