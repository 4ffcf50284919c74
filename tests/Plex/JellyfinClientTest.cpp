#include "JellyfinFixture.h"
#include "support/OddPages.h"

#include "Core/HttpError.h"
#include "Core/Log.h"
#include "Core/NotSignedIn.h"
#include "Core/PlainError.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSysInfo>
#include <QUrl>
#include <atomic>
#include <limits>

using testutil::await;
using testutil::errorOf;

namespace {

QStringList queryNames(const FakeRequest &r) {
    QStringList out;
    for (const auto &[name, value] : r.query.queryItems())
        out << name;
    return out;
}

} // namespace

using JellyfinClientTest = JellyfinFixture;

TEST_F(JellyfinClientTest, AuthorizationHeaderWithAndWithoutToken) {
    startWithSongs({20});
    const QString id = settings.clientId();
    ASSERT_FALSE(id.isEmpty());
    auto c = client();
    await(c->albums("titleSort"));
    EXPECT_TRUE(await(c->probe()));

    // The computer's own name, which tells two computers apart in the server's device list.
    const QByteArray device = QUrl::toPercentEncoding(QSysInfo::machineHostName());
    ASSERT_FALSE(device.isEmpty());
    ASSERT_EQ(JellyfinClient::deviceFrom(QSysInfo::machineHostName(), "-"), QSysInfo::machineHostName());
    const auto items = sent("/Items");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].header("Authorization"), "MediaBrowser Client=\"Quavora\", Device=\"" + device +
                                                    "\", DeviceId=\"" + id.toUtf8() +
                                                    "\", Version=\"1.0\", Token=\"jf-token\"");
    EXPECT_EQ(items[0].header("Accept"), "application/json");
    const auto probe = sent("/System/Info/Public");
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0].header("Authorization"), "MediaBrowser Client=\"Quavora\", Device=\"" + device +
                                                    "\", DeviceId=\"" + id.toUtf8() + "\", Version=\"1.0\"");
    // The program's own requests carry the token in the header alone, never in the address.
    for (const FakeRequest &r : peer.requests()) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_TRUE(r.header("Authorization").startsWith("MediaBrowser "));
        EXPECT_FALSE(r.query.hasQueryItem("ApiKey"));
        EXPECT_FALSE(r.query.hasQueryItem("api_key"));
    }
}

