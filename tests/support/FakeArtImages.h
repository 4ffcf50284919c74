#pragma once
// Artwork held in a map; loads may answer late. Test thread.
#include "UI/Components/artwork/ArtImages.h"

#include <QHash>
#include <QTimer>
#include <QCoro/QCoroTimer>

class FakeArtImages final : public ArtImages {
public:
    QHash<QUrl, QImage> memory;   // what cached() finds
    QHash<QUrl, QImage> loadable; // what image() finds beyond memory
    QHash<QUrl, int> delayMs;     // how long image() takes for a URL
    int loads = 0;

    QImage cached(const QUrl &url) const override { return memory.value(url); }
    QCoro::Task<QImage> image(QUrl url) override {
        ++loads;
        const int ms = delayMs.value(url, 0);
        if (ms > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(ms);
            co_await timer;
        }
        if (memory.contains(url))
            co_return memory.value(url);
        co_return loadable.value(url);
    }
};
