/*
 * Turns a queue entry into JSON and back; reading refuses the whole entry as soon as one part does
 * not read, so no half-filled item comes out.
 */
#include "Playback/QueueItem.h"

#include <cmath>
#include <limits>

QJsonObject QueueItem::toJson() const {
    QJsonObject o;
    o.insert(QLatin1String("uid"), uid);
    o.insert(QLatin1String("track"), track.toJson());
    if (mix)
        o.insert(QLatin1String("mix"), mixjson::toJson(*mix));
    return o;
}

std::optional<QueueItem> QueueItem::fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue uid = o.value(QLatin1String("uid"));
    if (!uid.isDouble() || uid.toDouble() != std::trunc(uid.toDouble()))
        return std::nullopt;
    // The minimum serves as the failure value: 1e30 passes the whole-number test above but does
    // not fit, so it comes back as the minimum and is refused.
    const qint64 whole = uid.toInteger(std::numeric_limits<qint64>::min());
    if (whole == std::numeric_limits<qint64>::min())
        return std::nullopt; // beyond 64 bits
    auto track = Track::fromJson(o.value(QLatin1String("track")));
    if (!track)
        return std::nullopt;
    QueueItem item;
    item.uid = whole;
    item.track = std::move(*track);
    const QJsonValue mix = o.value(QLatin1String("mix"));
    // A missing or null mix leaves the item without one.
    if (!mix.isUndefined() && !mix.isNull()) {
        item.mix = mixjson::fromJson(mix);
        if (!item.mix)
            return std::nullopt;
    }
    return item;
}
