/*
 * Feeds literal JSON to the Plex records and checks what they read and what they make of it.
 * Answers of a media server go through PlexResponse::decode into a container of items, and items
 * are turned into Track and Album values. The helper for tracks reads the same text by two routes
 * and compares them, so a song case covers both. Account records are read one by one with their
 * own fromJson. No server and no state between tests is involved, so the tests can run in any
 * order.
 */
#include "Plex/PlexPin.h"
#include "Plex/PlexResource.h"
#include "Plex/PlexResponse.h"
#include "Plex/PlexUser.h"
#include <QDateTime>

#include "support/JsonText.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using testutil::json;

PlexItem item(const char *text) { return testutil::record<PlexItem>(text); }

// The song of an item, read whole and read for a song listing: the two must agree.
Track track(const char *text) {
    const Track whole = item(text).toTrack();
    // The second route starts from the raw JSON object. A rule changed in toTrack() alone shows up
    // here as a mismatch, reported with the text that caused it.
    const std::optional<Track> listed = PlexItem::trackFromJson(QJsonDocument::fromJson(text).object());
    EXPECT_EQ(listed, std::optional<Track>(whole)) << text;
    return whole;
}

// Absent and zero are different things here: totalSize and machineIdentifier must be unset, while
// size simply falls back to 0.
bool isEmpty(const MediaContainer &c) {
    return c.size == 0 && !c.totalSize && !c.machineIdentifier && c.metadata.isEmpty() && c.directories.isEmpty() &&
           c.hubs.isEmpty() && c.levels.isEmpty();
}

} // namespace

TEST(PlexRecords, ResponseReadsAnyObjectAndFailsOnAnythingElse) {
    // The outer value is an object in these texts, so decoding succeeds, and a container of the
    // wrong type counts as an empty one.
    for (const char *text : {"{}", R"({"MediaContainer":5})", R"({"MediaContainer":"x"})", R"({"MediaContainer":null})",
                             R"({"MediaContainer":[]})"}) {
        SCOPED_TRACE(text);
        const auto r = PlexResponse::decode(text);
        // The assertion has to stop the test here, since the next line dereferences the result.
        ASSERT_TRUE(r);
        EXPECT_TRUE(isEmpty(r->container));
    }
    // An array, a web page, cut-off JSON, no text and a bare number have no outer object, so there
    // is no response at all.
    for (const char *text : {"[]", "<html>Unauthorized</html>", "{\"MediaContainer\":", "", "5"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PlexResponse::decode(text));
    }
}

TEST(PlexRecords, ContainerReadsLeniently) {
    const auto r = PlexResponse::decode(R"({"MediaContainer":{"size":"25","totalSize":1200.0,
        "machineIdentifier":"abc","Metadata":["x",null,{"ratingKey":"1","title":"t"}],
        "Directory":[{"key":"1","type":"artist","title":"Music","Location":[{"path":"/m"},{"path":7},"bad"]}],
        "Hub":[{"type":"track","hubIdentifier":"track","title":"Tracks","Metadata":[{"ratingKey":2}]}, 3],
        "Level":[{"v":"-12.5"},{},{"v":-3}]}})");
    ASSERT_TRUE(r);
    const MediaContainer &c = r->container;
    // Numbers are accepted as text, and 1200.0 as a whole number.
    EXPECT_EQ(c.size, 25);
    EXPECT_EQ(c.totalSize, 1200);
    EXPECT_EQ(c.machineIdentifier, "abc");
    // The text and the null in the list are dropped, which makes the third element the first.
    ASSERT_EQ(c.metadata.size(), 1);
    EXPECT_EQ(c.metadata[0].ratingKey, "1");
    ASSERT_EQ(c.directories.size(), 1);
    EXPECT_EQ(c.directories[0].title, "Music");
    // The bare text is dropped, but the object with a numeric path stays and its 7 becomes the
    // text "7".
    ASSERT_EQ(c.directories[0].locations.size(), 2);
    EXPECT_EQ(c.directories[0].locations[1].path, "7");
    ASSERT_EQ(c.hubs.size(), 1);
    ASSERT_EQ(c.hubs[0].metadata.size(), 1);
    EXPECT_EQ(c.hubs[0].metadata[0].ratingKey, "2");
    // An empty level object is kept as 0 and not skipped, so the levels after it keep their
    // positions.
    ASSERT_EQ(c.levels.size(), 3);
    EXPECT_FLOAT_EQ(c.levels[0].v, -12.5f);
    EXPECT_FLOAT_EQ(c.levels[1].v, 0.0f);
    EXPECT_FLOAT_EQ(c.levels[2].v, -3.0f);
}