// The computer's name as the server's device list shows it: control characters go, and a name with
// nothing left gives way to the program's own.
TEST(JellyfinDevice, TheComputersName) {
    const struct {
        QString host;
        QString device;
    } cases[] = {
        {"studio", "studio"},
        {"ann-laptop.local", "ann-laptop.local"},
        {"Ann's Laptop", "Ann's Laptop"},
        {"K\u00fcche", "K\u00fcche"},
        {"a\"b,c\\d", "a\"b,c\\d"}, // the header encodes them
        {" den\n", "den"},
        {"", "Quavora (x86_64)"},
        {"\t\n", "Quavora (x86_64)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JellyfinClient::deviceFrom(c.host, "Quavora (x86_64)"), c.device) << c.host.toStdString();
}

// Whatever the computer is called reaches the server as named: each value goes percent-encoded, so the
// header stays ASCII (a server refuses any other byte) and a quote, a comma, "+" or "%" in it ends or
// changes nothing.
TEST_F(JellyfinClientTest, AnyComputerNameReachesTheServerAsNamed) {
    EXPECT_EQ(JellyfinClient::authorizationFor(QStringLiteral("a\"b, c+d%e K\u00fcche"), "id-1", "t"),
              "MediaBrowser Client=\"Quavora\", Device=\"a%22b%2C%20c%2Bd%25e%20K%C3%BCche\", DeviceId=\"id-1\", "
              "Version=\"1.0\", Token=\"t\"");
    startWithSongs({20});
    auto c = client();
    const QString names[] = {
        QStringLiteral("Ann's \"Mac\", 2+2 at 100% in the K\u00fcche"),
        QStringLiteral("\u65e5\u672c\u8a9e\u306e\u6a5f\u68b0"),
        QStringLiteral("studio"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        HttpRequest r = c->request(c->url("/Users"), "GET");
        r.setHeader("Authorization",
                    JellyfinClient::authorizationFor(name, settings.clientId(), fake->options().token));
        EXPECT_NO_THROW(await(http.data(std::move(r)))) << "the server reads the token";
        ASSERT_FALSE(fake->devices().isEmpty());
        EXPECT_EQ(fake->devices().last(), name);
    }
}

TEST_F(JellyfinClientTest, StandardQueryAndSingleSlash) {
    startWithSongs({20});
    auto c = client();
    EXPECT_EQ(c->url("/Items").toString(), peer.base().toString() + "/Items");
    await(c->albumTracks("al/1"));
    const auto r = sent("/Items").at(0);
    EXPECT_EQ(queryNames(r), QStringList({"userId", "IncludeItemTypes", "Recursive", "Fields", "ParentId", "SortBy"}));
    EXPECT_EQ(q(r, "Fields"), "Path,MediaSources,SortName,Genres,ChildCount");
    EXPECT_EQ(q(r, "ParentId"), "al/1");
    EXPECT_EQ(q(r, "Recursive"), "true");
}

// Every listing asks only for fields the server knows, and the year and release date still arrive.
TEST_F(JellyfinClientTest, OnlyKnownFieldNames) {
    startWithSongs({20});
    auto c = client();
    const QList<Album> albums = await(c->albums("titleSort"));
    ASSERT_FALSE(albums.isEmpty());
    await(c->artists("titleSort"));
    await(c->tracksPage(0, 5, "titleSort"));
    await(c->recentlyAdded(3));
    await(c->album(albums[0].ratingKey));
    await(c->albumTracks(albums[0].ratingKey));
    await(c->search("a"));
    const QString playlist = fake->addPlaylist("Mix", fake->trackIds("v1").mid(0, 2));
    await(c->playlistTracks(playlist));
    EXPECT_EQ(fake->unknownFields(), QStringList());
    EXPECT_TRUE(albums[0].year);
    EXPECT_TRUE(albums[0].released);
}

// The user's rights are read once: an ordinary user is not sent to the administrators' folder list and
// is not offered cover uploads (which the server refuses); an administrator is. A failed read leaves
// them unknown (uploads offered) and is asked again.
TEST_F(JellyfinClientTest, RightsOfOrdinaryUsersAndAdministrators) {
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "administrator" : "ordinary user");
        fake.reset();
        FakeJellyfin::Options o;
        o.sections = {FakeJellyfin::music(QStringLiteral("v1"), 2, 1, 10)};
        o.administrator = admin;
        fake = std::make_unique<FakeJellyfin>(peer, o);
        peer.clearRequests();
        auto c = client();
        EXPECT_EQ(c->administrator(), -1);
        EXPECT_TRUE(c->canSetPlaylistArt());
        const QList<MusicSection> sections = await(c->musicSections());
        ASSERT_EQ(sections.size(), 1);
        EXPECT_EQ(c->administrator(), admin ? 1 : 0);
        EXPECT_EQ(c->canSetPlaylistArt(), admin);
        EXPECT_EQ(sent("/Library/VirtualFolders").size(), admin ? 1u : 0u);
        EXPECT_EQ(sections[0].locations, admin ? QStringList{"/srv/music/v1"} : QStringList());
        await(c->playlists("titleSort"));
        await(c->search("a"));
        EXPECT_EQ(sent("/Users/" + fake->options().userId).size(), 1u);
        // A fresh client learns them from the playlist list.
        auto d = client();
        await(d->playlists("titleSort"));
        EXPECT_EQ(d->canSetPlaylistArt(), admin);
        const QString list = fake->addPlaylist("Mix", fake->trackIds("v1").mid(0, 1));
        if (admin)
            await(d->setPlaylistArt(list, "jpeg"));
        else
            EXPECT_THROW(await(d->setPlaylistArt(list, "jpeg")), HttpError);
    }
    std::atomic<int> refused{0};
    peer.route("GET", "/Users/" + fake->options().userId, [&](const FakeRequest &) {
        ++refused;
        return FakeResponse::code(500);
    });
    auto c = client();
    await(c->playlists("titleSort"));
    EXPECT_EQ(c->administrator(), -1);
    EXPECT_TRUE(c->canSetPlaylistArt());
    await(c->playlists("titleSort"));
    EXPECT_EQ(refused.load(), 2);
}

TEST_F(JellyfinClientTest, PasswordSignIn) {
    startWithSongs({});
    MediaServer s = record();
    s.token = "stored-token";
    auto c = client(s);
    const JellyfinLogin ok = await(c->login("ann", "pass word"));
    EXPECT_EQ(ok.token, "jf-token");
    EXPECT_EQ(ok.userId, fake->options().userId);
    EXPECT_EQ(ok.user, "ann");
    EXPECT_EQ(ok.serverId, fake->options().serverId);

    const auto r = sent("/Users/AuthenticateByName").at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_FALSE(r.header("Authorization").contains("Token=")); // even though the record holds one
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(body.keys(), QStringList({"Pw", "Username"}));
    EXPECT_EQ(body.value("Pw").toString(), "pass word");

    // A refusal is the server's status, not the sign-in message.
    try {
        await(c->login("ann", "wrong"));
        ADD_FAILURE() << "accepted a wrong password";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.code(), 401);
    }
}

