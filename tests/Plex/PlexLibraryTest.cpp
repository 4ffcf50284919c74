// Plex library queries against the fake server: paging, windows over sections, selections, search, levels.
#include "Core/HttpError.h"
#include "Core/PlainError.h"
#include "Plex/PlexResponse.h"
#include "Plex/ServerList.h"
#include "PlexFixture.h"
#include "support/OddPages.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <limits>

using testutil::await;

namespace {

using PlexLibrary = PlexFixture;

// The keys stay in list order with repeats kept, so comparing with an expected list checks order
// and count as well as content.
QStringList keysOf(const QList<Track> &tracks) {
    QStringList out;
    for (const Track &t : tracks)
        out << t.ratingKey;
    return out;
}

// The header bytes are kept as sent and in the order the requests were logged. That suits queries
// whose requests follow one another; where pages may travel side by side, pagingSorted is the one
// to compare with.
QList<QPair<QByteArray, QByteArray>> paging(const std::vector<FakeRequest> &log) {
    QList<QPair<QByteArray, QByteArray>> out;
    for (const auto &r : log)
        out << qMakePair(r.header("X-Plex-Container-Start"), r.header("X-Plex-Container-Size"));
    return out;
}

// Pages read ahead travel beside the one asked for: their order on the wire is not fixed.
QList<QPair<int, int>> pagingSorted(const std::vector<FakeRequest> &log) {
    // The numbers are parsed before sorting so that pages line up by position. As text, "1000"
    // would sort before "200".
    QList<QPair<int, int>> out;
    for (const auto &r : log)
        out << qMakePair(r.header("X-Plex-Container-Start").toInt(), r.header("X-Plex-Container-Size").toInt());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(PlexLibrary, ReadsAWholeListingInPagesOfAThousand) {
    // Section 1 holds 25 * 100 = 2500 albums, which is two full pages and a half. Section 2 holds
    // 10 * 100 = 1000, exactly one page.
    serve({FakePlex::music("1", 25, 100, 1), FakePlex::music("2", 10, 100, 1)});
    const QList<Album> big = await(over({"1"})->albums("titleSort"));
    EXPECT_EQ(big.size(), 2500);
    // The last page still asks for 1000 although only 500 albums are left; the size is not trimmed
    // to the remainder.
    EXPECT_EQ(paging(sent("/library/sections/1/all")),
              (QList<QPair<QByteArray, QByteArray>>{{"0", "1000"}, {"1000", "1000"}, {"2000", "1000"}}));
    // The count alone would miss a page read twice in place of another, so the keys must also be
    // distinct.
    const QStringList keys = ratingKeys(big);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 2500);
    const auto first = sent("/library/sections/1/all")[0];
    EXPECT_EQ(first.query.queryItemValue("type"), "9");
    EXPECT_EQ(first.query.queryItemValue("sort"), "titleSort");

    peer.clearRequests();
    // A listing that fills its page exactly is the edge case here: the total of 1000 is already
    // reached, so no second, empty page may be asked for.
    EXPECT_EQ(await(over({"2"})->albums("titleSort")).size(), 1000);
    EXPECT_EQ(sent("/library/sections/2/all").size(), 1u);

    // An answer without totalSize ends the read after its page.
    peer.route("GET", "/library/sections/2/all", [](const FakeRequest &) {
        return FakeResponse::json(
            R"({"MediaContainer":{"size":2,"Metadata":[{"ratingKey":"1","type":"artist","title":"A"},
            {"ratingKey":"2","type":"artist","title":"B","titleSort":"Bee"}]}})");
    });
    peer.clearRequests();
    const QList<Artist> artists = await(over({"2"})->artists("titleSort"));
    ASSERT_EQ(artists.size(), 2);
    // The first artist has no titleSort, so its sort title falls back to the title "A". The second
    // keeps the "Bee" it was sent with.
    EXPECT_EQ(artists[0], (Artist{"1", "A", "A", std::nullopt}));
    EXPECT_EQ(artists[1].sortTitle, "Bee");
    EXPECT_EQ(sent("/library/sections/2/all").size(), 1u);
}

