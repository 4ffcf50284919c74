#pragma once
// A Plex account sign-in PIN (read leniently, never written). Any thread.
#include "Core/LenientObject.h"

struct PlexPin {
    qint64 id = 0;
    QString code;
    std::optional<QString> authToken; // present once the listener approved the sign-in

    static std::optional<PlexPin> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexPin{o->int64(u"id").value_or(0), o->text(u"code"), o->str(u"authToken")};
    }
};
