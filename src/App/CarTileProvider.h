#pragma once
// "image://cartile/<key>": the car display's letter tiles, drawn once per letter. GUI thread (the
// engine asks image providers of this kind there).
#include "System/CarScene.h"

#include <QQuickImageProvider>

class CarTileProvider : public QQuickImageProvider {
public:
    CarTileProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requested) override {
        // The tile is 120 points; a bigger request is a denser screen.
        const qreal dpr =
            requested.width() > 0 ? qMax<qreal>(1.0, requested.width() / qreal(CarScene::tilePoints)) : 2.0;
        const QImage tile = CarScene::letterTile(QUrl::fromPercentEncoding(id.toUtf8()), dpr);
        if (size)
            *size = tile.size();
        return tile;
    }
};
