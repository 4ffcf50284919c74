#pragma once
// One media version of a Plex item (read leniently, never written). Any thread.
#include "Plex/PlexPart.h"

struct PlexMedia {
    qint64 id = 0;
    std::optional<qint64> duration;
    std::optional<qint64> bitrate;
    std::optional<QString> audioCodec;
    std::optional<QString> container;
    QList<PlexPart> parts;

    static std::optional<PlexMedia> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        PlexMedia m;
        m.id = o->int64(u"id").value_or(0);
        m.duration = o->int64(u"duration");
        m.bitrate = o->int64(u"bitrate");
        m.audioCodec = o->str(u"audioCodec");
        m.container = o->str(u"container");
        m.parts = o->list<PlexPart>(u"Part");
        return m;
    }
};
