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
        static const LenientFields<PlexMedia> all = songFields().with({{u"id", &PlexMedia::id},
                                                                       {u"bitrate", &PlexMedia::bitrate},
                                                                       {u"container", &PlexMedia::container},
                                                                       {u"Part", &PlexMedia::parts}});
        return all.read(v);
    }
    // What a song is built from: length, codec and the parts' files.
    static std::optional<PlexMedia> songFromJson(const QJsonValue &v) { return songFields().read(v); }

private:
    static const LenientFields<PlexMedia> &songFields() {
        static const LenientFields<PlexMedia> fields{
            {u"duration", &PlexMedia::duration},
            {u"audioCodec", &PlexMedia::audioCodec},
            {u"Part", &PlexMedia::parts, &PlexPart::fileFromJson},
        };
        return fields;
    }
};