TEST_F(JellyfinClientTest, SignInAnswers) {
    startWithSongs({});
    struct Case {
        const char *answer;
        const char *error;
        const char *user;
        const char *serverId;
    };
    const Case cases[] = {
        {R"({"AccessToken":"t","User":{"Id":"u1","Name":"Ann"},"ServerId":"s9"})", nullptr, "Ann", "s9"},
        {R"({"AccessToken":"t","User":{"Id":"u1"}})", nullptr, "typed", ""},
        {R"({"AccessToken":"t"})", "Jellyfin didn't accept that sign-in", nullptr, nullptr},
        {R"({"AccessToken":5,"User":{"Id":"u1"}})", "Jellyfin didn't accept that sign-in", nullptr, nullptr},
        {R"({"AccessToken":"t","User":{"Id":7}})", "Jellyfin didn't accept that sign-in", nullptr, nullptr},
        {R"([])", "Jellyfin didn't accept that sign-in", nullptr, nullptr},
        {R"(<html>)", "The server's answer could not be read.", nullptr, nullptr},
    };
    auto c = client();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        peer.route("POST", "/Users/AuthenticateByName",
                   [&](const FakeRequest &) { return FakeResponse::json(k.answer); });
        if (k.error) {
            EXPECT_EQ(errorOf([&] { await(c->login("typed", "pw")); }), k.error);
        } else {
            const JellyfinLogin l = await(c->login("typed", "pw"));
            EXPECT_EQ(l.token, "t");
            EXPECT_EQ(l.userId, "u1");
            EXPECT_EQ(l.user, k.user);
            EXPECT_EQ(l.serverId, k.serverId);
        }
    }
}

TEST_F(JellyfinClientTest, ApiKeySignIn) {
    startWithSongs({});
    MediaServer s = record();
    s.token.clear();
    auto c = client(s);
    const JellyfinLogin ok = await(c->loginWithKey("jf-api-key"));
    EXPECT_EQ(ok.token, "jf-api-key");
    EXPECT_EQ(ok.userId, fake->options().userId);
    EXPECT_EQ(ok.user, "ann");
    EXPECT_EQ(ok.serverId, fake->options().serverId);
    EXPECT_TRUE(sent("/Users").at(0).header("Authorization").endsWith(", Token=\"jf-api-key\""));
    try {
        await(c->loginWithKey("nope"));
        ADD_FAILURE() << "accepted a wrong key";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.code(), 401);
    }

    struct Case {
        const char *answer;
        const char *error;
        const char *user;
    };
    const Case cases[] = {
        {R"([])", "That API key didn't work on this server", nullptr},
        {R"({"Id":"u1"})", "That API key didn't work on this server", nullptr},
        {R"([{"Name":"x"}])", "That API key didn't work on this server", nullptr},
        {R"([{"Id":"u1"}])", nullptr, "Jellyfin user"},
        {R"([{"Id":"u1","Name":"Bo"},{"Id":"u2"}])", nullptr, "Bo"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        peer.route("GET", "/Users", [&](const FakeRequest &) { return FakeResponse::json(k.answer); });
        if (k.error) {
            EXPECT_EQ(errorOf([&] { await(c->loginWithKey("k")); }), k.error);
        } else {
            const JellyfinLogin l = await(c->loginWithKey("k"));
            EXPECT_EQ(l.user, k.user);
            EXPECT_EQ(l.token, "k");
            EXPECT_EQ(l.userId, "u1");
        }
    }
}

TEST_F(JellyfinClientTest, SignInIsNeverAnsweredFromTheOfflineCache) {
    startWithSongs({});
    auto c = client();
    await(c->loginWithKey("jf-api-key"));
    http.forceCache = [] { return true; };
    // A cached user list would let any key "sign in" while offline.
    EXPECT_THROW(await(c->loginWithKey("some other key")), AppError);
    EXPECT_EQ(sent("/Users").size(), 2u);
}

