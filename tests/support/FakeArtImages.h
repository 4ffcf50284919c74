#pragma once
// Artwork held in a map; loads may answer late; a file address goes to a real loader when one is given.
// Test thread.
#include "Cache/ArtLoader.h"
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
    ArtLoader *files = nullptr; // the listener's covers, read as the program reads them

    QImage cached(const QUrl &url) const override {
        if (files && url.isLocalFile())
            return files->cached(url).value_or(QImage());
        return memory.value(url);
    }
    QCoro::Task<QImage> image(QUrl url) override {
        ++loads;
        if (files && url.isLocalFile()) {
            auto loading = files->image(std::move(url));
            const std::optional<QImage> found = co_await std::move(loading);
            co_return found.value_or(QImage());
        }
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
