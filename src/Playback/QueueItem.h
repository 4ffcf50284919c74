#pragma once
// One entry of the play queue: a uid unique for the player's lifetime, the track and the mix it carries.
// Any thread (a plain value).
#include "Playback/StemSetting.h"
#include "Plex/Track.h"

#include <QJsonObject>
#include <QMetaType>
#include <optional>

struct QueueItem {
    Q_GADGET
    Q_PROPERTY(qint64 uid MEMBER uid)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString artist READ artist)
public:
    qint64 uid = 0;
    Track track;
    std::optional<Mix> mix; // the item's starting mix (from a stem playlist)

    QString title() const { return track.title; }
    QString artist() const { return track.artist; }

    // "mix" only when the item has one.
    QJsonObject toJson() const;
    // Strict: "uid" must be a whole number and "track" an object; a present "mix" that is not null must
    // read as a mix.
    static std::optional<QueueItem> fromJson(const QJsonValue &v);

    bool operator==(const QueueItem &) const = default;
};