TEST_F(JellyfinClientTest, PasswordsAndTokensNeverReachTheLog) {
    startWithSongs({20});
    QFile::remove(Log::shared().path());
    Log::shared().setVerbose(true);
    auto c = client();
    peer.route("GET", "/Artists/AlbumArtists", [](const FakeRequest &) { return FakeResponse::code(500); });
    EXPECT_THROW(await(c->login("ann", "hunter2-secret")), HttpError);
    EXPECT_THROW(await(c->artists("titleSort")), HttpError);
    MediaServer gone = record();
    gone.url = "http://127.0.0.1:1"; // nothing listens: a transport failure is logged
    EXPECT_THROW(await(client(gone)->albums("titleSort")), AppError);
    await(client(gone)->scrobble("s1"));
    Log::shared().setVerbose(false);

    QFile f(Log::shared().path());
    const QByteArray log = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    EXPECT_TRUE(log.contains("127.0.0.1:1")); // the failures were logged, by host and path
    EXPECT_FALSE(log.contains("hunter2-secret"));
    EXPECT_FALSE(log.contains("jf-token"));
}

TEST_F(JellyfinClientTest, NotSignedInAndBadAddressSendNothing) {
    startWithSongs({20});
    MediaServer noToken = record();
    noToken.token.clear();
    auto c = client(noToken);
    EXPECT_THROW(await(c->albums("titleSort")), NotSignedIn);
    EXPECT_THROW(await(c->search("x")), NotSignedIn);
    EXPECT_THROW(await(c->playlistTracks("p")), NotSignedIn);
    EXPECT_THROW(await(c->removeFromPlaylist("p", 0)), NotSignedIn);
    EXPECT_THROW(await(c->setPlaylistArt("p", "jpeg")), NotSignedIn);

    for (const char *bad : {"not an address", "ftp://127.0.0.1/x", ""}) {
        MediaServer s = record();
        s.url = bad;
        auto b = client(s);
        EXPECT_EQ(errorOf([&] { await(b->albums("titleSort")); }), "Bad Jellyfin address") << bad;
        EXPECT_EQ(errorOf([&] { await(b->login("ann", "pass word")); }), "Bad Jellyfin address") << bad;
        EXPECT_FALSE(await(b->probe())) << bad;
        EXPECT_FALSE(b->partUrl("s1")) << bad;
        EXPECT_FALSE(b->artUrl(QString("a1"), 100)) << bad;
    }
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(JellyfinClientTest, KeysInPathsStayOneSegmentOnTheSameHost) {
    startWithSongs({20});
    auto c = client();
    const QString evil = "../../Users/x?api_key=1#@evil.example";
    EXPECT_THROW(await(c->playlistTracks(evil)), HttpError); // the fake knows no such playlist
    EXPECT_THROW(await(c->deletePlaylist(evil)), HttpError);
    for (const auto &r : peer.requests()) {
        EXPECT_EQ(r.local.toString(), "127.0.0.1");
        EXPECT_TRUE(r.query.isEmpty() || !r.query.hasQueryItem("api_key"));
    }
    EXPECT_EQ(peer.requests().at(0).path, "/Playlists/" + evil + "/Items"); // decoded: one segment on the wire
    const QUrl part = c->partUrl(evil).value();
    EXPECT_EQ(part.host(), "127.0.0.1");
    EXPECT_EQ(part.path(QUrl::FullyEncoded), "/Audio/..%2F..%2FUsers%2Fx%3Fapi_key%3D1%23%40evil.example/stream");
    EXPECT_EQ(c->artUrl(evil, 10)->host(), "127.0.0.1");
}

TEST_F(JellyfinClientTest, SortTable) {
    struct Case {
        const char *sort;
        bool tracks;
        const char *by;
        const char *order;
    };
    const Case cases[] = {
        {"titleSort", false, "SortName", "Ascending"},
        {"titleSort:desc", false, "SortName", "Descending"},
        {"addedAt:desc", false, "DateCreated", "Descending"},
        {"updatedAt", false, "DateCreated", "Ascending"},
        {"lastViewedAt:desc", false, "DatePlayed", "Descending"},
        {"viewCount", false, "PlayCount", "Ascending"},
        {"userRating", false, "CommunityRating", "Ascending"},
        {"year:desc,titleSort", false, "ProductionYear,SortName", "Descending"},
        {"titleSort,year:desc", false, "SortName", "Descending"},
        {"originallyAvailableAt", false, "PremiereDate,SortName", "Ascending"},
        {"duration", false, "Runtime", "Ascending"},
        {"random", false, "Random", "Ascending"},
        {"artist.titleSort", true, "AlbumArtist,Album,ParentIndexNumber,IndexNumber", "Ascending"},
        {"artist.titleSort", false, "AlbumArtist,ProductionYear", "Ascending"},
        {"album.titleSort", true, "Album,ParentIndexNumber,IndexNumber", "Ascending"},
        {"", false, "SortName", "Ascending"},
        {",,", false, "SortName", "Ascending"},
        {"AddedAt", false, "SortName", "Ascending"},
        {"rating", false, "SortName", "Ascending"},
        {"addedAt:desc:desc", false, "DateCreated", "Descending"},
    };
    for (const Case &c : cases) {
        const auto items = JellyfinClient::sortParams(c.sort, c.tracks);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].name, "SortBy");
        EXPECT_EQ(items[0].value, c.by) << c.sort;
        EXPECT_EQ(items[1].name, "SortOrder");
        EXPECT_EQ(items[1].value, c.order) << c.sort;
    }
}

