#pragma once
// The artwork port until the artwork loader's adapter is written: no image, so no album tint. GUI thread.
#include "UI/ArtImages.h"

class NoArtImages final : public ArtImages {
public:
    QImage cached(const QUrl &) const override { return {}; }
    QCoro::Task<QImage> image(QUrl) override { co_return QImage(); }
};