TEST_F(PlexLibrary, AListingEndsOnItsTotalOnAPageThatBringsNothingNewOrAtTheBound) {
    serve({FakePlex::music("1", 1, 1, 1)});
    // The numbers follow from the bound of 4500 set below. Pages of 1000 pass it on the fifth
    // (5000), pages of 100 on the 46th (4600), and a total of 2500 in pages of 500 ends after
    // five. A negative count of listed items marks a case that must fail. The array is static, so
    // the route's handler can use it without a capture and it outlives a late answer.
    static const OddPages cases[] = {
        {"full pages under a total no library has", 1000, OddPages::endless, false, -1, 5},
        {"pages capped below the size asked", 500, "2500", false, 2500, 5},
        {"short pages under an endless total", 100, OddPages::endless, false, -1, 46},
        {"a server that ignores the start", 1000, OddPages::endless, true, 1000, 3}, // the third read ahead
        {"an empty page", 0, OddPages::endless, false, 0, 1},
    };
    // One route for every case: a page read ahead by one case may still be answered while the next runs.
    auto current = std::make_shared<std::atomic<size_t>>(0);
    // The handler holds its own share of the index, and the index is atomic, so an answer given
    // while the loop moves on reads a whole, valid value.
    peer.route("GET", "/library/sections/1/all",
               [current](const FakeRequest &r) { return cases[current->load()].plex(r, "album"); });
    for (const OddPages &c : cases) {
        *current = size_t(&c - cases);
        peer.clearRequests();
        const auto client = over({"1"});
        // The lowered bound must be in place before the listing starts. It keeps the endless cases
        // to a handful of pages.
        client->setMaxListedItems(4500);
        if (c.listed < 0) {
            EXPECT_EQ(testutil::errorOf([&] { await(client->albums("titleSort")); }),
                      "The server listed more than 4500 items, more than any library holds; the list was stopped.")
                << c.name;
        } else {
            // Reaching the total and meeting a page without new items are both normal ends: what
            // was collected is returned and nothing is thrown. With the start ignored, the second
            // page repeats the first, so 1000 albums remain.
            const QStringList keys = ratingKeys(await(client->albums("titleSort")));
            EXPECT_EQ(keys.size(), c.listed) << c.name;
            EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), c.listed) << c.name << ": each album once";
        }
        // How many pages were read ahead before the end showed depends on the machine's pace, and a page the
        // case before read ahead may still arrive: past those, no page beyond the end or the bound.
        EXPECT_LE(sent("/library/sections/1/all").size(), c.requests + 1)
            << c.name << ": no page past the end or bound";
    }
    // The loop ran under a bound of its own, so the figure declared in MediaSource is checked
    // separately.
    EXPECT_EQ(MediaSource::maxListedItems, 1100000);
}

// Totals are summed without wrapping: sections that each claim nearly the largest count give the largest.
TEST_F(PlexLibrary, HostileTotalsOfSeveralSectionsSumWithoutWrapping) {
    serve({FakePlex::music("1", 1, 1, 1), FakePlex::music("2", 1, 1, 1)});
    // Only the page size and the total matter here. The last two fields are expectations for the
    // listing test, and nothing in this test reads them.
    const OddPages one{"one a page", 1, OddPages::endless, false, 0, 0};
    for (const char *section : {"/library/sections/1/all", "/library/sections/2/all"})
        peer.route("GET", section, [one](const FakeRequest &r) { return one.plex(r, "track"); });
    // Adding two such totals as plain signed numbers would overflow, which C++ leaves undefined.
    // The sum has to stop at the largest qint64 instead.
    EXPECT_EQ(await(over({"1", "2"})->tracksPage(0, 10, "titleSort")).total, std::numeric_limits<qint64>::max());

    // Two servers of one section each, through the facade.
    MediaServer a = record({"1"}), b = record({"2"});
    // record() gives the id "s1" to whatever it builds, so the second server needs an id of its
    // own to count as another one.
    b.id = QStringLiteral("s2");
    // The servers are stored before the facade is made, so it finds both however early it reads
    // the settings.
    ServerList::setServers(settings, {a, b});
    PlexClient facade(&http, &settings);
    EXPECT_EQ(await(facade.tracksPage(0, 10, "titleSort")).total, std::numeric_limits<qint64>::max());
}

