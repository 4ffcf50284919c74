/*
 * Converts a stem's level, mute and solo flags, and a whole mix of them keyed by stem name, to
 * JSON objects and back. Reading forgives a bad field inside a stem, which falls back to its
 * default, but mixjson::fromJson drops the entire mix as soon as StemSetting::fromJson refuses one
 * stem's value.
 */
#include "Playback/StemSetting.h"

#include "Core/LenientObject.h"

#include <cfloat>
#include <cmath>

QJsonObject StemSetting::toJson() const {
    QJsonObject o;
    o.insert(QLatin1String("level"), double(level));
    o.insert(QLatin1String("muted"), muted);
    o.insert(QLatin1String("solo"), solo);
    return o;
}

std::optional<StemSetting> StemSetting::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    StemSetting s;
    // "nan", "inf" and numbers beyond float range would poison every gain computed from the level.
    if (const auto level = o->real(u"level"); level && std::isfinite(*level) && std::fabs(*level) <= FLT_MAX)
        s.level = float(*level);
    s.muted = o->boolean(u"muted").value_or(false);
    s.solo = o->boolean(u"solo").value_or(false);
    return s;
}

// Hashes the same three fields that operator== compares, so equal settings hash alike; mixing in
// anything equality ignores would break hash lookups.
size_t qHash(const StemSetting &s, size_t seed) noexcept { return qHashMulti(seed, s.level, s.muted, s.solo); }

namespace mixjson {

QJsonObject toJson(const Mix &mix) {
    QJsonObject o;
    for (auto it = mix.cbegin(); it != mix.cend(); ++it)
        o.insert(it.key(), it.value().toJson());
    return o;
}

std::optional<Mix> fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    Mix mix;
    for (auto it = o.begin(); it != o.end(); ++it) {
        auto s = StemSetting::fromJson(it.value());
        if (!s)
            return std::nullopt;
        mix.insert(it.key(), *s);
    }
    return mix;
}

} // namespace mixjson
