/*
 * Turns a playlist into JSON and back, picks its cover and hashes it. Both directions take the
 * same date form, and reading with the other one fails, since one expects a number and the other a
 * text. Reading fills a local playlist and hands it out only once every part has passed, so a
 * caller never sees half of one.
 */
#include "Playback/StemPlaylist.h"

#include "Core/RecordHash.h"
#include "Core/StrictJson.h"
#include "Plex/LocalArt.h"

#include <QJsonArray>
#include <cmath>

namespace {
// Seconds from the Unix epoch to 2001-01-01 00:00 UTC, the epoch of the stored dates.
constexpr qint64 epoch2001 = 978307200;
// Far beyond any real date, and well inside what milliseconds in 64 bits can hold.
constexpr double maxSeconds = 1e11;

// Keeps fractions of a second: 978307201500 ms since 1970 less 978307200000 gives 1500, stored as
// 1.5.
double seconds(const QDateTime &date) { return double(date.toMSecsSinceEpoch() - epoch2001 * 1000) / 1000.0; }

bool date(const QJsonObject &o, QLatin1String key, StemPlaylist::Dates dates, QDateTime &out) {
    const QJsonValue v = o.value(key);
    if (dates == StemPlaylist::Dates::IsoText) {
        if (!v.isString())
            return false;
        const QDateTime d = QDateTime::fromString(v.toString(), Qt::ISODate);
        // Without a zone the text would mean the reader's local time.
        if (!d.isValid() || d.timeSpec() == Qt::LocalTime)
            return false;
        // An offset is folded into UTC here: "2026-05-01T14:00:00+02:00" becomes 12:00 UTC.
        out = d.toUTC();
        return true;
    }
    // The range check has to come before the rounding below, as llround has no defined result for
    // a value that does not fit.
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::fabs(v.toDouble()) > maxSeconds)
        return false;
    // Rounds rather than truncates, because a decimal fraction times 1000 can land just under the
    // whole millisecond.
    out = QDateTime::fromMSecsSinceEpoch(std::llround(v.toDouble() * 1000.0) + epoch2001 * 1000, Qt::UTC);
    return true;
}

// In text form a date at 12:00:00.250 reads back as 12:00:00, so the playlist then compares
// unequal to the one written.
QJsonValue dateValue(const QDateTime &date, StemPlaylist::Dates dates) {
    if (dates == StemPlaylist::Dates::IsoText)
        return date.toUTC().toString(Qt::ISODate); // whole seconds: the milliseconds are dropped
    return seconds(date);
}
} // namespace

QList<Track> StemPlaylist::tracks() const {
    QList<Track> out;
    out.reserve(items.size());
    for (const StemPlaylistItem &item : items)
        out.push_back(item.track);
    return out;
}

QList<Mix> StemPlaylist::mixes() const {
    QList<Mix> out;
    out.reserve(items.size());
    for (const StemPlaylistItem &item : items)
        out.push_back(item.mix);
    return out;
}

std::optional<QString> StemPlaylist::thumb(const QString &artDir) const {
    if (artThumb && (!LocalArt::isLocal(*artThumb) || LocalArt::url(*artThumb, artDir)))
        return artThumb;
    // Entries without artwork are passed over, so the cover may come from a later song than the
    // first.
    for (const StemPlaylistItem &item : items)
        if (item.track.thumb)
            return item.track.thumb;
    return std::nullopt;
}

QJsonObject StemPlaylist::toJson(Dates dates) const {
    QJsonObject o;
    o.insert(QLatin1String("id"), id);
    o.insert(QLatin1String("title"), title);
    QJsonArray entries;
    for (const StemPlaylistItem &item : items)
        entries.push_back(item.toJson());
    o.insert(QLatin1String("items"), entries);
    o.insert(QLatin1String("created"), dateValue(created, dates));
    o.insert(QLatin1String("updated"), dateValue(updated, dates));
    if (artThumb)
        o.insert(QLatin1String("artThumb"), *artThumb);
    return o;
}

std::optional<StemPlaylist> StemPlaylist::fromJson(const QJsonValue &v, Dates dates) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    StemPlaylist p;
    if (!strictjson::text(o, QLatin1String("id"), p.id) || !strictjson::text(o, QLatin1String("title"), p.title) ||
        !date(o, QLatin1String("created"), dates, p.created) || !date(o, QLatin1String("updated"), dates, p.updated))
        return std::nullopt;
    auto items = strictjson::list<StemPlaylistItem>(o.value(QLatin1String("items")));
    if (!items)
        return std::nullopt;
    p.items = std::move(*items);
    // A missing key and null both mean no cover; another type, such as a number, fails the whole
    // playlist.
    const QJsonValue art = o.value(QLatin1String("artThumb"));
    if (art.isString())
        p.artThumb = art.toString();
    else if (!art.isUndefined() && !art.isNull())
        return std::nullopt;
    return p;
}

size_t qHash(const StemPlaylist &list, size_t seed) noexcept {
    // Covers the same members as operator==; a new member that is compared may be left out here,
    // but one hashed and not compared would break lookups.
    size_t h = recordhash::fields(seed, list.id, list.title, list.created, list.updated, list.artThumb);
    for (const StemPlaylistItem &item : list.items)
        h = recordhash::field(h, item);
    return h;
}
