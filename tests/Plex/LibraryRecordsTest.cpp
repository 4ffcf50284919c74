/*
 * Checks the plain library records: their JSON form, their equality and hashes, and keys that
 * carry a server id. For tracks, fromJson has to undo toJson, with absent optionals staying
 * absent. tagged() puts the server id and a ~ before a key, and routeKey takes such a key apart
 * again to find the server's position in a list of ids. fullTrack() supplies the filled-in sample
 * from which the round trip, equality and tagging tests start.
 */
#include "Plex/MusicSection.h"
#include "Plex/SearchResults.h"
#include "Plex/TaggedKey.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to be in
// the same namespace as Track and not in the unnamed one below.
void PrintTo(const Track &t, std::ostream *os) {
    *os << QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact).constData();
}

namespace {

// Sets all 18 fields, none to its default. The round trip test counts 18 JSON keys, so a new field
// has to be added both here and there.
Track fullTrack() {
    Track t;
    t.ratingKey = "5120";
    t.title = "Song";
    t.artist = "Band";
    t.album = "Record";
    t.albumKey = "510";
    t.artistKey = "50";
    t.index = 3;
    t.disc = 1;
    t.durationMs = 215000;
    t.thumb = "/library/metadata/510/thumb/9";
    t.partKey = "/library/parts/77/file.flac";
    t.partId = 77;
    t.partFile = "/music/Band/Record/03.flac";
    t.partSize = 31457280;
    t.codec = "flac";
    t.year = 2001;
    t.playlistItemId = 7;
    t.stemKey = "stem-1";
    return t;
}

// On failure this records the JSON and returns an empty Track, so the calling test carries on with
// its other checks.
Track readTrack(const QByteArray &json) {
    const auto t = Track::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_TRUE(t) << json.constData();
    return t.value_or(Track());
}

} // namespace

TEST(LibraryRecords, TrackWithoutOptionalsWritesExactlyTheRequiredKeys) {
    Track t;
    t.ratingKey = "1";
    t.title = "T";
    const QJsonObject o = t.toJson();
    // The five required keys are written even when empty or 0, as artist, album and durationMs are
    // here. QJsonObject returns its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(o.keys(), QStringList({"album", "artist", "durationMs", "ratingKey", "title"}));
    EXPECT_EQ(Track::fromJson(o), t);
    // Through text, as the stored files hold it.
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    EXPECT_EQ(Track::fromJson(QJsonDocument::fromJson(text).object()), t);
}

TEST(LibraryRecords, FullTrackRoundTripsThroughText) {
    Track t = fullTrack();
    // This is 2^53 + 1; a detour through double would bring back 9007199254740992 and fail the
    // comparison.
    t.partSize = 9007199254740993; // beyond a double's exact integers
    const QByteArray text = QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(QJsonDocument::fromJson(text).object().size(), 18);
    EXPECT_EQ(Track::fromJson(QJsonDocument::fromJson(text).object()), t);
}

TEST(LibraryRecords, TrackReadsLeniently) {
    // A numeric key becomes text, unknown keys are ignored, and missing required fields get their
    // empty or zero defaults.
    const Track t = readTrack(R"({"ratingKey":42,"title":"x","extra":[1,2]})");
    EXPECT_EQ(t.ratingKey, "42");
    EXPECT_EQ(t.title, "x");
    EXPECT_EQ(t.artist, "");
    EXPECT_EQ(t.album, "");
    EXPECT_EQ(t.durationMs, 0);
    Track bare;
    bare.ratingKey = "42";
    bare.title = "x";
    EXPECT_EQ(t, bare); // every optional absent

    struct Case {
        const char *duration;
        qint64 want;
    };
    // Fractions are cut off, so 500.9 gives 500. Text that isn't a number, other JSON types and
    // values too large for qint64, such as 1e300, all give 0.
    for (const Case c : {Case{"\"500\"", 500}, Case{"500", 500}, Case{"500.9", 500}, Case{"\"abc\"", 0},
                         Case{"true", 0}, Case{"null", 0}, Case{"1e300", 0}}) {
        SCOPED_TRACE(c.duration);
        // The duration is spliced in as raw JSON, so its own quotes decide whether it is text or a
        // number. The inner QByteArray is needed because two char pointers can't be added.
        EXPECT_EQ(readTrack(QByteArray(QByteArray(R"({"durationMs":)") + c.duration + "}")).durationMs, c.want);
    }

    const Track u = readTrack(R"({"ratingKey":"9","index":"3","year":1999.0,"playlistItemId":null,"codec":5})");
    EXPECT_EQ(u.index, 3);
    EXPECT_EQ(u.year, 1999);
    // A null entry number counts as absent, which is why id() below has no # part.
    EXPECT_FALSE(u.playlistItemId);
    EXPECT_EQ(u.id(), "9");
    EXPECT_EQ(u.codec, "5");
}