TEST_F(JellyfinClientTest, TracksPageAcrossSections) {
    startWithSongs({300, 500});
    auto c = client();
    const TracksPage page = await(c->tracksPage(250, 100, "titleSort"));
    EXPECT_EQ(page.tracks.size(), 100);
    EXPECT_EQ(page.total, 800);

    const auto items = sent("/Items");
    ASSERT_EQ(items.size(), 4u);
    struct Want {
        const char *parent;
        const char *start;
        const char *limit;
        bool sorted;
    };
    const Want want[] = {
        {"v1", "", "0", false}, {"v1", "250", "100", true}, {"v2", "", "0", false}, {"v2", "0", "50", true}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q(items[i], "ParentId"), want[i].parent);
        EXPECT_EQ(q(items[i], "StartIndex"), want[i].start);
        EXPECT_EQ(items[i].query.hasQueryItem("StartIndex"), *want[i].start != 0);
        EXPECT_EQ(q(items[i], "Limit"), want[i].limit);
        EXPECT_EQ(items[i].query.hasQueryItem("SortBy"), want[i].sorted);
    }
    EXPECT_EQ(q(items[1], "SortBy"), "SortName");

    // The window is the songs at 250..349 of the sections' lists in sort order, the first's first.
    QList<QJsonObject> all;
    for (const QString &section : {QString("v1"), QString("v2")}) {
        QList<QJsonObject> songs;
        for (const QString &id : fake->trackIds(section))
            songs << fake->item(id);
        std::stable_sort(songs.begin(), songs.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value("SortName").toString() < b.value("SortName").toString();
        });
        all += songs;
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(page.tracks[i].ratingKey, all[250 + i].value("Id").toString()) << i;
}

