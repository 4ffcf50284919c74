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
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        PlexPart p;
        p.id = o->int64(u"id").value_or(0);
        p.key = o->text(u"key");
        p.duration = o->int64(u"duration");
        p.file = o->str(u"file");
        p.size = o->int64(u"size");
        p.container = o->str(u"container");
        p.streams = o->list<PlexStream>(u"Stream");
        return p;
    }
};
