/*
 * Keeps a photo covering a square while it is moved and magnified, and renders the covered part as
 * a JPEG. The setters for side, zoom and offset store their number, let clamp() pull the offset
 * within the limits that follow from shown(), then emit geometryChanged(). apply() takes a
 * snapshot of the image, crop and size for a pool thread; finished() follows unless cancel() has
 * raised generation_ meanwhile.
 */
#include "UI/Components/cropper/CropModel.h"
#include "Core/Jpeg.h"
#include "Core/Settings.h"

#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>

namespace {
const QString kSizeKey = QStringLiteral("coverCropSize");
constexpr int kSizes[] = {600, 1200, 2000};
const char *const kLabels[] = {"Small", "Medium", "Large"};

bool known(int px) { return std::find(std::begin(kSizes), std::end(kSizes), px) != std::end(kSizes); }
} // namespace

CropModel::CropModel(QObject *parent) : QObject(parent) {}

void CropModel::setImage(const QImage &image) {
    image_ = image;
    emit imageChanged();
    // The old zoom and offset were chosen for another photo, whose proportions may differ.
    reset();
}

void CropModel::setSettings(Settings *settings) {
    if (settings_ == settings)
        return;
    settings_ = settings;
    if (settings_) {
        const int stored = settings_->value(kSizeKey).toInt(kDefaultSize);
        outSize_ = known(stored) ? stored : kDefaultSize;
    }
    // Emitted even when the size stays the same, because the settings property notifies through
    // this signal too.
    emit outSizeChanged();
}

void CropModel::setSide(qreal side) {
    // A side of at least 1 keeps the scale above zero, which cropRect() divides by.
    side = std::max<qreal>(side, 1);
    if (side == side_)
        return;
    side_ = side;
    clamp();
    emit geometryChanged();
}

void CropModel::setZoom(qreal zoom) {
    zoom_ = std::clamp<qreal>(zoom, 1, kMaxZoom);
    clamp();
    emit geometryChanged();
}

void CropModel::setOffset(QPointF offset) {
    offset_ = offset;
    clamp();
    emit geometryChanged();
}

QSizeF CropModel::shown() const {
    const qreal w = std::max<qreal>(image_.width(), 1), h = std::max<qreal>(image_.height(), 1);
    // At zoom 1 the shorter edge just fills the square: a 3000 x 2000 photo on a side of 300 gets
    // scale 0.15 and shows as 450 x 300.
    const qreal scale = side_ / std::min(w, h) * zoom_;
    return {w * scale, h * scale};
}

void CropModel::clamp() {
    const QSizeF s = shown();
    // The photo may move by half of its overhang: 450 shown over 300 allows -75 to 75. The floor
    // of 0 keeps the lower bound from passing the upper one when rounding leaves the overhang just
    // below zero.
    const qreal maxX = std::max<qreal>((s.width() - side_) / 2, 0);
    const qreal maxY = std::max<qreal>((s.height() - side_) / 2, 0);
    offset_ = {std::clamp(offset_.x(), -maxX, maxX), std::clamp(offset_.y(), -maxY, maxY)};
}

void CropModel::setOutSize(int px) {
    if (!known(px) || px == outSize_)
        return;
    outSize_ = px;
    if (settings_)
        settings_->setValue(kSizeKey, px);
    emit outSizeChanged();
}

QString CropModel::sizeCaption() const { return QStringLiteral("%1 \u00d7 %1 px").arg(outSize_); }

QVariantList CropModel::sizes() {
    QVariantList out;
    for (size_t i = 0; i < std::size(kSizes); ++i)
        out << QVariantMap{{QStringLiteral("px"), kSizes[i]},
                           {QStringLiteral("label"), QString::fromLatin1(kLabels[i])}};
    return out;
}

void CropModel::drag(qreal dx, qreal dy) {
    // Taken once per gesture, since dx and dy are totals. Without endDrag() the next drag would
    // jump back to this old start.
    if (!dragStart_)
        dragStart_ = offset_;
    setOffset(*dragStart_ + QPointF(dx, dy));
}

void CropModel::pinch(qreal scale) {
    if (!zoomStart_)
        zoomStart_ = zoom_;
    // Multiplies the zoom at the pinch's start: from 2, scales of 1.5 and then 2 give 3 and then
    // 4, not 6.
    setZoom(*zoomStart_ * scale);
}

void CropModel::reset() {
    zoom_ = 1;
    offset_ = {};
    dragStart_.reset();
    zoomStart_.reset();
    emit geometryChanged();
}

QRectF CropModel::cropRect() const {
    const QSizeF s = shown();
    const qreal m = s.width() / std::max<qreal>(image_.width(), 1); // shown points per photo pixel
    // The offset is subtracted because moving the photo right uncovers its left part. In the 450 x
    // 300 example, offset 75 gives x = (225 - 150 - 75) / 0.15 = 0, with a side of 2000 photo
    // pixels.
    return {(s.width() / 2 - side_ / 2 - offset_.x()) / m, (s.height() / 2 - side_ / 2 - offset_.y()) / m, side_ / m,
            side_ / m};
}

QByteArray CropModel::render(const QImage &image, const QRectF &rect, int size) {
    if (image.isNull() || size <= 0)
        return {};
    const qreal f = size / std::max<qreal>(rect.width(), 1);
    QImage cover(size, size, QImage::Format_RGB32);
    // The format has no alpha, so transparent parts of a photo come out black.
    cover.fill(Qt::black);
    {
        // The inner scope ends the painter before the cover is encoded.
        QPainter p(&cover);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The whole photo is placed so that the crop's corner lands on 0,0, and the painter cuts
        // off what lies outside the cover.
        p.drawImage(QRectF(-rect.x() * f, -rect.y() * f, image.width() * f, image.height() * f), image);
    }
    return Jpeg::encode(cover, kJpegQuality);
}

void CropModel::apply() {
    if (saving_)
        return;
    saving_ = true;
    emit savingChanged();
    rendering(image_, cropRect(), outSize_, generation_);
}

// The arguments are taken by value because the coroutine still needs them after apply() has
// returned.
QCoro::Task<> CropModel::rendering(QImage image, QRectF rect, int size, quint64 generation) {
    QPointer<CropModel> self(this);
    const QByteArray jpeg = co_await QtConcurrent::run(&CropModel::render, image, rect, size);
    if (!self || generation != self->generation_)
        co_return; // cancelled meanwhile: a late cover never lands
    self->saving_ = false;
    emit self->savingChanged();
    emit self->finished(jpeg);
}

void CropModel::cancel() {
    // Raising the generation disowns the running render, so a new apply() may start at once while
    // the old one is still finishing.
    ++generation_;
    if (saving_) {
        saving_ = false;
        emit savingChanged();
    }
    emit cancelled();
}