TEST_F(JellyfinClientTest, TracksPageCountsOnlyWhenNothingIsWanted) {
    startWithSongs({300, 500});
    auto c = client();
    for (auto [start, size] : {std::pair<qint64, int>{0, 0}, {800, 50}, {5000, 10}}) {
        peer.clearRequests();
        const TracksPage page = await(c->tracksPage(start, size, "addedAt:desc"));
        EXPECT_TRUE(page.tracks.isEmpty());
        EXPECT_EQ(page.total, 800);
        const auto items = sent("/Items");
        ASSERT_EQ(items.size(), 2u);
        for (const auto &r : items)
            EXPECT_EQ(q(r, "Limit"), "0");
    }
    MediaServer none = record();
    none.sections.clear();
    peer.clearRequests();
    const TracksPage empty = await(client(none)->tracksPage(0, 10, "titleSort"));
    EXPECT_EQ(empty.total, 0);
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(JellyfinClientTest, PooledListingReadsPagesOfAThousand) {
    start({FakeJellyfin::music("v1", 50, 50, 0), FakeJellyfin::music("v2", 1, 3, 0)});
    auto c = client();
    const QList<Album> albums = await(c->albums("titleSort:desc"));
    EXPECT_EQ(albums.size(), 2503);
    const auto items = sent("/Items");
    ASSERT_EQ(items.size(), 4u);
    const char *starts[] = {"0", "1000", "2000", "0"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(q(items[i], "StartIndex"), starts[i]);
        EXPECT_EQ(q(items[i], "Limit"), "1000");
        EXPECT_EQ(q(items[i], "SortOrder"), "Descending");
        EXPECT_EQ(q(items[i], "IncludeItemTypes"), "MusicAlbum");
    }
    for (int i = 1; i < 2500; ++i)
        EXPECT_GE(albums[i - 1].title.toLower(), albums[i].title.toLower());

    // An answer that reports no total ends its section after the first page.
    peer.route("GET", "/Items", [](const FakeRequest &) {
        return FakeResponse::json(R"({"Items":[{"Id":"a"},{"Id":"b"}],"TotalRecordCount":0})");
    });
    peer.clearRequests();
    EXPECT_EQ(await(c->albums("titleSort")).size(), 4);
    EXPECT_EQ(sent("/Items").size(), 2u);
}

TEST_F(JellyfinClientTest, AListingEndsOnItsTotalOnAPageThatBringsNothingNewOrAtTheBound) {
    start({FakeJellyfin::music("v1", 1, 1, 0)});
    static const OddPages cases[] = {
        {"full pages under a total no library has", 1000, OddPages::endless, false, -1, 5},
        {"pages capped below the size asked", 500, "2500", false, 2500, 5},
        {"short pages under an endless total", 100, OddPages::endless, false, -1, 46},
        {"a server that ignores the start", 1000, OddPages::endless, true, 1000, 2},
        {"an empty page", 0, OddPages::endless, false, 0, 1},
    };
    // One route for every case: a late request of one case may still be answered while the next runs.
    auto current = std::make_shared<std::atomic<size_t>>(0);
    peer.route("GET", "/Items", [current](const FakeRequest &r) { return cases[current->load()].jellyfin(r); });
    for (const OddPages &c : cases) {
        *current = size_t(&c - cases);
        peer.clearRequests();
        auto client = this->client();
        client->setMaxListedItems(4500);
        if (c.listed < 0) {
            EXPECT_EQ(errorOf([&] { await(client->albums("titleSort")); }),
                      "The server listed more than 4500 items, more than any library holds; the list was stopped.")
                << c.name;
        } else {
            QSet<QString> keys;
            const QList<Album> albums = await(client->albums("titleSort"));
            for (const Album &a : albums)
                keys << a.ratingKey;
            EXPECT_EQ(albums.size(), c.listed) << c.name;
            EXPECT_EQ(keys.size(), c.listed) << c.name << ": each album once";
        }
        // A late request of the case before may still arrive: past it, no page beyond the end or the bound.
        EXPECT_LE(sent("/Items").size(), c.requests + 1) << c.name << ": no page past the end or bound";
    }
}

// Sections that each claim nearly the largest count give the largest total, not a negative one.
TEST_F(JellyfinClientTest, HostileTotalsOfSeveralSectionsSumWithoutWrapping) {
    start({FakeJellyfin::music("v1", 1, 1, 1), FakeJellyfin::music("v2", 1, 1, 1)});
    const OddPages one{"one a page", 1, OddPages::endless, false, 0, 0};
    peer.route("GET", "/Items", [one](const FakeRequest &r) { return one.jellyfin(r); });
    EXPECT_EQ(await(client()->tracksPage(0, 10, "titleSort")).total, std::numeric_limits<qint64>::max());
}

TEST_F(JellyfinClientTest, RandomSelectionsShareTheCountBetweenSections) {
    startWithSongs({100, 100, 100});
    auto c = client();
    const QList<Track> tracks = await(c->randomTracks(50));
    EXPECT_LE(tracks.size(), 50);
    EXPECT_EQ(tracks.size(), 50); // 3 x 17 songs came back
    const auto items = sent("/Items");
    ASSERT_EQ(items.size(), 3u);
    for (const auto &r : items) {
        EXPECT_EQ(q(r, "Limit"), "17");
        EXPECT_EQ(q(r, "SortBy"), "Random");
        EXPECT_FALSE(r.query.hasQueryItem("StartIndex"));
    }
    QSet<QString> unique;
    for (const Track &t : tracks)
        unique.insert(t.ratingKey);
    EXPECT_EQ(unique.size(), 50);

    peer.clearRequests();
    const QList<Album> albums = await(c->randomAlbums(2));
    EXPECT_EQ(albums.size(), 2);
    for (const auto &r : sent("/Items"))
        EXPECT_EQ(q(r, "Limit"), "2");

    MediaServer none = record();
    none.sections.clear();
    peer.clearRequests();
    EXPECT_TRUE(await(client(none)->randomTracks(50)).isEmpty());
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(JellyfinClientTest, RecentlyPlayedAlbumsInPlayOrder) {
    start({FakeJellyfin::music("v1", 2, 3, 10)});
    auto c = client();
    EXPECT_TRUE(await(c->recentlyPlayed(10)).isEmpty());
    EXPECT_EQ(sent("/Items").size(), 1u); // nothing played: no album request
    EXPECT_EQ(q(sent("/Items")[0], "Limit"), "40");
    EXPECT_EQ(q(sent("/Items")[0], "Filters"), "IsPlayed");

    const QStringList albums = fake->albumIds("v1");
    QStringList played = fake->albumTrackIds(albums[4]); // ten songs of one album, most recent
    played << fake->albumTrackIds(albums[1]).mid(0, 2) << fake->albumTrackIds(albums[4]).mid(0, 1);
    fake->markPlayed(played);
    peer.clearRequests();
    const QList<Album> recent = await(c->recentlyPlayed(10));
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent[0].ratingKey, albums[4]);
    EXPECT_EQ(recent[1].ratingKey, albums[1]);
    const auto items = sent("/Items");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(q(items[1], "Ids"), albums[4] + "," + albums[1]);

    EXPECT_EQ(await(c->recentlyPlayed(1)).size(), 1);
}

TEST_F(JellyfinClientTest, BrowseQueries) {
    start({FakeJellyfin::music("v1", 3, 2, 4)});
    auto c = client();
    const QStringList albums = fake->albumIds("v1");
    const QStringList artists = fake->artistIds("v1");

    const auto album = await(c->album(albums[2]));
    ASSERT_TRUE(album);
    EXPECT_EQ(album->ratingKey, albums[2]);
    EXPECT_EQ(album->trackCount, 4);
    EXPECT_FALSE(await(c->album("unknown")));

    const QList<Track> tracks = await(c->albumTracks(albums[2]));
    ASSERT_EQ(tracks.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tracks[i].index, i + 1);
    EXPECT_EQ(tracks[0].partFile, "/srv/music/v1/" + tracks[0].ratingKey + ".flac");
    EXPECT_EQ(tracks[0].codec, "flac");

    EXPECT_EQ(await(c->artistAlbums(artists[1])).size(), 2);
    EXPECT_EQ(await(c->artistTracks(artists[1])).size(), 8);
    const QList<Artist> all = await(c->artists("titleSort"));
    ASSERT_EQ(all.size(), 3);
    EXPECT_LE(all[0].sortTitle, all[1].sortTitle);
    EXPECT_EQ(await(c->recentlyAdded(2)).size(), 2);
    const QList<Track> added = await(c->recentlyAddedTracks(3));
    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added[0].ratingKey, fake->trackIds("v1").last());

    EXPECT_FALSE(await(c->loudness(tracks[0].ratingKey, 256)));

    peer.clearRequests();
    await(c->searchTracks("a&b=c#d+e"));
    const auto r = sent("/Items").at(0);
    EXPECT_EQ(queryNames(r), QStringList({"userId", "IncludeItemTypes", "Recursive", "Fields", "searchTerm", "Limit"}));
    EXPECT_EQ(q(r, "searchTerm"), "a&b=c#d+e");
    EXPECT_EQ(q(r, "Limit"), "50");
}

