#pragma once
// One media file of a Plex item (read leniently, never written). Any thread.
#include "Plex/PlexStream.h"

struct PlexPart {
    qint64 id = 0;
    QString key; // the file's path on the server
    std::optional<qint64> duration;
    std::optional<QString> file; // the file's path on the server machine
    std::optional<qint64> size;  // bytes
    std::optional<QString> container;
    QList<PlexStream> streams;

    static std::optional<PlexPart> fromJson(const QJsonValue &v) {
        static const LenientFields<PlexPart> fields{
            {u"id", &PlexPart::id},          {u"key", &PlexPart::key},   {u"duration", &PlexPart::duration},
            {u"file", &PlexPart::file},      {u"size", &PlexPart::size}, {u"container", &PlexPart::container},
            {u"Stream", &PlexPart::streams},
        };
        return fields.read(v);
    }
};
