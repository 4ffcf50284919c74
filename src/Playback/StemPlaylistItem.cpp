/*
 * Reads, writes and hashes one playlist entry, leaving the track and the mix to their own
 * converters.
 */
#include "Playback/StemPlaylistItem.h"

#include "Core/RecordHash.h"
#include "Core/StrictJson.h"

QJsonObject StemPlaylistItem::toJson() const {
    QJsonObject o;
    o.insert(QLatin1String("uid"), uid);
    o.insert(QLatin1String("track"), track.toJson());
    o.insert(QLatin1String("mix"), mixjson::toJson(mix));
    return o;
}

std::optional<StemPlaylistItem> StemPlaylistItem::fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    StemPlaylistItem item;
    if (!strictjson::text(o, QLatin1String("uid"), item.uid))
        return std::nullopt;
    const QJsonValue track = o.value(QLatin1String("track"));
    if (!track.isObject())
        return std::nullopt;
    // The dereference relies on the object check just above, so that check must stay ahead of it.
    item.track = *Track::fromJson(track); // an object always reads
    auto mix = mixjson::fromJson(o.value(QLatin1String("mix")));
    if (!mix)
        return std::nullopt;
    item.mix = std::move(*mix);
    return item;
}

size_t qHash(const StemPlaylistItem &item, size_t seed) noexcept {
    size_t h = recordhash::fields(seed, item.uid, item.track);
    // Each key and its value are hashed onto the result so far; an empty mix adds nothing, leaving
    // the hash of uid and track.
    for (auto it = item.mix.cbegin(); it != item.mix.cend(); ++it)
        h = recordhash::fields(h, it.key(), it.value());
    return h;
}