TEST_F(PlexLibrary, SongPagesListedInOrderReadThePagesAheadOnce) {
    serve({FakePlex::music("1", 1, 3, 15)}); // 45 songs
    const auto client = over({"1"});
    QStringList listed;
    // The windows start at 0, 10, 20, 30 and 40. The last one asks for ten songs and gets the five
    // that are left.
    for (qint64 start = 0; start < 45; start += 10) {
        const TracksPage page = await(client->tracksPage(start, 10, ""));
        EXPECT_EQ(page.total, 45);
        listed += keysOf(page.tracks);
        if (start == 10) { // the pages after this one were asked for before the listing asks for them
            // Pages read ahead are sent beside the answer already returned, so they may reach the
            // fake a little later. The check polls for them before the loop goes on, because
            // afterwards the loop's own requests would look the same.
            EXPECT_TRUE(testutil::spinUntil([&] {
                const auto asked = pagingSorted(sent("/library/sections/1/all"));
                return asked.contains(qMakePair(20, 10)) && asked.contains(qMakePair(30, 10)) &&
                       asked.contains(qMakePair(40, 10));
            }));
        }
    }
    // Whatever order the pages arrived in, the songs must come out in library order without gaps
    // or repeats.
    EXPECT_EQ(listed, plex->trackKeys("1"));
    // Every page asked exactly once, none past the end.
    EXPECT_EQ(pagingSorted(sent("/library/sections/1/all")),
              (QList<QPair<int, int>>{{0, 10}, {10, 10}, {20, 10}, {30, 10}, {40, 10}}));

    // A page out of order reads nothing ahead; another sort is another walk.
    peer.clearRequests();
    EXPECT_EQ(keysOf(await(client->tracksPage(5, 10, "")).tracks), plex->trackKeys("1").mid(5, 10));
    // Position 15 is just where the page before ended (5 + 10), so only the changed sort keeps
    // this from counting as the next page of the same walk.
    EXPECT_EQ(keysOf(await(client->tracksPage(15, 10, "titleSort")).tracks).size(), 10);
    EXPECT_EQ(paging(sent("/library/sections/1/all")),
              (QList<QPair<QByteArray, QByteArray>>{{"5", "10"}, {"15", "10"}}));
}

TEST_F(PlexLibrary, ASongPageReadAheadThatFailedIsAskedAgain) {
    serve({FakePlex::music("1", 1, 1, 1)});
    // One failure is on offer, and just a request starting at 20 can use it up. The counter is
    // atomic because the handler may run beside the test thread.
    std::atomic<int> failures{1};
    peer.route("GET", "/library/sections/1/all", [&failures](const FakeRequest &r) {
        const int start = r.header("X-Plex-Container-Start").toInt();
        // fetch_sub gives the value before the subtraction: the first request for this page sees 1
        // and fails, the second sees 0 and is answered. The start is tested first, so other pages
        // leave the counter alone.
        if (start == 20 && failures.fetch_sub(1) > 0)
            return FakeResponse::code(500);
        // Keys are built from the position, k0 to k29, so a page put in the wrong place shows up
        // in the final comparison.
        QByteArray items;
        for (int i = start; i < std::min(start + 10, 30); ++i)
            items += (items.isEmpty() ? "" : ",") + QByteArray(R"({"ratingKey":"k)") + QByteArray::number(i) +
                     R"(","type":"track","title":"T"})";
        return FakeResponse::json(R"({"MediaContainer":{"size":10,"totalSize":30,"Metadata":[)" + items + "]}}");
    });
    const auto client = over({"1"});
    QStringList listed;
    for (qint64 start = 0; start < 30; start += 10)
        listed += keysOf(await(client->tracksPage(start, 10, "")).tracks);
    QStringList expected;
    for (int i = 0; i < 30; ++i)
        expected << QStringLiteral("k%1").arg(i);
    // The failure of a page read ahead must not reach the caller: the listing comes out complete,
    // with no exception on the way.
    EXPECT_EQ(listed, expected);
    // Start 20 appears twice, once for the attempt that failed and once for the repeat. The good
    // pages are not asked for again.
    EXPECT_EQ(pagingSorted(sent("/library/sections/1/all")),
              (QList<QPair<int, int>>{{0, 10}, {10, 10}, {20, 10}, {20, 10}}));
}

