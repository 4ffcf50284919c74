#pragma once
// One loudness sample of a Plex song (read leniently, never written). Any thread.
#include "Core/LenientObject.h"

struct PlexLevel {
    float v = 0;

    static std::optional<PlexLevel> fromJson(const QJsonValue &value) {
        const auto o = LenientObject::open(value);
        if (!o)
            return std::nullopt;
        return PlexLevel{float(o->real(u"v").value_or(0.0))};
    }
};