TEST_F(JellyfinClientTest, SearchRunsFourRequestsTogether) {
    start({FakeJellyfin::music("v1", 3, 2, 4)});
    const QString pl = fake->addPlaylist("Blue mix", {});
    fake->addPlaylist("Blue films", {}, true);
    auto c = client();
    const SearchResults r = await(c->search("blue"));
    EXPECT_EQ(r.playlists.size(), 1);
    EXPECT_EQ(r.playlists.value(0).ratingKey, pl);
    for (const auto &t : r.tracks)
        EXPECT_TRUE(t.title.contains("blue", Qt::CaseInsensitive));
    const auto artists = sent("/Artists").at(0);
    EXPECT_EQ(queryNames(artists), QStringList({"userId", "searchTerm", "Limit"}));
    EXPECT_EQ(q(artists, "Limit"), "12");
    QStringList types;
    for (const auto &i : sent("/Items")) {
        types << q(i, "IncludeItemTypes");
        EXPECT_EQ(q(i, "Limit"), "12");
        EXPECT_EQ(queryNames(i).last(), "searchTerm");
    }
    types.sort();
    EXPECT_EQ(types, QStringList({"Audio", "MusicAlbum", "Playlist"}));
}

TEST_F(JellyfinClientTest, SearchFailsWholeWhenOneRequestFails) {
    start({FakeJellyfin::music("v1", 3, 2, 4)});
    auto c = client();
    // The playlists fail; the other three succeed.
    peer.route("GET", "/Items", [this](const FakeRequest &r) {
        if (q(r, "IncludeItemTypes") == "Playlist")
            return FakeResponse::code(500);
        return fake->handle(r);
    });
    try {
        await(c->search("a"));
        ADD_FAILURE() << "search succeeded";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.code(), 500);
    }
}