TEST_F(PlexLibrary, PooledListingsFollowTheStoredSectionOrder) {
    serve({FakePlex::music("1", 2, 1, 1), FakePlex::music("2", 3, 1, 1)});
    // The sections are given in the reverse of the order the fake serves them, so following the
    // server's order would fail here.
    const QList<Artist> artists = await(over({"2", "1"})->artists(""));
    EXPECT_EQ(ratingKeys(artists), plex->artistKeys("2") + plex->artistKeys("1"));
    // With no section switched on, a listing, a page and a random pick all come back empty without
    // an error.
    EXPECT_TRUE(await(over({})->artists("titleSort")).isEmpty());
    EXPECT_TRUE(await(over({})->tracksPage(0, 10, "")).tracks.isEmpty());
    EXPECT_TRUE(await(over({})->randomTracks(10)).isEmpty());
    EXPECT_EQ(sent("/library").size(), 2u); // only the first call asked anything
}

TEST_F(PlexLibrary, AWindowOverSectionsCountsEachAndReadsOnlyWhatFits) {
    serve({FakePlex::music("A", 1, 3, 10), FakePlex::music("B", 1, 5, 10)});
    // A has 3 * 10 = 30 songs and B has 5 * 10 = 50. Positions 20 to 39 of the 80 are therefore
    // the last ten of A and the first ten of B.
    const TracksPage page = await(over({"A", "B"})->tracksPage(20, 20, ""));
    EXPECT_EQ(page.total, 80);
    EXPECT_EQ(keysOf(page.tracks), plex->trackKeys("A").mid(20) + plex->trackKeys("B").mid(0, 10));
    const auto log = sent("/library/sections/");
    ASSERT_EQ(log.size(), 4u);
    // A page of size 0 asks for the count alone. A is then asked for all 20 from its position 20
    // and yields ten, which leaves ten to ask of B from its start. The order matters: what B is
    // asked for depends on A's count.
    EXPECT_EQ(paging(log), (QList<QPair<QByteArray, QByteArray>>{{"0", "0"}, {"20", "20"}, {"0", "0"}, {"0", "10"}}));
    EXPECT_EQ(log[0].path, "/library/sections/A/all");
    EXPECT_EQ(log[3].path, "/library/sections/B/all");

    struct Case {
        qint64 start;
        int size;
        int items;
        size_t requests;
    };
    // The two counts are part of each request number. Start 100 lies past the 80 songs and size 0
    // wants none, so both stop at the counts. Start 70 skips A and reads B from 40, one more
    // request. Start 25 takes five songs from each section, two more.
    for (const Case c : {Case{100, 20, 0, 2}, Case{70, 20, 10, 3}, Case{0, 0, 0, 2}, Case{25, 10, 10, 4}}) {
        peer.clearRequests();
        const TracksPage p = await(over({"A", "B"})->tracksPage(c.start, c.size, ""));
        EXPECT_EQ(p.total, 80) << c.start;
        EXPECT_EQ(p.tracks.size(), c.items) << c.start;
        EXPECT_EQ(sent("/library/sections/").size(), c.requests) << c.start;
    }

    // One section: the window is asked directly, without a count.
    peer.clearRequests();
    // The total comes with the window itself. B holds 50 songs, so a window of ten from 45 brings
    // five.
    const TracksPage one = await(over({"B"})->tracksPage(45, 10, "titleSort"));
    EXPECT_EQ(one.total, 50);
    EXPECT_EQ(one.tracks.size(), 5);
    EXPECT_EQ(paging(sent("/library/sections/")), (QList<QPair<QByteArray, QByteArray>>{{"45", "10"}}));
}

