#pragma once
// A library track: the record the queue, stem playlists, downloads and export files store. Any thread.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>
#include <optional>

struct Track {
    QString ratingKey; // tagged with the server id where the server has one
    QString title;
    QString artist;
    QString album;                    // empty when the server names none
    std::optional<QString> albumKey;  // tagged
    std::optional<QString> artistKey; // tagged
    std::optional<qint64> index;      // track number within its disc
    std::optional<qint64> disc;
    qint64 durationMs = 0;           // 0 when the server gives none
    std::optional<QString> thumb;    // artwork reference, tagged
    std::optional<QString> partKey;  // the played and downloaded media file, tagged
    std::optional<qint64> partId;    // part of the original file's cache key
    std::optional<QString> partFile; // path on the server machine; stems match by it
    std::optional<qint64> partSize;  // bytes; part of the original file's cache key
    std::optional<QString> codec;
    std::optional<qint64> year;
    std::optional<qint64> playlistItemId; // only on tracks listed from a server playlist
    std::optional<QString> stemKey;

    // Row identity: the same song twice in one playlist has two identities ("<ratingKey>#<entry>").
    QString id() const;
    // A copy whose key fields carry the server's tag.
    Track tagged(const QString &serverId) const;
    // The same in place: a page of songs is tagged without a copy of each song.
    void tag(const QString &serverId);

    // Writes the five required keys and only the optional keys that are present.
    QJsonObject toJson() const;
    // Lenient: absent only when the value is not a JSON object.
    static std::optional<Track> fromJson(const QJsonValue &v);

    bool operator==(const Track &) const = default;
};

// Its members are Qt's implicitly shared types and plain values: a growing list moves the songs as bytes
// rather than member by member (79 000 songs took 22 ms on the GUI thread).
Q_DECLARE_TYPEINFO(Track, Q_RELOCATABLE_TYPE);

size_t qHash(const Track &t, size_t seed = 0) noexcept;
