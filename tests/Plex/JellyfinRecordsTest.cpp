/*
 * Feeds small JSON texts in the shape of server answers to the readers and checks the records that
 * come out. Single objects go through item() into a JItem, whose toTrack, toAlbum and toArtist
 * derive the fields. Lists go through JList, which either keeps the JItems or builds the records
 * directly. The expectations pin down which source wins when several could fill a field, and what
 * a malformed value turns into. The tests share no state, so they can run in any order.
 */
#include "Plex/JFolder.h"
#include "Plex/JItem.h"
#include "Plex/JList.h"

#include "support/JsonText.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using testutil::json;

JItem item(const char *text) { return testutil::record<JItem>(text); }

} // namespace

// The 64-bit FNV-1a start value is 0xcbf29ce484222325, which is also the hash of empty input;
// clearing the top bit turns the leading c into 4. For "abc" the full hash 0xe71fa2190541574b
// becomes 0x671f... in the same way. The literals also catch a changed hash that is still
// consistent with itself.
TEST(JellyfinRecords, StableIdIsFnv1aWithTheTopBitCleared) {
    EXPECT_EQ(stableId(""), 0x4bf29ce484222325LL);
    EXPECT_EQ(stableId("abc"), 0x671fa2190541574bLL);
    EXPECT_EQ(stableId("abc"), stableId(QString::fromLatin1("abc")));
    // The result is a signed 64-bit number, so a clear top bit means it can't be negative. The
    // last text is invalid UTF-8, which fromUtf8 turns into replacement characters.
    for (const char *t : {"", "a", "0123456789abcdef0123456789abcdef", "\xff\xfe"})
        EXPECT_GE(stableId(QString::fromUtf8(t)), 0) << t;
}

