#pragma once
// The signed-in Plex account user (read leniently, never written). Any thread.
#include "Core/LenientObject.h"

struct PlexUser {
    std::optional<QString> username;
    std::optional<QString> title;
    std::optional<QString> email;

    static std::optional<PlexUser> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexUser{o->str(u"username"), o->str(u"title"), o->str(u"email")};
    }
};
