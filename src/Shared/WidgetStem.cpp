/*
 * Converts one stem to and from a JSON object. Reading checks every key before it fills the
 * result, so a wrong type or an out-of-range integer gives nothing instead of a partly set stem.
 */
#include "Shared/WidgetStem.h"

#include <cmath>
#include <limits>

QJsonObject WidgetStem::toJson() const {
    // The colour is widened to a signed 64-bit integer so that one with its top bit set stays
    // positive: 0xFF000000 is written as 4278190080.
    return {{QStringLiteral("name"), name},
            {QStringLiteral("label"), label},
            {QStringLiteral("color"), qint64(color)},
            {QStringLiteral("level"), level},
            {QStringLiteral("percent"), percent},
            {QStringLiteral("muted"), muted},
            {QStringLiteral("solo"), solo}};
}

namespace {
// A JSON number that is a whole number within [lo, hi].
bool whole(const QJsonValue &v, double lo, double hi, double &out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // JSON has one number type, so 50 and 50.0 pass but 50.5 fails. Both bounds are themselves
    // allowed.
    if (!std::isfinite(d) || d != std::trunc(d) || d < lo || d > hi)
        return false;
    out = d;
    return true;
}
} // namespace

std::optional<WidgetStem> WidgetStem::fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue name = o.value(QLatin1String("name")), label = o.value(QLatin1String("label")),
                     level = o.value(QLatin1String("level")), muted = o.value(QLatin1String("muted")),
                     solo = o.value(QLatin1String("solo"));
    double color = 0, percent = 0;
    // The ranges are those of quint32 and int, because converting a double beyond them is
    // undefined. The level may be any number.
    if (!name.isString() || !label.isString() || !level.isDouble() || !muted.isBool() || !solo.isBool() ||
        !whole(o.value(QLatin1String("color")), 0, 4294967295.0, color) ||
        !whole(o.value(QLatin1String("percent")), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
               percent))
        return std::nullopt;
    WidgetStem s;
    s.name = name.toString();
    s.label = label.toString();
    s.color = quint32(color);
    s.level = level.toDouble();
    s.percent = int(percent);
    s.muted = muted.toBool();
    s.solo = solo.toBool();
    return s;
}