TEST(JellyfinRecords, TicksBecomeMillisecondsTruncated) {
    struct Case {
        const char *json;
        qint64 ms;
    };
    // One millisecond is 10,000 ticks and the rest is dropped, not rounded: 1239999 gives 123, and
    // 9999 gives 0. Ticks may arrive as a number or as digits in text; a missing or unreadable
    // value counts as 0.
    const Case cases[] = {
        {R"({"Id":"s","RunTimeTicks":1230000})", 123},
        {R"({"Id":"s","RunTimeTicks":1239999})", 123},
        {R"({"Id":"s","RunTimeTicks":"1239999"})", 123},
        {R"({"Id":"s","RunTimeTicks":9999})", 0},
        {R"({"Id":"s"})", 0},
        {R"({"Id":"s","RunTimeTicks":"soon"})", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(item(c.json).toTrack().durationMs, c.ms) << c.json;
}

TEST(JellyfinRecords, SongArtistAndArtistKey) {
    struct Case {
        const char *json;
        const char *artist;
        std::optional<QString> artistKey;
    };
    // Name and key look in opposite directions. The name comes from the first readable ArtistItems
    // entry, then from AlbumArtist, while the key prefers AlbumArtists and uses ArtistItems only
    // without it. The second case therefore pairs the name "X" with the key "b1".
    const Case cases[] = {
        {R"({"ArtistItems":[{"Id":"a1","Name":"X"}],"AlbumArtist":"Y"})", "X", "a1"},
        {R"({"ArtistItems":[{"Id":"a1","Name":"X"}],"AlbumArtists":[{"Id":"b1","Name":"Y"}],"AlbumArtist":"Y"})", "X",
         "b1"},
        {R"({"ArtistItems":[],"AlbumArtist":"Y","AlbumArtists":[{"Id":"b1"}]})", "Y", "b1"},
        {R"({"ArtistItems":[5,{"Id":"a2","Name":"Z"}]})", "Z", "a2"},
        {R"({})", "Unknown Artist", std::nullopt},
        {R"({"ArtistItems":"nope","AlbumArtist":"Y"})", "Y", std::nullopt},
    };
    for (const Case &c : cases) {
        const Track t = item(c.json).toTrack();
        EXPECT_EQ(t.artist, c.artist) << c.json;
        EXPECT_EQ(t.artistKey, c.artistKey) << c.json;
    }
}

TEST(JellyfinRecords, SongFileFieldsFallBackToTheFirstMediaSource) {
    // Both the item and its first source carry a path and a container, so this shows which one
    // wins; the second source must have no influence.
    const Track own = item(R"({"Id":"s1","Name":"One","Path":"/m/own.flac","Container":"flac",
        "MediaSources":[{"Path":"/m/src.flac","Size":"1234","Container":"ogg"},{"Path":"/m/second","Size":9}]})")
                          .toTrack();
    EXPECT_EQ(own.partFile, "/m/own.flac");
    EXPECT_EQ(own.partSize, 1234);
    // Unlike the path, the container is taken from the media source first, so "ogg" beats the
    // item's own "flac".
    EXPECT_EQ(own.codec, "ogg");
    EXPECT_EQ(own.partKey, "s1");
    EXPECT_EQ(own.partId, stableId("s1"));
    EXPECT_EQ(own.ratingKey, "s1");
    EXPECT_EQ(own.title, "One");

    // With no Path on the item and no Container on the source, each field falls back to the other
    // place. A size that is missing from the source stays absent instead of becoming 0.
    const Track fallback = item(R"({"Id":"s2","Container":"mp3","MediaSources":[{"Path":"/m/src.mp3"}]})").toTrack();
    EXPECT_EQ(fallback.partFile, "/m/src.mp3");
    EXPECT_EQ(fallback.codec, "mp3");
    EXPECT_FALSE(fallback.partSize);

    const Track bare = item(R"({"Id":"s3"})").toTrack();
    EXPECT_FALSE(bare.partFile);
    EXPECT_FALSE(bare.codec);
    EXPECT_FALSE(bare.stemKey);
    EXPECT_FALSE(bare.playlistItemId);
    EXPECT_EQ(bare.album, "");
    // The playlist entry number is not read from the JSON here: it is whatever the caller passes
    // to toTrack, and absent without an argument.
    EXPECT_EQ(item(R"({"Id":"s3"})").toTrack(4).playlistItemId, 4);
}

TEST(JellyfinRecords, ThumbRule) {
    struct Case {
        const char *json;
        std::optional<QString> thumb;
    };
    // A Primary tag of the item's own makes its Id the thumb, even if the album has an image too.
    // Otherwise the thumb is AlbumId, provided AlbumPrimaryImageTag is there as well; one without
    // the other gives no thumb.
    const Case cases[] = {
        {R"({"Id":"s1","AlbumId":"al","ImageTags":{"Primary":"t"},"AlbumPrimaryImageTag":"u"})", "s1"},
        {R"({"Id":"s1","AlbumId":"al","AlbumPrimaryImageTag":"u"})", "al"},
        {R"({"Id":"s1","AlbumPrimaryImageTag":"u"})", std::nullopt},
        {R"({"Id":"s1","AlbumId":"al"})", std::nullopt},
        // One non-text value spoils the whole tag object.
        {R"({"Id":"s1","ImageTags":{"Primary":"t","Logo":5}})", std::nullopt},
        {R"({"Id":"s1","ImageTags":{"Logo":"t"}})", std::nullopt},
        {R"({"Id":"s1","ImageTags":["t"]})", std::nullopt},
    };
    // The three conversions must agree on the thumb, so each case is run through all of them.
    for (const Case &c : cases) {
        const JItem i = item(c.json);
        EXPECT_EQ(i.toTrack().thumb, c.thumb) << c.json;
        EXPECT_EQ(i.toAlbum().thumb, c.thumb) << c.json;
        EXPECT_EQ(i.toArtist().thumb, c.thumb) << c.json;
    }
}

TEST(JellyfinRecords, Album) {
    // The two dates disagree on purpose: the year has to come from ProductionYear, not from the
    // start of PremiereDate.
    const Album a = item(R"({"Id":"al1","Name":"Blue","AlbumArtist":"Joni","AlbumArtists":[{"Id":"ar1"}],
        "ProductionYear":1971,"PremiereDate":"2001-05-15T00:00:00.0000000Z","SongCount":12,
        "Genres":["Folk","Pop"]})")
                        .toAlbum();
    EXPECT_EQ(a.ratingKey, "al1");
    EXPECT_EQ(a.title, "Blue");
    EXPECT_EQ(a.artist, "Joni");
    EXPECT_EQ(a.artistKey, "ar1");
    EXPECT_EQ(a.year, 1971);
    EXPECT_EQ(a.released, "2001-05-15");
    EXPECT_EQ(a.trackCount, 12);
    EXPECT_EQ(a.genre, "Folk");

    // The release date is the part of PremiereDate before the time, and a shorter text such as
    // "2001" is kept whole.
    EXPECT_EQ(item(R"({"PremiereDate":"2001"})").toAlbum().released, "2001");
    EXPECT_FALSE(item(R"({})").toAlbum().released);
    EXPECT_EQ(item(R"({})").toAlbum().artist, "Unknown Artist");
    // ChildCount wins over SongCount when both are given.
    EXPECT_EQ(item(R"({"ChildCount":3,"SongCount":12})").toAlbum().trackCount, 3);
    // The first genre is readable, yet the 5 after it makes the whole list count as unreadable, so
    // no genre is set.
    EXPECT_FALSE(item(R"({"Genres":["Folk",5]})").toAlbum().genre);
    EXPECT_FALSE(item(R"({"Genres":[]})").toAlbum().genre);
}

