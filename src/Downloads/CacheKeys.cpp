/*
 * Joins the fields that identify a media file into one cache key; changing the format would orphan
 * files cached under the old keys.
 */
#include "Downloads/CacheKeys.h"

namespace CacheKeys {

QString stem(const StemEntry &entry, const StemFile &file, StemQuality quality) {
    return u"stem|" % entry.key % u'|' % file.file % u'|' % QString::number(file.size) % u'|' %
           SettingEnums::rawValue(quality);
}

QString plex(const Track &track) {
    // Rating key "a~12" with part 7 of size 90 gives "plex|a~7|90".
    const qsizetype tilde = track.ratingKey.indexOf(u'~');
    const QStringView prefix = tilde < 0 ? QStringView() : QStringView(track.ratingKey).left(tilde + 1);
    const auto number = [](const std::optional<qint64> &n) { return n ? QString::number(*n) : QStringLiteral("null"); };
    return u"plex|" % prefix % number(track.partId) % u'|' % number(track.partSize);
}

} // namespace CacheKeys
