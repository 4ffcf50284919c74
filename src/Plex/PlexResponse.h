#pragma once
// The root of every Plex server answer. Any thread.
#include "Plex/MediaContainer.h"

#include <QJsonDocument>
#include <QJsonParseError>

struct PlexResponse {
    MediaContainer container; // the empty container when "MediaContainer" is missing or unreadable

    // Absent only when the answer is not a JSON object.
    static std::optional<PlexResponse> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return PlexResponse{MediaContainer::fromJson(o->value(u"MediaContainer")).value_or(MediaContainer())};
    }

    // Absent when the bytes are not JSON or not an object (an HTML page, an array, broken JSON).
    static std::optional<PlexResponse> decode(const QByteArray &body) {
        const std::optional<QJsonObject> o = root(body);
        if (!o)
            return std::nullopt;
        return fromJson(*o);
    }

    // The answer's object; absent as for decode().
    static std::optional<QJsonObject> root(const QByteArray &body) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        return doc.object();
    }
};
