#pragma once
// One entry of a Plex directory listing, such as a library section (read leniently). Any thread.
#include "Plex/PlexLocation.h"

struct PlexDirectory {
    QString key;
    QString type;
    QString title;
    QList<PlexLocation> locations;

    static std::optional<PlexDirectory> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexDirectory{o->text(u"key"), o->text(u"type"), o->text(u"title"), o->list<PlexLocation>(u"Location")};
    }
};
