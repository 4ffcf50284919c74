#pragma once
// A library artist (in memory only, never stored). Any thread.
#include "Core/RecordHash.h"
#include "Plex/TaggedKey.h"

#include <QString>
#include <optional>

struct Artist {
    QString ratingKey;            // tagged
    QString title;                // the name shown
    QString sortTitle;            // the name used for ordering by name
    std::optional<QString> thumb; // tagged

    QString id() const { return ratingKey; }
    Artist tagged(const QString &serverId) const {
        Artist a = *this;
        a.ratingKey = ::tagged(ratingKey, serverId);
        a.thumb = ::tagged(thumb, serverId);
        return a;
    }
    bool operator==(const Artist &) const = default;
};

inline size_t qHash(const Artist &a, size_t seed = 0) noexcept {
    return recordhash::fields(seed, a.ratingKey, a.title, a.sortTitle, a.thumb);
}
