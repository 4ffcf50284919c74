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
        static const LenientFields<PlexPart> all = fileFields().with({{u"Stream", &PlexPart::streams}});
        return all.read(v);
    }
    // Without its streams: all a song listing needs.
    static std::optional<PlexPart> fileFromJson(const QJsonValue &v) { return fileFields().read(v); }

private:
    static const LenientFields<PlexPart> &fileFields() {
        static const LenientFields<PlexPart> fields{
            {u"id", &PlexPart::id},     {u"key", &PlexPart::key},   {u"duration", &PlexPart::duration},
            {u"file", &PlexPart::file}, {u"size", &PlexPart::size}, {u"container", &PlexPart::container},
        };
        return fields;
    }
};
