#pragma once
// One Jellyfin list answer: a bare array of items or an object with "Items" and "TotalRecordCount".
// Any thread.
#include "Plex/JItem.h"

#include <QByteArray>

struct JList {
    QList<JItem> items;
    qint64 total = 0; // items of the whole query on the server; may exceed items.size()

    // The same answer read straight into library records.
    template <typename T>
    struct Of {
        QList<T> items;
        qint64 total = 0;
    };
    template <typename T>
    using Read = std::optional<T> (*)(const QJsonValue &);

    // Absent when the value is neither an array nor an object.
    static std::optional<JList> fromJson(const QJsonValue &v);
    // Absent when the bytes are not JSON, or neither an array nor an object.
    static std::optional<JList> decode(const QByteArray &body);
    // As decode(), each item read by `read` (absent: skipped) from its JSON, which is let go as it is read:
    // the answer's JSON and items are never all held beside the records. For JItem, Album, Track and Artist.
    template <typename T>
    static std::optional<Of<T>> decode(const QByteArray &body, Read<T> read);
};