TEST(PlexRecords, ItemReadsEveryField) {
    // Some numbers are written as text ("index", "smart", "size") to pass through the lenient
    // reading. The three durations differ by one, so the expected track reveals which of them was
    // used.
    const char *text = R"({"ratingKey":"5120","key":"/library/metadata/5120","type":"track","title":"Song",
        "titleSort":"Song, The","originalTitle":"Guest","parentTitle":"Record","grandparentTitle":"Band",
        "parentRatingKey":"510","grandparentRatingKey":"50","index":"3","parentIndex":1,"duration":215000,
        "thumb":"/t","parentThumb":"/pt","grandparentThumb":"/gt","composite":"/c","year":2004,"parentYear":1999,
        "originallyAvailableAt":"1999-05-15","addedAt":1600000000,"leafCount":12,"playlistItemID":77,
        "playlistType":"audio","smart":"1","Genre":[{"tag":"Rock"},{"tag":"Pop"}],
        "Media":[{"id":9,"duration":215001,"bitrate":1000,"audioCodec":"flac","container":"flac",
                  "Part":[{"id":77,"key":"/library/parts/77/file.flac","duration":215002,"file":"/m/3.flac",
                           "size":"31457280","container":"flac","Stream":[{"id":1,"streamType":2}]}]}]})";
    const PlexItem i = item(text);
    EXPECT_EQ(i.key, "/library/metadata/5120");
    EXPECT_EQ(i.type, "track");
    EXPECT_EQ(i.titleSort, "Song, The");
    EXPECT_EQ(i.index, 3);
    EXPECT_EQ(i.composite, "/c");
    EXPECT_EQ(i.addedAt, 1600000000);
    EXPECT_EQ(i.leafCount, 12);
    EXPECT_EQ(i.playlistItemID, 77);
    EXPECT_EQ(i.playlistType, "audio");
    // The text "1" counts as true.
    EXPECT_EQ(i.smart, true);
    ASSERT_EQ(i.genres.size(), 2);
    ASSERT_EQ(i.media.size(), 1);
    EXPECT_EQ(i.media[0].bitrate, 1000);
    ASSERT_EQ(i.media[0].parts.size(), 1);
    EXPECT_EQ(i.media[0].parts[0].size, 31457280);
    ASSERT_EQ(i.media[0].parts[0].streams.size(), 1);
    EXPECT_EQ(i.media[0].parts[0].streams[0].streamType, 2);

    const Track t = track(text);
    Track want;
    want.ratingKey = "5120";
    want.title = "Song";
    // The song's own artist, "Guest", goes before the album's artist, "Band".
    want.artist = "Guest";
    want.album = "Record";
    want.albumKey = "510";
    want.artistKey = "50";
    want.index = 3;
    // The disc number is the item's parentIndex, as the parent of a song is its record.
    want.disc = 1;
    // The item's own 215000 wins over 215001 of the media and 215002 of the part.
    want.durationMs = 215000;
    want.thumb = "/t";
    want.partKey = "/library/parts/77/file.flac";
    want.partId = 77;
    want.partFile = "/m/3.flac";
    want.partSize = 31457280;
    want.codec = "flac";
    // The record's year, 1999, is preferred to the song's own 2004.
    want.year = 1999;
    want.playlistItemId = 77;
    EXPECT_EQ(t, want);
    EXPECT_FALSE(t.stemKey);
}