TEST_F(JellyfinClientTest, SearchAbortsTheOthersOnTheFirstFailure) {
    start({FakeJellyfin::music("v1", 3, 2, 4)});
    auto c = client();
    peer.route("GET", "/Artists", [](const FakeRequest &) { return FakeResponse::code(503); });
    peer.route("GET", "/Items", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true; // never answers: only an abort ends these
        return r;
    });
    c->setRequestTimeout(600000); // a search that waited for the others would hang the test
    QElapsedTimer t;
    t.start();
    try {
        await(c->search("a"));
        ADD_FAILURE() << "search succeeded";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.code(), 503);
    }
    EXPECT_LT(t.elapsed(), testutil::kHangMs);
    ASSERT_TRUE(testutil::spinUntil([&] { return peer.aborted().size() == 3; }));
    for (const auto &r : peer.aborted())
        EXPECT_EQ(r.path, "/Items");
}

TEST_F(JellyfinClientTest, MusicSectionsWithFallbacks) {
    FakeJellyfin::Section films;
    films.id = "f1";
    films.title = "Films";
    films.collectionType = "movies";
    FakeJellyfin::Section bare;
    bare.id = "b1";
    bare.title = "Mixed";
    bare.collectionType = "";
    start({FakeJellyfin::music("v1", 1, 1, 1), films, bare, FakeJellyfin::music("v2", 1, 1, 1)});
    auto c = client();
    const QList<MusicSection> sections = await(c->musicSections());
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0], (MusicSection{"v1", "Music v1", {"/srv/music/v1"}}));
    EXPECT_EQ(sections[1].key, "v2");
    EXPECT_EQ(q(sent("/UserViews").at(0), "userId"), fake->options().userId);

    // An older server: no /UserViews, and the folders fail.
    peer.route("GET", "/UserViews", [](const FakeRequest &) { return FakeResponse::code(404); });
    peer.route("GET", "/Library/VirtualFolders", [](const FakeRequest &) { return FakeResponse::code(403); });
    peer.clearRequests();
    const QList<MusicSection> older = await(c->musicSections());
    ASSERT_EQ(older.size(), 2);
    EXPECT_TRUE(older[0].locations.isEmpty());
    EXPECT_EQ(sent("/Users/" + fake->options().userId + "/Views").size(), 1u);

    peer.route("GET", "/Users/*", [](const FakeRequest &) { return FakeResponse::code(500); });
    EXPECT_EQ(errorOf([&] { await(c->musicSections()); }), "HTTP 500 from 127.0.0.1");
}

TEST_F(JellyfinClientTest, Probe) {
    startWithSongs({});
    MediaServer s = record();
    s.token.clear();
    EXPECT_TRUE(await(client(s)->probe()));
    peer.route("GET", "/System/Info/Public", [](const FakeRequest &) { return FakeResponse::code(404); });
    EXPECT_FALSE(await(client(s)->probe()));
    s.url = "http://127.0.0.1:1";
    EXPECT_FALSE(await(client(s)->probe()));
}

TEST_F(JellyfinClientTest, SendBodies) {
    startWithSongs({});
    auto c = client();
    peer.route("*", "/echo", [](const FakeRequest &) { return FakeResponse::code(204); });
    await(c->send("POST", "/echo", {}));
    await(c->send("DELETE", "/echo", {}));
    await(c->send("POST", "/echo", {}, QJsonObject{{"Name", "x"}}));
    const auto r = sent("/echo");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].header("Content-Length"), "0");
    EXPECT_TRUE(r[0].body.isEmpty());
    EXPECT_TRUE(r[1].header("Content-Length").isEmpty() || r[1].header("Content-Length") == "0");
    EXPECT_TRUE(r[1].body.isEmpty());
    EXPECT_EQ(r[2].header("Content-Type"), "application/json");
    EXPECT_EQ(r[2].body, R"({"Name":"x"})");
}
