/*
 * Names an item by its object path and converts its fields to the value types that MPRIS
 * prescribes.
 */
#include "Playback/NowPlayingInfo.h"

#include <QDBusObjectPath>
#include <QStringList>
#include <algorithm>
#include <climits>

// A '-' is not allowed in an object path, so a negative uid counts as 0: -5 gives
// "/org/quavora/track/0".
QString NowPlayingInfo::trackPath(qint64 uid) {
    return QStringLiteral("/org/quavora/track/") + QString::number(uid < 0 ? 0 : uid);
}

QVariantMap NowPlayingInfo::metadata() const {
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId)));
    m.insert(QStringLiteral("xesam:title"), title);
    if (!artist.isEmpty())
        m.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (!album.isEmpty())
        m.insert(QStringLiteral("xesam:album"), album);
    // Widened before the conversion to microseconds: 215000 ms becomes 215000000.
    if (durationMs > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(durationMs) * 1000);
    // MPRIS carries a 32-bit number here; clamping keeps a larger one from wrapping.
    if (trackNumber)
        m.insert(QStringLiteral("xesam:trackNumber"), int(std::clamp<qint64>(*trackNumber, INT_MIN, INT_MAX)));
    if (!artUrl.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"), artUrl);
    return m;
}
