#pragma once
// The one image node of an item that paints itself into an image: made, given a new texture when
// `dirty`, or dropped when there is nothing to show. Called from updatePaintNode (render thread, GUI
// thread blocked).
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGImageNode>

inline QSGNode *imageNode(QQuickItem *item, QSGNode *old, const QImage &image, bool &dirty, const QRectF &rect) {
    auto *node = static_cast<QSGImageNode *>(old);
    if (image.isNull() || rect.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = item->window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        dirty = true;
    }
    if (dirty) {
        dirty = false;
        node->setTexture(item->window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    }
    node->setRect(rect);
    return node;
}
