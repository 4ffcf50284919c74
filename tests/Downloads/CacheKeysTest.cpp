/*
 * Fixes the exact text of the cache keys for original files and stem files. A changed format would
 * no longer match files cached under the old keys, so the expected strings are written out in
 * full.
 */
#include "Downloads/CacheKeys.h"

#include <gtest/gtest.h>

namespace {
Track track(const char *ratingKey, std::optional<qint64> partId, std::optional<qint64> partSize) {
    Track t;
    t.ratingKey = QString::fromUtf8(ratingKey);
    t.partId = partId;
    t.partSize = partSize;
    return t;
}
} // namespace

TEST(CacheKeys, OriginalFile) {
    // The part id takes the place of what follows the first "~" in the rating key: "3~812" with
    // part 902 gives "3~902". A missing id or size is written as "null", which keeps it apart from
    // a real size of 0.
    struct Case {
        Track track;
        const char *key;
    } cases[] = {
        {track("3~812", 902, 777), "plex|3~902|777"},
        {track("812", 902, 777), "plex|902|777"},
        {track("812", std::nullopt, std::nullopt), "plex|null|null"},
        {track("a1~502", std::nullopt, std::nullopt), "plex|a1~null|null"},
        {track("a1~5~02", 871, 904), "plex|a1~871|904"}, // only up to the first "~"
        {track("~812", 902, 777), "plex|~902|777"},
        {track("812", 902, 0), "plex|902|0"},
        {track("", 1, std::nullopt), "plex|1|null"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CacheKeys::plex(c.track), QString::fromUtf8(c.key)) << c.track.ratingKey.toStdString();
}

TEST(CacheKeys, StemFile) {
    StemEntry entry;
    entry.key = QStringLiteral("Artist/Album/01 Song");
    StemFile vocals{QStringLiteral("vocals"), QStringLiteral("vocals.flac"), 512, 0};
    // A stem size of 0 still appears in the key, as "0".
    StemFile sizeless{QStringLiteral("drums"), QStringLiteral("drums.flac"), 0, 0};
    EXPECT_EQ(CacheKeys::stem(entry, vocals, StemQuality::High), "stem|Artist/Album/01 Song|vocals.flac|512|High");
    EXPECT_EQ(CacheKeys::stem(entry, vocals, StemQuality::Lossless),
              "stem|Artist/Album/01 Song|vocals.flac|512|Lossless");
    EXPECT_EQ(CacheKeys::stem(entry, sizeless, StemQuality::Saver), "stem|Artist/Album/01 Song|drums.flac|0|Saver");
    EXPECT_TRUE(CacheKeys::stem(entry, vocals, StemQuality::Standard).endsWith(u"|Standard"));
}