// An object with hardly any fields still reads as a track, but an array, a string or a null value
// must not pass as an empty one.
TEST(LibraryRecords, StoredTrackThatIsNoObjectFails) {
    EXPECT_FALSE(Track::fromJson(QJsonDocument::fromJson("[1]").array()));
    EXPECT_FALSE(Track::fromJson(QJsonValue(QStringLiteral("track"))));
    EXPECT_FALSE(Track::fromJson(QJsonValue()));
}

// The entry number after # tells apart two entries of the same song in a playlist. The server tag
// goes in front of the whole.
TEST(LibraryRecords, TrackIdentityNamesThePlaylistEntry) {
    Track t;
    t.ratingKey = "5120";
    EXPECT_EQ(t.id(), "5120");
    t.playlistItemId = 7;
    EXPECT_EQ(t.id(), "5120#7");
    EXPECT_EQ(t.tagged("s1a2b3").id(), "s1a2b3~5120#7");
}

TEST(LibraryRecords, EqualityAndHashCoverEveryField) {
    const Track t = fullTrack();
    Track other = t;
    // The thumb is not part of id(), so this gives two tracks with equal ids that must still
    // differ in equality and hash.
    other.thumb = "/library/metadata/510/thumb/10";
    EXPECT_EQ(other.id(), t.id());
    EXPECT_NE(other, t);
    EXPECT_NE(qHash(other), qHash(t));
    EXPECT_EQ(qHash(Track(t)), qHash(t));

    // Absent differs from present-and-empty / zero.
    Track a, b;
    b.albumKey = "";
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    b = a;
    b.disc = 0;
    EXPECT_NE(a, b);

    // A copy is independent of the original.
    Track copy = t;
    copy.title = "changed";
    EXPECT_EQ(t.title, "Song");

    // QSet relies on both the hash and equality: the repeated t collapses, while the copy with the
    // other thumb stays, leaving 2.
    QSet<Track> set{t, other, t};
    EXPECT_EQ(set.size(), 2);

    // These records are filled by position, so reordering their members would break the
    // initialisers or silently swap values of the same type.
    Album al{"7", "A", "B", std::nullopt, 1999};
    Album al2 = al;
    al2.genre = "Rock";
    EXPECT_NE(al, al2);
    EXPECT_NE(qHash(al), qHash(al2));
    EXPECT_EQ(al.id(), "7");
    Artist ar{"50", "Band", "Band, The"};
    Artist ar2 = ar;
    ar2.sortTitle = "Band";
    EXPECT_NE(ar, ar2);
    EXPECT_NE(qHash(ar), qHash(ar2));
    Playlist p{"9", "Mix", std::nullopt, 3, 600000, false};
    Playlist p2 = p;
    p2.smart = true;
    EXPECT_NE(p, p2);
    EXPECT_NE(qHash(p), qHash(p2));
    MusicSection s{"1", "Music", {"/a", "/b"}};
    // The order of the paths counts: the same two folders swapped make a different section.
    MusicSection s2{"1", "Music", {"/b", "/a"}};
    EXPECT_EQ(s.id(), "1");
    EXPECT_NE(s, s2);
    EXPECT_NE(qHash(s), qHash(s2));
}

