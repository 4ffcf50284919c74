// The facade over real server clients talking to fake servers on loopback: merged lists, failures,
// routing, random shares, paging across servers, playlists and the blocking stream address.
#include "Core/AppError.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "PlexFixture.h"
#include "support/FakeJellyfin.h"
#include "support/FakePlex.h"
#include "support/TestUtil.h"

#include <QCollator>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using testutil::await;

namespace {

// One fake Plex server on its own peer.
struct PlexPeer {
    // Declared before the fake, which is built on a reference to it and so has to be destroyed
    // first.
    FakePeer peer;
    std::unique_ptr<FakePlex> fake;
    // The seed goes into the token and the machine id, so servers with different seeds differ in
    // both. The section id is "1" for all of them, which leaves the key prefix to tell their
    // content apart.
    PlexPeer(int artists, int albumsPerArtist, int tracksPerAlbum, quint32 seed) {
        FakePlex::Options o;
        o.seed = seed;
        o.token = QStringLiteral("token-%1").arg(seed);
        o.machineId = QStringLiteral("machine%1").arg(seed);
        o.sections = {FakePlex::music("1", artists, albumsPerArtist, tracksPerAlbum)};
        fake = std::make_unique<FakePlex>(peer, o);
    }
    // The id becomes the part before '~' in the keys the facade hands out; an empty id leaves them
    // bare. Pass an empty section list for a server that can be routed to but is not pooled.
    MediaServer record(const QString &id, QStringList sections = {"1"}) const {
        MediaServer s;
        s.id = id;
        s.kind = MediaServer::Kind::plex;
        s.name = QStringLiteral("Plex ") + id;
        s.url = peer.base().toString();
        s.token = fake->options().token;
        s.sections = sections;
        return s;
    }
    // Matches by the start of the path, so "/library/sections" also counts requests for anything
    // below it.
    int asked(const QString &prefix) const {
        int n = 0;
        for (const auto &r : peer.requests())
            n += r.path.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// One fake Jellyfin server on its own peer.
struct JellyfinPeer {
    FakePeer peer;
    std::unique_ptr<FakeJellyfin> fake;
    JellyfinPeer(int artists, int albumsPerArtist, int tracksPerAlbum, quint32 seed) {
        FakeJellyfin::Options o;
        o.seed = seed;
        o.sections = {FakeJellyfin::music(QStringLiteral("f%1").arg(seed), artists, albumsPerArtist, tracksPerAlbum)};
        fake = std::make_unique<FakeJellyfin>(peer, o);
    }
    // The section id contains the seed, so tests ask for it here instead of writing it out as they
    // do for Plex.
    QString section() const { return fake->options().sections.front().id; }
    MediaServer record(const QString &id, bool withSections = true) const {
        MediaServer s;
        s.id = id;
        s.kind = MediaServer::Kind::jellyfin;
        s.name = QStringLiteral("Jellyfin ") + id;
        s.url = peer.base().toString();
        s.token = fake->options().token;
        s.user = fake->options().user;
        s.userId = fake->options().userId;
        if (withSections)
            s.sections = {section()};
        return s;
    }
};

struct FacadeServers : ::testing::Test {
    // The order of these members matters: settings use the secret store and the directory, and the
    // facade holds pointers to the HTTP client and the settings. Destruction runs in reverse, so
    // nothing is left pointing at a member already gone.
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{tmp.filePath("settings"), &secrets};
    Http http{6, 30, tmp.filePath("http")};
    PlexClient plex{&http, &settings};

    // The facade already exists when a test calls this, so it has to pick up the new list from the
    // settings by itself.
    void configure(const QList<MediaServer> &servers) { ServerList::setServers(settings, servers); }
    template <typename F>
    static QString failure(F &&fn) {
        return PlexFixture::failure(std::forward<F>(fn));
    }
};

// Builds the keys expected from the facade out of a server's own ones: with id "s1", "42" becomes
// "s1~42".
QStringList tagAll(const QStringList &keys, const QString &id) {
    QStringList out;
    for (const QString &k : keys)
        out << id + u'~' + k;
    return out;
}

// A stream address without its per-request session.
QUrl withoutSession(QUrl url) {
    QUrlQuery q(url);
    // Both spellings of the session parameter are removed. The rest, the token included, stays and
    // still has to match.
    q.removeAllQueryItems(QStringLiteral("session"));
    q.removeAllQueryItems(QStringLiteral("X-Plex-Session-Identifier"));
    url.setQuery(q);
    return url;
}

} // namespace

TEST_F(FacadeServers, KeysRouteToTheServerThatIssuedThem) {
    PlexPeer a(2, 1, 2, 7), b(2, 1, 2, 8), quiet(2, 1, 2, 9);
    configure({a.record(""), b.record("s1a2b3"), quiet.record("s2", {})});
    const QString album = b.fake->albumKeys("1").front();
    struct Row {
        QString key;
        PlexPeer *peer;
        QString local;
    };
    // The first '~' ends the prefix, so "s1a2b3~a~b" goes to b with "a~b" as its local key. When
    // the prefix is unknown or empty, the whole key, '~' included, goes to the server with the
    // empty id.
    const Row rows[] = {
        {"s1a2b3~" + album, &b, album},
        {album, &a, album},
        {"s9z9z9~" + album, &a, "s9z9z9~" + album},
        {"~" + album, &a, "~" + album},
        {"s1a2b3~a~b", &b, "a~b"},
        {"s2~" + album, &quiet, album}, // a token and no sections: routable...
    };
    for (const Row &r : rows) {
        const auto hit = plex.route(r.key);
        ASSERT_TRUE(hit) << r.key.toStdString();
        EXPECT_EQ(hit->first->server().url, r.peer->peer.base().toString()) << r.key.toStdString();
        EXPECT_EQ(hit->second, r.local) << r.key.toStdString();
    }
    EXPECT_EQ(plex.sources().size(), 2); // ...but not pooled
    await(plex.artists("titleSort"));
    // Listing artists must leave the server without sections alone: not even its section list is
    // asked for.
    EXPECT_EQ(quiet.asked("/library/sections"), 0);

    // The prefix is cut off before b is asked and put back on the keys that return. Part keys get
    // it too, so a stream can later be traced to its server.
    const QList<Track> songs = await(plex.albumTracks("s1a2b3~" + album));
    EXPECT_EQ(ratingKeys(songs), tagAll(b.fake->albumTrackKeys(album), "s1a2b3"));
    EXPECT_TRUE(songs.front().partKey->startsWith("s1a2b3~/library/parts/"));
}

TEST_F(FacadeServers, RandomSongsAreSharedAmongThreeServers) {
    // Each server holds 5 × 2 × 10 = 100 songs and could fill the request alone. The count of 100
    // therefore does not prove sharing, and the requests themselves are checked below.
    PlexPeer a(5, 2, 10, 10), b(5, 2, 10, 11);
    JellyfinPeer c(5, 2, 10, 12);
    configure({a.record(""), b.record("s1"), c.record("s2")});
    const QList<Track> songs = await(plex.randomTracks(100));
    EXPECT_EQ(songs.size(), 100);
    // The facade asks each server for 34; each client adds its own one per section.
    for (PlexPeer *p : {&a, &b}) {
        // Other requests may be in the peer's log as well, so one with the right sort and size is
        // enough.
        bool askedShare = false;
        for (const auto &r : p->peer.requests())
            askedShare |= r.query.queryItemValue("sort") == "random" && r.header("X-Plex-Container-Size") == "35";
        EXPECT_TRUE(askedShare);
    }
    bool askedShare = false;
    for (const auto &r : c.peer.requests())
        askedShare |= r.query.queryItemValue("SortBy") == "Random" && r.query.queryItemValue("Limit") == "35";
    EXPECT_TRUE(askedShare);
}

TEST_F(FacadeServers, PagesRunAcrossServersAsOneList) {
    // Server a has 10 × 1 × 10 = 100 songs and b has 50, so the joined list is 150 long. A page of
    // 20 from offset 90 takes the last ten of a and the first ten of b.
    PlexPeer a(10, 1, 10, 13), b(5, 1, 10, 14);
    configure({a.record(""), b.record("s1")});
    const TracksPage page = await(plex.tracksPage(90, 20, "titleSort"));
    EXPECT_EQ(page.total, 150);
    ASSERT_EQ(page.tracks.size(), 20);

    // A client from make() speaks for one server and returns its bare keys, so the prefix for b is
    // added by hand in the comparison.
    const auto first = await(plex.make(a.record(""))->tracksPage(90, 10, "titleSort"));
    const auto second = await(plex.make(b.record("s1"))->tracksPage(0, 10, "titleSort"));
    EXPECT_EQ(ratingKeys(page.tracks), ratingKeys(first.tracks) + tagAll(ratingKeys(second.tracks), "s1"));
}

TEST_F(FacadeServers, PlaylistsStayOnTheirServer) {
    PlexPeer a(2, 1, 3, 15), b(2, 1, 3, 16);
    configure({a.record(""), b.record("s1")});
    const QStringList aSongs = a.fake->trackKeys("1");
    const QStringList bSongs = tagAll(b.fake->trackKeys("1"), "s1");

    // Two of the three songs, the first among them, belong to b. The playlist is made there, a's
    // song is left out, and the two that remain keep their order.
    const auto made = await(plex.createPlaylist("Mix", {bSongs[0], aSongs[0], bSongs[1]}));
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->ratingKey.startsWith("s1~"));
    // Cuts off the three characters of "s1~" to get the key the fake itself knows.
    const QString local = made->ratingKey.mid(3);
    EXPECT_EQ(b.fake->playlistSongs(local), (QStringList{b.fake->trackKeys("1")[0], b.fake->trackKeys("1")[1]}));
    EXPECT_TRUE(a.fake->playlistKeys().isEmpty());

