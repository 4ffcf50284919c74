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
        static const LenientFields<PlexMedia> fields{
            {u"id", &PlexMedia::id},
            {u"duration", &PlexMedia::duration},
            {u"bitrate", &PlexMedia::bitrate},
            {u"audioCodec", &PlexMedia::audioCodec},
            {u"container", &PlexMedia::container},
            {u"Part", &PlexMedia::parts},
        };
        return fields.read(v);
    }
};