TEST(TaggedKeys, TaggingRule) {
    struct Case {
        std::optional<QString> key;
        QString server;
        std::optional<QString> want;
    };
    // Tagging doesn't check for an existing tag, so doing it twice stacks them. An empty server id
    // leaves the key alone, an absent key stays absent, and an empty key still gets its prefix.
    const Case cases[] = {
        {"5120", "s1a2b3", "s1a2b3~5120"},
        {"5120", "", "5120"},
        {std::nullopt, "s1a2b3", std::nullopt},
        {"s1a2b3~5120", "s1a2b3", "s1a2b3~s1a2b3~5120"},
        {"", "s1", "s1~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.value_or("<absent>").toStdString() + " / " + c.server.toStdString());
        EXPECT_EQ(tagged(c.key, c.server), c.want);
    }
}

TEST(TaggedKeys, Routing) {
    // The empty id stands for the server whose keys carry no tag, here at position 0.
    const QStringList ids{"", "s1a2b3"};
    struct Case {
        QString key;
        qsizetype server;
        QString local;
    };
    // Only the first ~ separates, so "s1a2b3~a~b" leaves "a~b". A key whose tag matches no server
    // goes whole to the untagged server, and "~5120" also keeps its ~ there.
    const Case cases[] = {
        {"s1a2b3~5120", 1, "5120"}, {"5120", 0, "5120"},      {"s9z9z9~5120", 0, "s9z9z9~5120"},
        {"~5120", 0, "~5120"},      {"s1a2b3~a~b", 1, "a~b"}, {"s1a2b3~", 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const auto r = routeKey(c.key, ids);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->server, c.server);
        EXPECT_EQ(r->local, c.local);
    }
    // Only tagged servers: an untagged key routes nowhere; a tagged one still finds its server.
    EXPECT_FALSE(routeKey("5120", {"s1", "s2"}));
    // Without an untagged server there is nowhere for an unknown tag to go, so the result is
    // empty.
    EXPECT_FALSE(routeKey("s3~5120", {"s1", "s2"}));
    EXPECT_EQ(routeKey("s2~5120", {"s1", "s2"})->server, 1);
    EXPECT_FALSE(routeKey("5120", {}));
    // The first of two servers with the same id wins.
    EXPECT_EQ(routeKey("s1~5", {"s1", "s1"})->server, 0);
}

TEST(TaggedKeys, RecordsTagTheirKeyFieldsOnly) {
    Album a{"7", "Record", "Band", std::nullopt, 1999, "/library/metadata/7/thumb/1", 12, "Rock", "1999-05-15"};
    const Album ta = a.tagged("s1");
    EXPECT_EQ(ta.ratingKey, "s1~7");
    EXPECT_FALSE(ta.artistKey);
    // The thumb is tagged like a key, so it can be routed to the server that holds the image.
    EXPECT_EQ(ta.thumb, "s1~/library/metadata/7/thumb/1");
    EXPECT_EQ(ta.title, a.title);
    EXPECT_EQ(ta.artist, a.artist);
    EXPECT_EQ(ta.year, a.year);
    EXPECT_EQ(ta.genre, a.genre);
    EXPECT_EQ(ta.released, a.released);
    EXPECT_EQ(ta.trackCount, a.trackCount);
    EXPECT_EQ(a.tagged(""), a);

    const Track t = fullTrack();
    const Track tt = t.tagged("s1");
    // Starting from a copy and changing just the five tagged fields lets one comparison prove that
    // the others are untouched.
    Track want = t;
    want.ratingKey = "s1~5120";
    want.albumKey = "s1~510";
    want.artistKey = "s1~50";
    want.thumb = "s1~/library/metadata/510/thumb/9";
    want.partKey = "s1~/library/parts/77/file.flac";
    EXPECT_EQ(tt, want); // partId, partFile, partSize, playlistItemId, stemKey untouched
    EXPECT_EQ(t.tagged(""), t);

    const Artist ar{"50", "Band", "Band", std::nullopt};
    EXPECT_EQ(ar.tagged("s1"), (Artist{"s1~50", "Band", "Band", std::nullopt}));
    const Playlist p{"9", "Mix", "/playlists/9/composite/1", 3, 600000, true};
    EXPECT_EQ(p.tagged("s1"), (Playlist{"s1~9", "Mix", "s1~/playlists/9/composite/1", 3, 600000, true}));

    // The second album is already tagged with "x", so it ends up as "s1~x~7". Routing splits at
    // the first ~, which takes the outer tag off first.
    SearchResults r{{ar}, {a, a.tagged("x")}, {t}, {p}};
    const SearchResults tr = r.tagged("s1");
    ASSERT_EQ(tr.albums.size(), 2);
    EXPECT_EQ(tr.albums[0], ta);
    EXPECT_EQ(tr.albums[1].ratingKey, "s1~x~7");
    EXPECT_EQ(tr.artists, QList<Artist>{ar.tagged("s1")});
    EXPECT_EQ(tr.tracks, QList<Track>{tt});
    EXPECT_EQ(tr.playlists, QList<Playlist>{p.tagged("s1")});
}
