#pragma once
// One media source of a Jellyfin item (an entry of "MediaSources"). Any thread.
#include "Core/LenientObject.h"

struct JSource {
    std::optional<qint64> size; // file size in bytes
    std::optional<QString> container;
    std::optional<QString> path; // on the server machine

    static std::optional<JSource> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return JSource{o->int64(u"Size"), o->str(u"Container"), o->str(u"Path")};
    }
};
