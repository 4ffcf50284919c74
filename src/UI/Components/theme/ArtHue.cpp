/*
 * Finds an artwork's dominant vivid hue. artHue() resolves the thumb to a URL, takes the image
 * from the cache or loads it, and has vibrant() sample it on a worker thread. No URL, no image or
 * too little colour ends in nullopt.
 */
#include "UI/Components/theme/ArtHue.h"
#include "UI/Components/artwork/ArtImages.h"

#include <QColor>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

std::optional<ArtHue> ArtHue::vibrant(const QImage &image) {
    if (image.isNull())
        return std::nullopt;
    QImage grid24(grid, grid, QImage::Format_RGBA8888_Premultiplied);
    if (grid24.isNull())
        return std::nullopt;
    grid24.fill(Qt::transparent);
    {
        QPainter p(&grid24);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, grid, grid), image);
    }
    struct Px {
        double h, s, v, w;
    };
    std::vector<Px> px;
    px.reserve(grid * grid);
    for (int y = 0; y < grid; ++y) {
        const uchar *row = grid24.constScanLine(y);
        for (int x = 0; x < grid; ++x) {
            const uchar *p = row + 4 * x; // alpha ignored: transparent reads as black
            float h = 0, s = 0, v = 0;
            QColor::fromRgbF(p[0] / 255.f, p[1] / 255.f, p[2] / 255.f).getHsvF(&h, &s, &v);
            if (h < 0)
                h = 0; // achromatic
            // Weight favours saturated pixels of middling brightness: at s = 1, v = 0.55 gives 1,
            // v = 1 gives 0.37 and v = 0 gives 0.23.
            px.push_back({h, s, v, s * (1.0 - 1.4 * std::abs(v - 0.55))});
        }
    }
    std::stable_sort(px.begin(), px.end(), [](const Px &a, const Px &b) { return a.w > b.w; });
    // Only the top sixth by weight is averaged, and at least one pixel, so the divisions below
    // never meet zero.
    const size_t keep = std::max<size_t>(px.size() / 6, 1);
    double c = 0, sn = 0, s = 0, v = 0;
    for (size_t i = 0; i < keep; ++i) {
        // Hue is circular, so it is averaged as unit vectors: 0.95 and 0.05 give 0, where a plain
        // mean would give 0.5.
        c += std::cos(2 * std::numbers::pi * px[i].h);
        sn += std::sin(2 * std::numbers::pi * px[i].h);
        s += px[i].s;
        v += px[i].v;
    }
    double h = std::atan2(sn, c) / (2 * std::numbers::pi);
    if (h < 0)
        h += 1;
    // Adding 1 to a tiny negative hue can round to exactly 1, which is the same red as 0.
    if (h >= 1)
        h = 0;
    return ArtHue{h, s / double(keep), v / double(keep)};
}

QCoro::Task<std::optional<ArtHue>> artHue(QString thumb, ArtUrl artUrl, ArtImages *images) {
    const std::optional<QUrl> url = artUrl ? artUrl(thumb, ArtHue::samplePx) : std::nullopt;
    if (!url || !images)
        co_return std::nullopt;
    QImage image = images->cached(*url);
    if (image.isNull()) {
        auto loading = images->image(*url);
        image = co_await std::move(loading);
    }
    if (image.isNull())
        co_return std::nullopt;
    // The worker gets its own QImage handle, so the pixels outlive any cache eviction while this
    // coroutine waits.
    QFuture<std::optional<ArtHue>> sampling = QtConcurrent::run(&ArtHue::vibrant, image);
    const std::optional<ArtHue> hue = co_await sampling;
    if (!hue || hue->s < ArtHue::minSaturation)
        co_return std::nullopt;
    co_return hue;
}
