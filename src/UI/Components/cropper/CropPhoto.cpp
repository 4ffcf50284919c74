/*
 * Draws the image as a single textured scene graph node. setImage() and geometryChange() merely
 * request a repaint; updatePaintNode() then creates the node if there is none, uploads the image
 * if fresh_ is set, and fits the rectangle to the item.
 */
#include "UI/Components/cropper/CropPhoto.h"

#include <QQuickWindow>
#include <QSGImageNode>

CropPhoto::CropPhoto(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void CropPhoto::setImage(const QImage &image) {
    image_ = image;
    fresh_ = true;
    emit imageChanged();
    update();
}

QSGNode *CropPhoto::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        delete old;
        // The texture went with the node, so the next node needs a new upload.
        fresh_ = true;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node frees its texture when it is replaced or the node is deleted.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        fresh_ = true;
    }
    if (fresh_) {
        node->setTexture(window()->createTextureFromImage(image_));
        fresh_ = false;
    }
    node->setRect(boundingRect());
    return node;
}

void CropPhoto::geometryChange(const QRectF &now, const QRectF &before) {
    QQuickItem::geometryChange(now, before);
    update();
}
