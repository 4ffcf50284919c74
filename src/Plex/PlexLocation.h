#pragma once
// A folder of a Plex library section (read leniently, never written). Any thread.
#include "Core/LenientObject.h"

struct PlexLocation {
    QString path; // a folder path on the server machine

    static std::optional<PlexLocation> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexLocation{o->text(u"path")};
    }
};
