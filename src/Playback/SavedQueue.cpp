/*
 * Writes the player's saved state as one JSON object and reads it back leniently. decode() parses
 * the bytes and passes the top level to fromJson(), which reads each key on its own, so a bad
 * value costs only that key. The item lists are all or nothing, and their loss is reported through
 * `itemsLost`, so that a caller can keep the file's bytes before saving over them.
 */
#include "Playback/SavedQueue.h"

#include "Core/SettingEnums.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <climits>

namespace {
QJsonArray itemsJson(const QList<QueueItem> &items) {
    QJsonArray a;
    for (const QueueItem &i : items)
        a.push_back(i.toJson());
    return a;
}

// Every element must read, or the list is absent.
std::optional<QList<QueueItem>> itemsFrom(const QJsonValue &v) {
    if (!v.isArray())
        return std::nullopt;
    QList<QueueItem> out;
    for (const QJsonValue &e : v.toArray()) {
        auto item = QueueItem::fromJson(e);
        if (!item)
            return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

// toInteger() gives -1 for a number that is no whole 64-bit value, and comparing back exposes it:
// 2.5 becomes -1, which differs, so none; a real -1 matches and is kept.
std::optional<qint64> strictInt(const QJsonValue &v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    const qint64 i = v.toInteger(-1);
    if (double(i) != d)
        return std::nullopt;
    return i;
}
} // namespace

QJsonObject SavedQueue::toJson() const {
    QJsonObject o;
    o.insert(QLatin1String("items"), itemsJson(items));
    // The key is left out while shuffle is off, so reading the file back leaves `unshuffled` empty
    // as well.
    if (unshuffled)
        o.insert(QLatin1String("unshuffled"), itemsJson(*unshuffled));
    o.insert(QLatin1String("index"), index);
    o.insert(QLatin1String("positionMs"), positionMs);
    o.insert(QLatin1String("repeat"), SettingEnums::rawValue(repeatMode));
    o.insert(QLatin1String("mix"), mixjson::toJson(mix));
    if (station)
        o.insert(QLatin1String("station"), station->toJson());
    return o;
}

std::optional<SavedQueue> SavedQueue::fromJson(const QJsonValue &v, bool *itemsLost) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    SavedQueue q;
    const auto items = itemsFrom(o.value(QLatin1String("items")));
    q.items = items.value_or(QList<QueueItem>());
    q.unshuffled = itemsFrom(o.value(QLatin1String("unshuffled")));
    // A missing key is no loss, but one holding null is, as it is not an array.
    if (itemsLost)
        *itemsLost = (!items && o.contains(QLatin1String("items"))) ||
                     (!q.unshuffled && o.contains(QLatin1String("unshuffled")));
    // The range is checked before narrowing to int: 3000000000 leaves the index at -1 instead of
    // wrapping.
    if (const auto index = strictInt(o.value(QLatin1String("index"))); index && *index >= INT_MIN && *index <= INT_MAX)
        q.index = int(*index);
    q.positionMs = strictInt(o.value(QLatin1String("positionMs"))).value_or(0);
    const QJsonValue repeat = o.value(QLatin1String("repeat"));
    if (repeat.isString())
        q.repeatMode = SettingEnums::fromRawValue<RepeatMode>(repeat.toString()).value_or(RepeatMode::Off);
    q.mix = mixjson::fromJson(o.value(QLatin1String("mix"))).value_or(Mix());
    q.station = Station::fromJson(o.value(QLatin1String("station")));
    return q;
}

std::optional<SavedQueue> SavedQueue::decode(const QByteArray &json, bool *itemsLost) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Returns without touching `itemsLost`, so the caller must set it beforehand.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // A top-level array is passed on as a null value, which fromJson() refuses.
    return fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(), itemsLost);
}