    // When none of the songs is on the playlist's server, the call fails with a message. In the
    // mixed call after it the foreign song is dropped silently and one is added, 2 + 1 = 3.
    EXPECT_EQ(failure([&] {
                  await(plex.addToPlaylist(made->ratingKey, {aSongs[1], aSongs[2]}));
              }),
              "Those songs are on a different server than this playlist");
    await(plex.addToPlaylist(made->ratingKey, {aSongs[1], bSongs[2]}));
    EXPECT_EQ(b.fake->playlistSongs(local).size(), 3);
    EXPECT_EQ(ratingKeys(await(plex.playlistTracks(made->ratingKey))).front(), bSongs[0]);
}

TEST_F(FacadeServers, StreamUrlNowFromAWorkerEqualsStreamUrl) {
    PlexPeer a(1, 1, 2, 17), b(1, 1, 2, 18);
    configure({a.record(""), b.record("s1")});
    const Track song = await(plex.albumTracks("s1~" + b.fake->albumKeys("1").front())).front();
    const auto direct = await(plex.streamUrl(song));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->host(), "127.0.0.1");
    // Both fakes answer on the same host, so the port is what shows that the address leads to b.
    EXPECT_EQ(direct->port(), b.peer.port());

    const std::optional<QUrl> now = streamUrlFromWorker(plex, song);
    ASSERT_TRUE(now);
    // Two calls for the same song get different sessions, so the addresses are compared without
    // them.
    EXPECT_EQ(withoutSession(*now), withoutSession(*direct));
}

