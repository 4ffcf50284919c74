#pragma once
// One stem playlist: ordered entries that each carry their own mix, kept only on this device.
// Any thread (a plain value).
#include "Playback/StemPlaylistItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct StemPlaylist {
    QString id; // upper-case UUID text
    QString title;
    QList<StemPlaylistItem> items;
    QDateTime created;
    QDateTime updated;               // the last change of an entry, the title or the cover
    std::optional<QString> artThumb; // "local:<file>" or a track's thumb; none: automatic

    QList<Track> tracks() const;
    QList<Mix> mixes() const;
    // The cover a view shows: the chosen one while it still resolves, else the first song's artwork.
    // `artDir` holds the local covers.
    std::optional<QString> thumb(const QString &artDir) const;

    // How "created" and "updated" are written: the store's seconds since 2001-01-01 00:00 UTC, or a
    // backup's ISO 8601 text in UTC with whole seconds ("2026-05-01T12:00:00Z").
    enum class Dates { Seconds, IsoText };

    // "artThumb" only when there is a cover.
    QJsonObject toJson(Dates dates = Dates::Seconds) const;
    // Strict: every key but "artThumb" present and of its type, every entry readable. ISO text must name
    // its zone ("Z" or an offset).
    static std::optional<StemPlaylist> fromJson(const QJsonValue &v, Dates dates);
    static std::optional<StemPlaylist> fromJson(const QJsonValue &v) { return fromJson(v, Dates::Seconds); }

    bool operator==(const StemPlaylist &) const = default;
};

size_t qHash(const StemPlaylist &list, size_t seed = 0) noexcept;