TEST(JellyfinRecords, Artist) {
    const Artist a = item(R"({"Id":"ar1","Name":"The Band","SortName":"Band"})").toArtist();
    EXPECT_EQ(a, (Artist{"ar1", "The Band", "Band", std::nullopt}));
    EXPECT_EQ(item(R"({"Id":"ar1","Name":"The Band"})").toArtist().sortTitle, "The Band");
}

TEST(JellyfinRecords, Playlists) {
    // The entries differ in MediaType: only the one marked Video is dropped, while a missing type
    // is accepted.
    const QList<JItem> items = JList::fromJson(json(R"([
        {"Id":"p1","Name":"Mix","ImageTags":{"Primary":"t9"},"ChildCount":3,"RunTimeTicks":1800009999},
        {"Id":"v1","Name":"Films","MediaType":"Video"},
        {"Id":"p2","Name":"Old","AlbumId":"al","AlbumPrimaryImageTag":"u","MediaType":"Audio"},
        {"Id":"p3","Name":"Bare"}])"))
                                   .value()
                                   .items;
    const QList<Playlist> lists = JItem::toPlaylists(items);
    ASSERT_EQ(lists.size(), 3);
    // A playlist's own image gives a thumb of id, bar and tag, whereas the album fallback below is
    // the bare album id. The running time is 1800009999 / 10000, cut to 180000.
    EXPECT_EQ(lists[0], (Playlist{"p1", "Mix", QString("p1|t9"), 3, 180000, false}));
    EXPECT_EQ(lists[1], (Playlist{"p2", "Old", QString("al"), 0, 0, false}));
    EXPECT_EQ(lists[2], (Playlist{"p3", "Bare", std::nullopt, 0, 0, false}));
}

TEST(JellyfinRecords, ItemFieldsReadLeniently) {
    // Numbers and numeric texts are interchangeable: Id 42 reads as "42", "7" as 7 and 2.0 as 2.
    const JItem i = item(R"({"Id":42,"Name":"N","Type":"Audio","IndexNumber":"7","ParentIndexNumber":2.0,
        "ProductionYear":"1999","PlaylistItemId":"e1","CollectionType":"music","MediaType":"Audio"})");
    EXPECT_EQ(i.id, "42");
    EXPECT_EQ(i.index, 7);
    EXPECT_EQ(i.disc, 2);
    EXPECT_EQ(i.year, 1999);
    EXPECT_EQ(i.playlistItemId, "e1");
    EXPECT_EQ(i.collectionType, "music");
    EXPECT_FALSE(JItem::fromJson(QJsonValue(5)));
    // Null and true are not converted to text; such fields end up empty and the item itself still
    // reads.
    const JItem empty = item(R"({"Id":null,"Name":true})");
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.name, "");
}