TEST(PlexRecords, TrackArtistRule) {
    struct Case {
        const char *json;
        QString artist;
    };
    // A blank originalTitle gives way to grandparentTitle, where spaces, tabs, no-break and
    // ideographic spaces count as blank but a newline does not. The chosen text is not trimmed, so
    // " a" keeps its space. "Unknown Artist" stands for a missing grandparentTitle, not an empty
    // one. In the third case the key itself begins with a space and so is not recognised.
    const Case cases[] = {
        {R"({"originalTitle":"  ","grandparentTitle":"Band"})", "Band"},
        {R"({"originalTitle":"\t\u00a0\u3000","grandparentTitle":"Band"})", "Band"},
        {R"({"originalTitle":""," grandparentTitle":"x"})", "Unknown Artist"},
        {R"({})", "Unknown Artist"},
        {R"({"originalTitle":" a","grandparentTitle":"Band"})", " a"},
        {R"({"originalTitle":"\n","grandparentTitle":"Band"})", "\n"},
        {R"({"originalTitle":"  ","grandparentTitle":""})", ""},
        {R"({"originalTitle":7})", "7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(track(c.json).artist, c.artist);
    }
}

TEST(PlexRecords, TrackFallbacks) {
    // No media: no part fields, no codec, the item's own duration or 0.
    Track t = track(R"({"ratingKey":"1","duration":1000})");
    EXPECT_FALSE(t.partKey || t.partId || t.partFile || t.partSize || t.codec);
    EXPECT_EQ(t.durationMs, 1000);
    EXPECT_EQ(track(R"({"Media":[]})").durationMs, 0);
    // Media without a part: media duration, media codec, still no part.
    t = track(R"({"Media":[{"duration":2000,"audioCodec":"mp3","Part":[]}]})");
    EXPECT_EQ(t.durationMs, 2000);
    EXPECT_EQ(t.codec, "mp3");
    EXPECT_FALSE(t.partKey);
    // No item or media duration: the first part's; no audio codec: the part's container.
    t = track(R"({"Media":[{"Part":[{"id":5,"duration":3000,"container":"ogg"},{"duration":9}]},{"duration":8}]})");
    // The second part's 9 and the second media's 8 play no role: just the first part of the first
    // media is looked at.
    EXPECT_EQ(t.durationMs, 3000);
    EXPECT_EQ(t.codec, "ogg");
    EXPECT_EQ(t.partKey, ""); // a part without "key" still has one: the empty text
    EXPECT_EQ(t.partId, 5);
    EXPECT_FALSE(t.partFile);
    // Broken first media element is dropped, the next one becomes the first.
    t = track(R"({"Media":["bad",{"Part":[{"key":"/k"}]}]})");
    EXPECT_EQ(t.partKey, "/k");
    // Years: parent year over year.
    EXPECT_EQ(track(R"({"year":2004,"parentYear":1999})").year, 1999);
    EXPECT_EQ(track(R"({"year":2004})").year, 2004);
    // Thumbs: own, then parent, then grandparent.
    EXPECT_EQ(track(R"({"parentThumb":"/p","grandparentThumb":"/g"})").thumb, "/p");
    EXPECT_EQ(track(R"({"grandparentThumb":"/g"})").thumb, "/g");
    EXPECT_FALSE(track(R"({})").thumb);
    // A missing album title becomes empty text, whereas a missing thumb stays unset.
    EXPECT_EQ(track(R"({})").album, "");
}

TEST(PlexRecords, AlbumBuilder) {
    Album a = item(R"({"ratingKey":"7","title":"Record","parentTitle":"Band","parentRatingKey":"50","year":1999,
        "thumb":"/t","parentThumb":"/p","leafCount":12,"Genre":[{"tag":"Rock"},{"tag":"Pop"}],
        "originallyAvailableAt":"1999-05-15"})")
                  .toAlbum();
    // Of several genres the first one is taken, and the album's own thumb is used although the
    // parent has one too.
    EXPECT_EQ(a, (Album{"7", "Record", "Band", "50", 1999, "/t", 12, "Rock", "1999-05-15"}));

    a = item(R"({"ratingKey":"7","parentThumb":"/p","originallyAvailableAt":"1999"})").toAlbum();
    EXPECT_EQ(a.artist, "Unknown Artist");
    // Unlike a track, an album does not borrow the picture of its parent, even when it has none
    // itself.
    EXPECT_FALSE(a.thumb);
    // A bare year is too little for a release date. The nine-character "1999-05-1" below is
    // refused as well, while a date followed by a time is kept whole.
    EXPECT_FALSE(a.released);
    EXPECT_FALSE(a.genre);
    EXPECT_FALSE(a.artistKey);
    EXPECT_EQ(item(R"({"originallyAvailableAt":"1999-05-15T00:00:00Z"})").toAlbum().released, "1999-05-15T00:00:00Z");
    EXPECT_FALSE(item(R"({"originallyAvailableAt":"1999-05-1"})").toAlbum().released);
}