TEST_F(FacadeServers, PlexAndJellyfinAnswerAsOneLibrary) {
    PlexPeer p(4, 1, 2, 21);
    JellyfinPeer j(5, 1, 2, 22);
    configure({p.record(""), j.record("s1")});

    // Artists of both, merged by name.
    const QList<Artist> merged = await(plex.artists("titleSort"));
    QStringList expected = p.fake->artistKeys("1") + tagAll(j.fake->artistIds(j.section()), "s1");
    QStringList got = ratingKeys(merged);
    ASSERT_EQ(got.size(), expected.size());
    // Sorting both sides compares content alone: no artist lost, doubled or wrongly tagged. The
    // order of the merged list is checked separately below.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // Set up with the rules the merged order has to follow: English, digit runs by value, case
    // ignored. Checking neighbours is enough to prove the whole list ordered.
    QCollator c{QLocale(QLocale::English)};
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    bool interleaved = false;
    for (qsizetype i = 1; i < merged.size(); ++i) {
        EXPECT_LE(c.compare(merged[i - 1].sortTitle, merged[i].sortTitle), 0) << i;
        // True when two neighbours come from different servers, seen by one having the prefix and
        // the other not.
        interleaved |= merged[i - 1].ratingKey.startsWith("s1~") != merged[i].ratingKey.startsWith("s1~");
    }
    EXPECT_TRUE(interleaved);
    const QList<Artist> down = await(plex.artists("titleSort:desc"));
    // The descending list must be the exact reverse of the ascending one, so artists with equal
    // names swap places too.
    EXPECT_EQ(ratingKeys(down), [&] {
        QStringList r = ratingKeys(merged);
        std::reverse(r.begin(), r.end());
        return r;
    }());

    // Keys go back to their server: a Jellyfin album's songs, tagged.
    const QString album = j.fake->albumIds(j.section()).front();
    EXPECT_EQ(ratingKeys(await(plex.albumTracks("s1~" + album))), tagAll(j.fake->albumTrackIds(album), "s1"));

    // The Jellyfin server failing: the Plex server's list alone.
    j.peer.route("*", "/*", [](const FakeRequest &) { return FakeResponse::code(502); });
    EXPECT_EQ(await(plex.artists("titleSort")).size(), p.fake->artistKeys("1").size());
    // Both failing: the one that failed last.
    p.peer.route("*", "/library/*", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::code(503);
        // The delay makes the Plex server fail after the Jellyfin one, whose 502 comes at once.
        // Without it either error could be the last, and the message expected below would depend
        // on timing.
        r.delayMs = 150;
        return r;
    });
    EXPECT_EQ(failure([&] { await(plex.artists("titleSort")); }), "HTTP 503 from 127.0.0.1");
}

