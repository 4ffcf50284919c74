#pragma once
// One group of Plex search results (read leniently, never written). Any thread.
#include "Plex/PlexItem.h"

struct PlexHub {
    QString type;
    QString hubIdentifier;
    QString title;
    QList<PlexItem> metadata;

    static std::optional<PlexHub> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexHub{o->text(u"type"), o->text(u"hubIdentifier"), o->text(u"title"), o->list<PlexItem>(u"Metadata")};
    }
};