TEST_F(PlexLibrary, SelectionsAskEachSection) {
    serve({FakePlex::music("1", 3, 4, 2), FakePlex::music("2", 2, 4, 2), FakePlex::music("3", 2, 2, 5)});
    auto c = over({"1", "2", "3"});

    const QList<Track> random = await(c->randomTracks(10));
    // Three sections giving four songs each make twelve, so the pooled result has to be cut to the
    // ten asked for.
    EXPECT_EQ(random.size(), 10);
    auto log = sent("/library/sections/");
    ASSERT_EQ(log.size(), 3u);
    for (const auto &r : log) {
        EXPECT_EQ(r.header("X-Plex-Container-Size"), "4"); // 10 / 3 + 1
        EXPECT_EQ(r.query.queryItemValue("sort"), "random");
        EXPECT_EQ(r.query.queryItemValue("type"), "10");
    }
    const QStringList all = plex->trackKeys("1") + plex->trackKeys("2") + plex->trackKeys("3");
    for (const Track &t : random)
        EXPECT_TRUE(all.contains(t.ratingKey));

    peer.clearRequests();
    // Albums are asked for differently from songs: each request carries the full 3, where the
    // share used for songs would be 3 / 3 + 1 = 2. The pooled answers are still cut to three.
    EXPECT_EQ(await(c->randomAlbums(3)).size(), 3);
    for (const auto &r : sent("/library/sections/"))
        EXPECT_EQ(r.header("X-Plex-Container-Size"), "3");

    // Up to `count` from each section, newest first within each.
    peer.clearRequests();
    const QList<Album> recent = await(c->recentlyAdded(2));
    // The count applies to a section and not to the whole: 3 sections * 2 albums = 6, with no cut
    // afterwards.
    ASSERT_EQ(recent.size(), 6);
    // The first two albums both come from section 1, so their dates can be compared. Across
    // sections no order is promised.
    const QJsonObject a0 = plex->item(recent[0].ratingKey), a1 = plex->item(recent[1].ratingKey);
    EXPECT_GE(a0.value("addedAt").toInteger(), a1.value("addedAt").toInteger());
    EXPECT_EQ(sent("/library/sections/")[0].query.queryItemValue("sort"), "addedAt:desc");

    peer.clearRequests();
    const QList<Album> played = await(c->recentlyPlayed(50));
    for (const Album &a : played)
        EXPECT_GT(plex->item(a.ratingKey).value("viewCount").toInt(), 0);
    const auto playedAsk = sent("/library/sections/1/all");
    ASSERT_EQ(playedAsk.size(), 1u);
    // The comparison is part of the parameter's name: a view count greater than 0, which leaves
    // out albums that were not played.
    EXPECT_EQ(playedAsk[0].query.queryItemValue("viewCount>>", QUrl::FullyDecoded), "0");
    EXPECT_EQ(playedAsk[0].query.queryItemValue("sort"), "lastViewedAt:desc");

    const QList<Track> newest = await(c->recentlyAddedTracks(1));
    EXPECT_EQ(newest.size(), 3);
}

TEST_F(PlexLibrary, AlbumsArtistsAndTheirSongs) {
    serve({FakePlex::music("1", 2, 3, 4), FakePlex::music("2", 1, 2, 2)});
    auto c = over({"1", "2"});
    // An album from the middle of the list is used, so code that simply took the first one would
    // be caught.
    const QString albumKey = plex->albumKeys("1")[4];
    const QJsonObject json = plex->item(albumKey);

    const std::optional<Album> album = await(c->album(albumKey));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->ratingKey, albumKey);
    EXPECT_EQ(album->title, json.value("title").toString());
    EXPECT_EQ(album->artist, json.value("parentTitle").toString());
    EXPECT_EQ(album->trackCount, 4);
    EXPECT_EQ(album->released, json.value("originallyAvailableAt").toString());

    const QList<Track> songs = await(c->albumTracks(albumKey));
    EXPECT_EQ(keysOf(songs), plex->albumTrackKeys(albumKey));
    ASSERT_FALSE(songs.isEmpty());
    EXPECT_EQ(songs[0].albumKey, albumKey);
    // The leading slash matters later: partUrl gives no address for a part key without one.
    EXPECT_TRUE(songs[0].partKey && songs[0].partKey->startsWith("/library/parts/"));
    EXPECT_EQ(songs[0].codec, "flac");

    const QString artistKey = plex->artistKeys("1")[1];
    const QList<Album> albums = await(c->artistAlbums(artistKey));
    EXPECT_EQ(albums.size(), 3);
    for (const Album &a : albums)
        EXPECT_EQ(a.artistKey, artistKey);
    // The log has not been cleared since the start of the test, so the two requests also show that
    // album and albumTracks asked no section.
    const auto asked = sent("/library/sections/");
    ASSERT_EQ(asked.size(), 2u); // every section, one page each
    // The second section gets the same artist filter, although the artist lives in the first: the
    // key alone does not tell which section holds it.
    EXPECT_EQ(asked[1].query.queryItemValue("artist.id"), artistKey);

    const QList<Track> all = await(c->artistTracks(artistKey));
    // The artist has 3 albums * 4 songs = 12, fetched with one request for the artist instead of
    // one for each album.
    EXPECT_EQ(all.size(), 12);
    EXPECT_EQ(sent("/library/metadata/" + artistKey + "/allLeaves").size(), 1u);

    // No item: nothing, not an error. A refused request fails.
    peer.route("GET", "/library/metadata/424242", [](const FakeRequest &) { return FakeResponse::json("{}"); });
    EXPECT_FALSE(await(c->album("424242")));
    EXPECT_THROW(await(c->album("999999")), HttpError);
}

