#pragma once
// One entry of a stem playlist: a library track with its own mix. Any thread (a plain value).
#include "Playback/StemSetting.h"
#include "Plex/Track.h"

#include <QJsonObject>
#include <QString>
#include <optional>

struct StemPlaylistItem {
    QString uid; // identity within its playlist; the same track may sit in several entries
    Track track;
    Mix mix; // empty: the full mix

    QJsonObject toJson() const;
    // Strict: "uid" a text, "track" an object, "mix" a mix; anything else fails the entry.
    static std::optional<StemPlaylistItem> fromJson(const QJsonValue &v);

    bool operator==(const StemPlaylistItem &) const = default;
};

size_t qHash(const StemPlaylistItem &item, size_t seed = 0) noexcept;
