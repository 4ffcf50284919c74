#pragma once
// What the desktop's media controls show of one item, and its MPRIS metadata. Any thread.
#include <QString>
#include <QVariantMap>
#include <optional>

struct NowPlayingInfo {
    QString trackId; // a D-Bus object path naming the item
    QString title;
    QString artist; // with the mix label already folded in
    QString album;
    qint64 durationMs = 0; // 0: a live stream, no length given
    std::optional<qint64> trackNumber;
    QString artUrl; // a local file:// address, or empty

    // "/org/quavora/track/<uid>"
    static QString trackPath(qint64 uid);
    // The "Metadata" map: xesam:title, xesam:artist (a list), xesam:album, mpris:length (µs),
    // xesam:trackNumber, mpris:trackid (an object path), mpris:artUrl; absent values are left out.
    QVariantMap metadata() const;

    bool operator==(const NowPlayingInfo &) const = default;
};