TEST_F(FacadeServers, AJellyfinServerWithoutSectionsIsRoutedButNotPooled) {
    PlexPeer p(2, 1, 2, 23);
    JellyfinPeer j(2, 1, 2, 24);
    configure({p.record(""), j.record("s1", false)});
    // Both servers are known, but one is pooled. A key with the prefix "s1" still finds its
    // server, so items saved earlier can be opened.
    EXPECT_EQ(plex.all().size(), 2);
    EXPECT_EQ(plex.sources().size(), 1);
    const QString album = j.fake->albumIds(j.section()).front();
    const auto hit = plex.route("s1~" + album);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first->server().kind, MediaServer::Kind::jellyfin);
    EXPECT_EQ(hit->second, album);
    // Counted just before the pooled call. An unchanged count afterwards shows that the server was
    // not contacted at all, rather than asked and its answer thrown away.
    const int before = int(j.peer.requests().size());
    QStringList pooled = ratingKeys(await(plex.artists("titleSort")));
    QStringList own = p.fake->artistKeys("1");
    std::sort(pooled.begin(), pooled.end());
    std::sort(own.begin(), own.end());
    EXPECT_EQ(pooled, own);
    EXPECT_EQ(int(j.peer.requests().size()), before);
}

TEST_F(FacadeServers, PagesAndStreamsAcrossPlexAndJellyfin) {
    PlexPeer p(10, 1, 10, 25);
    JellyfinPeer j(5, 1, 10, 26);
    configure({p.record(""), j.record("s1")});
    const TracksPage page = await(plex.tracksPage(90, 20, "titleSort"));
    EXPECT_EQ(page.total, 150);
    ASSERT_EQ(page.tracks.size(), 20);
    // The Plex server holds 100 songs, so offset 90 leaves ten for it: index 9 is its last song
    // and index 10 the first from Jellyfin.
    EXPECT_FALSE(page.tracks[9].ratingKey.contains('~'));
    EXPECT_TRUE(page.tracks[10].ratingKey.startsWith("s1~"));

    // A Jellyfin song's address from a download worker equals the one the GUI thread gets.
    const Track song = page.tracks[15];
    const auto direct = await(plex.streamUrl(song));
    ASSERT_TRUE(direct);
    const std::optional<QUrl> now = streamUrlFromWorker(plex, song);
    // Compared whole, unlike the Plex case: the Jellyfin address for a song must come out the same
    // on both calls, with no per-call part to strip.
    EXPECT_EQ(now, direct);
}
