#pragma once
// A Plex tag such as a genre (read leniently, never written). Any thread.
#include "Core/LenientObject.h"

struct PlexTag {
    QString tag;

    static std::optional<PlexTag> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexTag{o->text(u"tag")};
    }
};
