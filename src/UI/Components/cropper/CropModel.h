#pragma once
// The cover cropper's state: a photo moved and magnified under a fixed square, and the square part of it
// rendered into a JPEG cover of 600, 1200 or 2000 pixels. Gestures only change the shown size and
// offset; pixels are produced once, on a pool thread, by apply(). GUI thread (render() any thread).
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <optional>

class Settings;

class CropModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("Core/Settings.h")
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(Settings *settings READ settings WRITE setSettings NOTIFY outSizeChanged)
    Q_PROPERTY(qreal side READ side WRITE setSide NOTIFY geometryChanged)
    Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY geometryChanged)
    Q_PROPERTY(qreal offsetX READ offsetX NOTIFY geometryChanged)
    Q_PROPERTY(qreal offsetY READ offsetY NOTIFY geometryChanged)
    Q_PROPERTY(qreal shownWidth READ shownWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal shownHeight READ shownHeight NOTIFY geometryChanged)
    Q_PROPERTY(qreal maxZoom READ maxZoom CONSTANT)
    Q_PROPERTY(int outSize READ outSize WRITE setOutSize NOTIFY outSizeChanged)
    Q_PROPERTY(QString sizeCaption READ sizeCaption NOTIFY outSizeChanged)
    Q_PROPERTY(QVariantList sizes READ sizes CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
public:
    static constexpr qreal kMaxZoom = 6;
    static constexpr int kDefaultSize = 1200;
    static constexpr int kJpegQuality = 85;

    explicit CropModel(QObject *parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage &image);
    Settings *settings() const { return settings_; }
    void setSettings(Settings *settings);

    qreal side() const { return side_; }
    // A new side (the window changed): the offset is pulled into the new limits.
    void setSide(qreal side);
    qreal zoom() const { return zoom_; }
    // The slider: 1..6, then the offset is clamped.
    void setZoom(qreal zoom);
    qreal offsetX() const { return offset_.x(); }
    qreal offsetY() const { return offset_.y(); }
    QPointF offset() const { return offset_; }
    void setOffset(QPointF offset); // clamped
    QSizeF shown() const;
    qreal shownWidth() const { return shown().width(); }
    qreal shownHeight() const { return shown().height(); }
    qreal maxZoom() const { return kMaxZoom; }

    int outSize() const { return outSize_; }
    void setOutSize(int px); // one of the three sizes; kept in "coverCropSize"
    QString sizeCaption() const;
    static QVariantList sizes();
    bool saving() const { return saving_; }

    // A drag's translation since it began; the first call of a drag takes the offset it starts from.
    Q_INVOKABLE void drag(qreal dx, qreal dy);
    Q_INVOKABLE void endDrag() { dragStart_.reset(); }
    // A pinch's scale since it began.
    Q_INVOKABLE void pinch(qreal scale);
    Q_INVOKABLE void endPinch() { zoomStart_.reset(); }
    // One wheel step (Ctrl+wheel): the zoom times `factor`, clamped.
    Q_INVOKABLE void zoomBy(qreal factor) { setZoom(zoom_ * factor); }
    Q_INVOKABLE void reset();

    // The part of the photo under the square, in photo pixels.
    QRectF cropRect() const;
    // The rectangle of `image` drawn into a size x size opaque JPEG; empty when it cannot be encoded.
    static QByteArray render(const QImage &image, const QRectF &rect, int size);

    // Renders on the pool and then emits finished(), unless cancel() came first.
    Q_INVOKABLE void apply();
    // Ends the crop with nothing, at once; a render still running is dropped when it finishes.
    Q_INVOKABLE void cancel();

signals:
    void imageChanged();
    void geometryChanged();
    void outSizeChanged();
    void savingChanged();
    void finished(const QByteArray &jpeg); // empty: nothing to use
    void cancelled();

private:
    void clamp();
    QCoro::Task<> rendering(QImage image, QRectF rect, int size, quint64 generation);

    QImage image_;
    Settings *settings_ = nullptr;
    qreal side_ = 1;
    qreal zoom_ = 1;
    QPointF offset_;
    std::optional<QPointF> dragStart_;
    std::optional<qreal> zoomStart_;
    int outSize_ = kDefaultSize;
    bool saving_ = false;
    quint64 generation_ = 0; // a cancel moves it on: a render of an older one is dropped
};