TEST(JellyfinRecords, ListAnswers) {
    // A bare array has no count of its own, so the total is the number of readable entries: 2,
    // since the 5 is skipped.
    const auto bare = JList::decode(R"([{"Id":"a"},5,{"Id":"b"}])");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->items.size(), 2);
    EXPECT_EQ(bare->total, 2);

    // A count from the server is kept even when it exceeds the entries present, as it does for one
    // page of a longer list.
    const auto counted = JList::decode(R"({"Items":[{"Id":"a"}],"TotalRecordCount":800})");
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->items.size(), 1);
    EXPECT_EQ(counted->total, 800);

    const auto uncounted = JList::decode(R"({"Items":[{"Id":"a"},{"Id":"b"},null]})");
    ASSERT_TRUE(uncounted);
    EXPECT_EQ(uncounted->total, 2);

    // An object without Items is a valid empty list, unlike the scalars, broken texts and empty
    // input below, which give no list at all.
    EXPECT_EQ(JList::decode("{}")->items.size(), 0);
    for (const char *bad : {"5", "\"x\"", "<html>", "", "{\"Items\":"})
        EXPECT_FALSE(JList::decode(bad)) << bad;
}

TEST(JellyfinRecords, ListAnswersReadStraightIntoRecords) {
    // A page long enough to be read in several slices, with items that don't read among them.
    QByteArray page = R"({"Items":[)";
    // Entries 500, 1500 and so on up to 5500 are plain strings, six in all, which leaves 5994
    // readable items.
    for (int i = 0; i < 6000; ++i) {
        if (i)
            page += ',';
        page += i % 1000 == 500 ? QByteArray(R"("not an item")")
                                : R"({"Id":"i)" + QByteArray::number(i) + R"(","Name":"N )" + QByteArray::number(i) +
                                      R"(","AlbumArtist":"A","ProductionYear":2001,"RunTimeTicks":1800009999,)" +
                                      R"("ImageTags":{"Primary":"t"},"SortName":"n","Genres":["Folk"]})";
    }
    page += R"(],"TotalRecordCount":9000})";
    const std::optional<JList> items = JList::decode(page);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->items.size(), 5994);
    // Skipped entries leave no gap: with entry 500 gone, position 500 holds i501.
    EXPECT_EQ(items->items[500].id, "i501");
    const auto albums = JList::decode<Album>(page, &JItem::albumFromJson);
    const auto tracks = JList::decode<Track>(page, &JItem::trackFromJson);
    const auto artists = JList::decode<Artist>(page, &JItem::artistFromJson);
    ASSERT_TRUE(albums && tracks && artists);
    EXPECT_EQ(albums->total, 9000);
    EXPECT_EQ(tracks->total, 9000);
    ASSERT_EQ(albums->items.size(), items->items.size());
    ASSERT_EQ(tracks->items.size(), items->items.size());
    ASSERT_EQ(artists->items.size(), items->items.size());
    // Reading straight into records must give the same result and order as reading JItems first
    // and converting them afterwards.
    for (qsizetype i = 0; i < items->items.size(); ++i) {
        EXPECT_EQ(albums->items[i], items->items[i].toAlbum());
        EXPECT_EQ(tracks->items[i], items->items[i].toTrack());
        EXPECT_EQ(artists->items[i], items->items[i].toArtist());
    }
    // The ending with the count is 26 characters long, so this also cuts into the last item.
    // Broken JSON must fail the whole page, not return the items read before the break.
    page.chop(30);
    EXPECT_FALSE(JList::decode<Album>(page + R"(,{"Id":"cut short})", &JItem::albumFromJson));
}

TEST(JellyfinRecords, Folders) {
    const auto f = JFolder::fromJson(json(R"({"ItemId":"v1","Locations":["/music","/more"]})"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, "v1");
    EXPECT_EQ(f->locations, QStringList({"/music", "/more"}));
    // One entry that isn't text empties the whole list of locations, but the folder still reads.
    EXPECT_TRUE(JFolder::fromJson(json(R"({"ItemId":"v1","Locations":["/music",5]})"))->locations.isEmpty());
    EXPECT_EQ(JFolder::fromJson(json(R"({"Locations":null})"))->id, "");
    EXPECT_FALSE(JFolder::fromJson(QJsonValue("x")));
}