TEST_F(PlexLibrary, SearchSendsItsLimitAndTheOnlySection) {
    serve({FakePlex::music("1", 4, 3, 5), FakePlex::music("2", 2, 2, 2)});
    const QJsonObject song = plex->item(plex->trackKeys("1")[3]);
    // The word comes from a title the fake really holds, so the search is bound to have at least
    // one match.
    const QString word = song.value("title").toString().section(' ', 0, 0);
    plex->addPlaylist("My " + word + " list", {});
    plex->addPlaylist(word + " clips", {}, false, "video");

    const SearchResults two = await(over({"1", "2"})->search(word));
    auto log = sent("/hubs/search");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].query.queryItemValue("limit"), "12");
    // One search covers the whole server, and the request names a section only when a single one
    // is switched on. With two, no filter is sent.
    EXPECT_FALSE(log[0].query.hasQueryItem("sectionId"));
    EXPECT_GE(two.tracks.size(), 1);
    EXPECT_LE(two.tracks.size(), 12);
    for (const Track &t : two.tracks)
        EXPECT_TRUE(t.title.contains(word, Qt::CaseInsensitive));
    ASSERT_EQ(two.playlists.size(), 1); // the video playlist is left out
    EXPECT_EQ(two.playlists[0].title, "My " + word + " list");

    peer.clearRequests();
    await(over({"2"})->search(word));
    EXPECT_EQ(sent("/hubs/search")[0].query.queryItemValue("sectionId"), "2");

    // Songs alone: each section's search, concatenated.
    peer.clearRequests();
    // Unlike the general search, this one goes to the sections' own paths. The known song must be
    // among the results, but other titles may share the word, so the list is not compared whole.
    const QList<Track> tracks = await(over({"1", "2"})->searchTracks(word));
    EXPECT_EQ(sent("/library/sections/").size(), 2u);
    EXPECT_TRUE(keysOf(tracks).contains(song.value("ratingKey").toString()));
}

TEST_F(PlexLibrary, LoudnessFromTheSongsAudioStream) {
    serve({FakePlex::music("1", 1, 1, 3)});
    auto c = over({"1"});
    const QString key = plex->trackKeys("1")[1];
    // This takes two steps: the song is looked up to find its audio stream, then the levels of
    // that stream are asked for. The second argument is the number of levels wanted.
    const std::optional<QList<float>> levels = await(c->loudness(key, 256));
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->size(), 256);
    const qint64 stream = plex->item(key)["Media"][0]["Part"][0]["Stream"][0]["id"].toInteger();
    const auto asked = sent("/library/streams/");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].path, "/library/streams/" + QString::number(stream) + "/levels");
    EXPECT_EQ(asked[0].query.queryItemValue("subsample"), "256");

    // The song has streams of types 1 and 3 but none that counts as audio, so there is no stream
    // id to ask levels for. Song 78, below, has no item at all.
    const QByteArray noAudio = R"({"MediaContainer":{"Metadata":[{"ratingKey":"77","Media":[{"Part":[{"id":1,
        "Stream":[{"id":5,"streamType":1},{"id":6,"streamType":3}]}]}]}]}})";
    peer.route("GET", "/library/metadata/77", [noAudio](const FakeRequest &) { return FakeResponse::json(noAudio); });
    peer.route("GET", "/library/metadata/78",
               [](const FakeRequest &) { return FakeResponse::json(R"({"MediaContainer":{}})"); });
    peer.clearRequests();
    EXPECT_FALSE(await(c->loudness("77", 10)));
    EXPECT_FALSE(await(c->loudness("78", 10)));
    EXPECT_TRUE(sent("/library/streams/").empty());

    // Refused or empty levels: nothing. A failed song lookup fails.
    peer.route("GET", "/library/streams/*", [](const FakeRequest &) { return FakeResponse::code(500); });
    EXPECT_FALSE(await(c->loudness(key, 10)));
    peer.route("GET", "/library/streams/*",
               [](const FakeRequest &) { return FakeResponse::json(R"({"MediaContainer":{"size":0,"Level":[]}})"); });
    EXPECT_FALSE(await(c->loudness(key, 10)));
    EXPECT_THROW(await(c->loudness("999999", 10)), HttpError);
}

