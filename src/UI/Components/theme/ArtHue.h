#pragma once
// The colour found in a song's artwork, and how it is found. vibrant(): any thread; artHue(): GUI thread
// (it samples on a pool thread).
#include <QImage>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class ArtImages;

struct ArtHue {
    double h = 0; // 0 up to but excluding 1
    double s = 0;
    double v = 0;
    bool operator==(const ArtHue &) const = default;

    // Below this saturation an artwork is too grey to tint with.
    static constexpr double minSaturation = 0.12;
    static constexpr int samplePx = 120;
    static constexpr int grid = 24;

    // The dominant colour of an image: drawn at 24 x 24, the sixth of the pixels with the most
    // saturated mid brightness, their circular mean hue and plain mean saturation and brightness.
    // Nothing for a null image.
    static std::optional<ArtHue> vibrant(const QImage &image);
};

// The artwork URL of a thumb at `px` pixels; nothing when the media client has none.
using ArtUrl = std::function<std::optional<QUrl>(const QString &thumb, int px)>;

// The colour of a thumb's artwork, or nothing (no URL, no image, too grey). Looks in the loader's
// memory first.
QCoro::Task<std::optional<ArtHue>> artHue(QString thumb, ArtUrl artUrl, ArtImages *images);
