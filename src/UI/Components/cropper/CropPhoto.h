#pragma once
// The cropper's photo: uploaded once as a texture and stretched to the item's size, so zooming and
// moving it only changes a rectangle. GUI thread (the scene graph node on the render thread).
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class CropPhoto : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
public:
    explicit CropPhoto(QQuickItem *parent = nullptr);
    QImage image() const { return image_; }
    void setImage(const QImage &image);

signals:
    void imageChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;

private:
    QImage image_;
    bool fresh_ = false; // a new image waits for its texture
};