TEST_F(PlexLibrary, AFailingSectionFailsTheWholeQuery) {
    serve({FakePlex::music("1", 1, 1, 2), FakePlex::music("2", 1, 1, 2)});
    // Section 1 still answers normally. Its results must not be returned alone, since a caller
    // could not tell such a part from the full list.
    peer.route("GET", "/library/sections/2/all", [](const FakeRequest &) { return FakeResponse::code(500); });
    auto c = over({"1", "2"});
    EXPECT_THROW(await(c->albums("titleSort")), HttpError);
    EXPECT_THROW(await(c->tracksPage(0, 10, "")), HttpError);
    EXPECT_THROW(await(c->recentlyAdded(5)), HttpError);
}

TEST_F(PlexLibrary, ASongPageReadsOddAnswersAsAnyListingDoes) {
    serve({FakePlex::music("1", 1, 1, 1)});
    struct Case {
        QByteArray body;
        QStringList keys;
        qint64 total;
    };
    // Bad shapes are read leniently. A size sent as the text "2" counts as 2, the bare 7 among the
    // items is skipped, and the numeric key 5 becomes "5". In the fifth case totalSize wins over
    // size and "40.5" is cut to 40, while a Metadata that is not a list gives no songs. An item
    // without a key is kept with an empty one.
    const Case cases[] = {
        {" \n", {}, 0},
        {R"({"other":1})", {}, 0},
        {R"({"MediaContainer":[1]})", {}, 0},
        {R"({"MediaContainer":{"size":"2","Metadata":[{"ratingKey":"a"},7,{"ratingKey":5}]}})", {"a", "5"}, 2},
        {R"({"MediaContainer":{"size":1,"totalSize":"40.5","Metadata":{"ratingKey":"a"}}})", {}, 40},
        {R"({"MediaContainer":{"size":true,"Metadata":[{"title":"no key"}]}})", {""}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.constData());
        peer.route("GET", "/library/sections/1/all", [&c](const FakeRequest &) { return FakeResponse::json(c.body); });
        // A fresh client each time: nothing read ahead from the case before.
        const TracksPage page = await(over({"1"})->tracksPage(0, 10, ""));
        EXPECT_EQ(keysOf(page.tracks), c.keys);
        EXPECT_EQ(page.total, c.total);
        // The same answer read as a container gives the same songs.
        const auto container = PlexResponse::decode(c.body);
        // A body that decodes to nothing counts as zero songs here, so it can be compared with an
        // empty page.
        EXPECT_EQ(container ? container->container.metadata.size() : 0, c.keys.size());
    }
    // These differ from the lenient cases above: text that is not JSON, a top level that is not an
    // object, and JSON cut off midway are errors, not empty pages.
    for (const QByteArray body : {QByteArray("<html>"), QByteArray("[1,2]"), QByteArray(R"({"MediaContainer":)")}) {
        SCOPED_TRACE(body.constData());
        peer.route("GET", "/library/sections/1/all", [body](const FakeRequest &) { return FakeResponse::json(body); });
        EXPECT_THROW(await(over({"1"})->tracksPage(0, 10, "")), PlainError);
    }
}
