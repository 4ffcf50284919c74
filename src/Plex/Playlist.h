#pragma once
// A playlist kept on a media server (in memory only, never stored). Any thread.
#include "Core/RecordHash.h"
#include "Plex/TaggedKey.h"

#include <QString>
#include <optional>

struct Playlist {
    QString ratingKey; // tagged
    QString title;
    std::optional<QString> thumb; // tagged
    qint64 trackCount = 0;
    qint64 durationMs = 0; // total length
    bool smart = false;    // the server builds the content from rules

    QString id() const { return ratingKey; }
    Playlist tagged(const QString &serverId) const {
        Playlist p = *this;
        p.ratingKey = ::tagged(ratingKey, serverId);
        p.thumb = ::tagged(thumb, serverId);
        return p;
    }
    bool operator==(const Playlist &) const = default;
};

inline size_t qHash(const Playlist &p, size_t seed = 0) noexcept {
    return recordhash::fields(seed, p.ratingKey, p.title, p.thumb, p.trackCount, p.durationMs, p.smart);
}
