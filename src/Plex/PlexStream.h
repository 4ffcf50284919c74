#pragma once
// One stream of a Plex media file (read leniently, never written). Any thread.
#include "Core/LenientObject.h"

struct PlexStream {
    qint64 id = 0;
    qint64 streamType = 0; // 2 marks an audio stream

    static std::optional<PlexStream> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexStream{o->int64(u"id").value_or(0), o->int64(u"streamType").value_or(0)};
    }
};
