#pragma once
// An id and name pair inside a Jellyfin item ("ArtistItems", "AlbumArtists"). Any thread.
#include "Core/LenientObject.h"

struct JRef {
    QString id;
    QString name;

    static std::optional<JRef> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return JRef{o->text(u"Id"), o->text(u"Name")};
    }
};