// How long a PIN is asked about: the service's own lifetime, bounded by half an hour.
TEST(PlexRecords, PinLifetime) {
    // The current time is passed in, so the absolute expiry times in the cases can be worked out
    // from a fixed 10:00 UTC.
    const qint64 now = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    // Relative values are seconds: 900 gives 900000 ms, and 7200 is cut to 1800000. Without one,
    // the absolute time counts: 10:20 is 1200 s away, 11:00 is cut to half an hour, and 09:59 is
    // already past and gives 0. If neither can be read, 900000 applies. The 64-bit extremes would
    // overflow if they were multiplied by 1000 before being bounded.
    const struct {
        const char *json;
        qint64 ms;
    } cases[] = {
        {R"({"expiresIn":900,"expiresAt":"2026-12-16T10:05:00Z"})", 900000}, // the relative one wins
        {R"({"expiresIn":"900"})", 900000},
        {R"({"expiresIn":7200})", 1800000},
        {R"({"expiresIn":-5})", 0},
        {R"({"expiresIn":"-9223372036854775808"})", 0},
        {R"({"expiresIn":-9223372036854775807})", 0},
        {R"({"expiresIn":"9223372036854775807"})", 1800000},
        {R"({"expiresIn":null,"expiresAt":"2026-12-16T10:20:00Z"})", 1200000},
        {R"({"expiresAt":"2026-12-16T10:20:00.500Z"})", 1200500},
        {R"({"expiresAt":"2026-12-16T11:00:00Z"})", 1800000},
        {R"({"expiresAt":"2026-12-16T09:59:00Z"})", 0},
        {R"({"expiresAt":"soon"})", 900000},
        {R"({})", 900000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlexPin::fromJson(json(c.json))->lifetimeMs(now), c.ms) << c.json;
}

TEST(PlexRecords, AccountRecords) {
    const auto pin = PlexPin::fromJson(json(R"({"id":"123","code":"ABCD"})"));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->id, 123);
    EXPECT_EQ(pin->code, "ABCD");
    EXPECT_FALSE(pin->authToken);
    // The other fields may be missing: a token alone still makes a record.
    EXPECT_EQ(PlexPin::fromJson(json(R"({"authToken":"t"})"))->authToken, "t");

    const auto user = PlexUser::fromJson(json(R"({"username":"ann","email":null})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->username, "ann");
    // A field that is absent and one that is null both end up unset.
    EXPECT_FALSE(user->title);
    EXPECT_FALSE(user->email);

    const auto res = PlexResource::fromJson(json(R"({"name":"Den","clientIdentifier":"m1","accessToken":"t",
        "provides":"server,player","connections":[{"local":1},"x",{"uri":"https://a","relay":"true"},null]})"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->provides, "server,player");
    // Of four elements the text and the null are dropped, and the two objects remain.
    ASSERT_EQ(res->connections.size(), 2);
    // A connection without an address is kept with an empty one, so users of the list have to
    // expect that.
    EXPECT_EQ(res->connections[0].uri, "");
    // Flags are read from the number 1 as well as from the text "true".
    EXPECT_TRUE(res->connections[0].local);
    EXPECT_FALSE(res->connections[0].relay);
    EXPECT_EQ(res->connections[1].uri, "https://a");
    EXPECT_TRUE(res->connections[1].relay);
    // A wrong type inside the record costs just that field, while a wrong outer type, as in the
    // last check, costs the whole record.
    EXPECT_TRUE(PlexResource::fromJson(json(R"({"connections":"x"})"))->connections.isEmpty());
    EXPECT_TRUE(PlexResource::fromJson(json(R"({})"))->connections.isEmpty());
    EXPECT_FALSE(PlexResource::fromJson(json("[]")));
}
