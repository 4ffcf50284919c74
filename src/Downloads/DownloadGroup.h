#pragma once
// What the listener downloaded as a whole (a server playlist, a stem playlist, an album, an artist) and
// the tracks it lists, in the source's order. Any thread (a plain value).
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

struct DownloadGroup {
    enum class Kind { playlist, stemPlaylist, album, artist };

    Kind kind = Kind::album;
    QString key; // the source's rating key (tagged), or the stem playlist's id
    QString title;
    QString subtitle;
    std::optional<QString> thumb;
    QStringList trackKeys; // rating keys, in the source's order
    qint64 added = 0;      // ms since 1970, of the first download

    // "<kind name>:<key>"
    QString id() const { return idOf(kind, key); }
    static QString idOf(Kind kind, const QString &key);
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);

    QJsonObject toJson() const;
    // Lenient, member by member; absent without a known "kind" or a "key". A "trackKeys" that is not a
    // list of texts reads as empty.
    static std::optional<DownloadGroup> fromJson(const QJsonValue &v);

    bool operator==(const DownloadGroup &) const = default;
};
