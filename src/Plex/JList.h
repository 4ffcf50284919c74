#pragma once
// One Jellyfin list answer: a bare array of items or an object with "Items" and "TotalRecordCount".
// Any thread.
#include "Plex/JItem.h"

#include <QByteArray>

struct JList {
    QList<JItem> items;
    qint64 total = 0; // items of the whole query on the server; may exceed items.size()

    // Absent when the value is neither an array nor an object.
    static std::optional<JList> fromJson(const QJsonValue &v);
    // Absent when the bytes are not JSON, or neither an array nor an object.
    static std::optional<JList> decode(const QByteArray &body);
};
