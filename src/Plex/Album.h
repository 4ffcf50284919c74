#pragma once
// A library album (in memory only, never stored). Any thread.
#include "Core/RecordHash.h"
#include "Plex/TaggedKey.h"

#include <QString>
#include <QtGlobal>
#include <optional>

struct Album {
    QString ratingKey; // tagged
    QString title;
    QString artist;                   // the album artist's name
    std::optional<QString> artistKey; // tagged
    std::optional<qint64> year;
    std::optional<QString> thumb; // tagged
    std::optional<qint64> trackCount;
    std::optional<QString> genre;    // the first genre the server lists
    std::optional<QString> released; // release date as the server writes it, e.g. 2001-05-15

    QString id() const { return ratingKey; }
    Album tagged(const QString &serverId) const {
        Album a = *this;
        a.ratingKey = ::tagged(ratingKey, serverId);
        a.artistKey = ::tagged(artistKey, serverId);
        a.thumb = ::tagged(thumb, serverId);
        return a;
    }
    bool operator==(const Album &) const = default;
};

// Qt's implicitly shared types and plain values, as Track: a listing that grows page by page moves its
// albums as bytes (in place, where the allocator can) rather than one by one into a second block.
Q_DECLARE_TYPEINFO(Album, Q_RELOCATABLE_TYPE);

inline size_t qHash(const Album &a, size_t seed = 0) noexcept {
    return recordhash::fields(seed, a.ratingKey, a.title, a.artist, a.artistKey, a.year, a.thumb, a.trackCount, a.genre,
                              a.released);
}
