#pragma once
// What the shell asks of the artwork loader: its memory cache, and a load. GUI thread.
#include <QImage>
#include <QUrl>
#include <QCoro/QCoroTask>

class ArtImages {
public:
    virtual ~ArtImages() = default;
    // The image held in memory for `url`; a null image when there is none. Never loads.
    virtual QImage cached(const QUrl &url) const = 0;
    // Loads the image (memory, disk, then network); a null image when it cannot be had. Never throws.
    virtual QCoro::Task<QImage> image(QUrl url) = 0;
};
