#pragma once
// One library folder of a Jellyfin server ("/Library/VirtualFolders"). Any thread.
#include "Core/LenientObject.h"
#include "Core/StrictJson.h"

struct JFolder {
    QString id;
    QStringList locations; // folder paths on the server machine

    static std::optional<JFolder> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        // A list holding anything but texts is ignored as a whole.
        return JFolder{o->text(u"ItemId"), strictjson::texts(o->value(u"Locations")).value_or(QStringList())};
    }
};
