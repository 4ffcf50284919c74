#pragma once
// The screens' artwork port over the artwork loader: its memory cache and its loads. GUI thread.
#include "Cache/ArtLoader.h"
#include "UI/Components/artwork/ArtImages.h"

class ArtLoaderImages final : public ArtImages {
public:
    explicit ArtLoaderImages(ArtLoader &loader) : loader_(loader) {}
    QImage cached(const QUrl &url) const override { return loader_.cached(url).value_or(QImage()); }
    QCoro::Task<QImage> image(QUrl url) override {
        auto loading = loader_.image(std::move(url));
        const std::optional<QImage> image = co_await std::move(loading);
        co_return image.value_or(QImage());
    }

private:
    ArtLoader &loader_;
};
