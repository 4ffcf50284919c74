// Stem coverage over real parts: a fake Plex server lists the library, a stem server client reads its
// stored index or fetches it from a fake stem server, and the listing lives in a temporary folder.
#include "Stems/StemCoverage.h"
#include "Core/AppActivity.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Plex/TaggedKey.h"
#include "Stems/StemServer.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"
#include "support/FileText.h"
#include "support/OddPages.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using testutil::await;
using testutil::readFile;
using testutil::spinUntil;
using testutil::writeFile;

namespace {

using Slim = StemCoverage::Slim;
using Counts = QHash<QString, Coverage>;

// A stem index entry for a library file "<root>/<source>" of `ms` milliseconds.
QJsonObject entry(const QString &source, qint64 ms) {
    return QJsonObject{{"key", source}, {"source", source}, {"duration", double(ms) / 1000.0}};
}

QByteArray indexOf(const QJsonArray &entries) {
    return QJsonDocument(QJsonObject{{"version", 1}, {"tracks", entries}}).toJson(QJsonDocument::Compact);
}

// A hand-written library: five songs of artist X, two on album A, one without album, one without
// artist, one with neither. Songs 1, 3, 4 and 5 have stems.
const QList<Slim> handMade = {
    {"t1", "A", "X", "/m/X/A/1.flac", 100000},
    {"t2", "A", "X", "/m/X/A/2.flac", 200000},
    {"t3", std::nullopt, "X", "/m/X/3.flac", 300000},
    {"t4", "B", std::nullopt, "/m/Y/B/4.flac", 400000},
    {"t5", std::nullopt, std::nullopt, "/m/Z/5.flac", 500000},
};
const QJsonArray handMadeIndex = {entry("X/A/1.flac", 100000), entry("X/3.flac", 300000), entry("Y/B/4.flac", 400000),
                                  entry("Z/5.flac", 500000)};

struct StemCoverageTest : ::testing::Test {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(tmp.filePath("prefs"), &secrets);
    Http http{6, 30, QString()};
    FakePeer peer;
    std::unique_ptr<FakePlex> fake;
    std::unique_ptr<PlexClient> plex = std::make_unique<PlexClient>(&http, settings.get());
    FakeStemServer stemFake;
    std::unique_ptr<StemServer> stems;
    double now = 1800000000.25;

    void SetUp() override {
        // The stem server's loops wait while the app is not in use: the tests drive it.
        AppActivity::setPhone(false);
        AppActivity::setCar(false);
        settings->setStemUrl(stemFake.address());
    }
    void TearDown() override {
        // A test's own routes may reach `fake`, which goes before the peer: the peer stops answering first.
        peer.stop();
        AppActivity::resetForTests();
    }

    // A fake library of artists x albums x songs, set up as the only server "s1".
    void serve(int artists, int albums, int songs) {
        FakePlex::Options o;
        o.seed = 7;
        o.sections = {FakePlex::music("1", artists, albums, songs)};
        fake = std::make_unique<FakePlex>(peer, o);
        MediaServer s;
        s.id = QStringLiteral("s1");
        s.kind = MediaServer::Kind::plex;
        s.name = QStringLiteral("Home");
        s.url = peer.base().toString();
        s.token = o.token;
        s.sections = {"1"};
        ServerList::setServers(*settings, {s});
    }
    QString key() const { return ServerList::libraryKey(*settings); }

    // The stem server client over a stored index.
    void storeIndex(const QJsonArray &entries) {
        writeFile(tmp.filePath("stem_index.json"), indexOf(entries));
        stems = std::make_unique<StemServer>(&http, settings.get(), tmp.path());
    }
    void writeListing(const QString &section, double at, const QList<Slim> &tracks) {
        writeFile(listingPath(), StemCoverage::Listing{section, at, tracks}.encode());
    }
    QString listingPath() const { return tmp.filePath("library_tracks.json"); }

    // Made with a hook on its counts, before its stored listing is read.
    std::unique_ptr<StemCoverage> hooked(std::function<void(qint64)> hook) {
        auto c =
            std::make_unique<StemCoverage>(plex.get(), stems.get(), settings.get(), tmp.path(), [this] { return now; });
        c->beforeCount = std::move(hook);
        return c;
    }
    std::unique_ptr<StemCoverage> make() {
        auto c = hooked({});
        EXPECT_TRUE(spinUntil([&] { return c->loaded(); }));
        return c;
    }
    // Listing requests made to the fake Plex server.
    int listings() const {
        int n = 0;
        for (const FakeRequest &r : peer.requests())
            n += r.path.endsWith(u"/all") && r.query.queryItemValue("type") == "10";
        return n;
    }
    // Settles: no refresh request in flight and every count back.
    void settle(StemCoverage &c) {
        testutil::spinFor(100);
        EXPECT_TRUE(spinUntil([&] { return c.counting() == 0; }));
    }

    // The counts the fake library should give when the songs in `withStems` have stems.
    std::pair<Counts, Counts> expected(const QSet<QString> &withStems) const {
        Counts albums, artists;
        for (const QString &k : fake->trackKeys("1")) {
            const QJsonObject item = fake->item(k);
            const bool has = withStems.contains(k);
            for (auto [map, field] :
                 {std::pair{&albums, "parentRatingKey"}, std::pair{&artists, "grandparentRatingKey"}}) {
                Coverage &c = (*map)[tagged(item.value(field).toVariant().toString(), "s1")];
                ++c.total;
                c.withStems += has;
            }
        }
        return {albums, artists};
    }
    // Index entries for every n-th song of the fake library; answers their (untagged) keys.
    QSet<QString> stemsForEvery(int n, QJsonArray *entries) const {
        const QStringList all = fake->trackKeys("1");
        auto partOf = [&](const QString &k) {
            const QJsonObject media = fake->item(k).value("Media").toArray().at(0).toObject();
            return media.value("Part").toArray().at(0).toObject();
        };
        QHash<QString, int> sameFile; // the generated names may repeat: such songs are left out
        for (const QString &k : all)
            ++sameFile[partOf(k)["file"].toString().toLower()];
        QSet<QString> keys;
        for (int i = 0; i < all.size(); i += n) {
            const QJsonObject part = partOf(all[i]);
            const QString file = part["file"].toString();
            if (sameFile.value(file.toLower()) > 1)
                continue;
            entries->append(
                entry(file.mid(QStringLiteral("/srv/music/1/").size()), part["duration"].toVariant().toLongLong()));
            keys.insert(all[i]);
        }
        return keys;
    }
};

} // namespace

TEST_F(StemCoverageTest, ListingFileReadsBackAndRejectsDamage) {
    const StemCoverage::Listing l{"sec", 12.5, handMade};
    const auto back = StemCoverage::Listing::decode(l.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->section, "sec");
    EXPECT_EQ(back->at, 12.5);
    ASSERT_EQ(back->tracks.size(), handMade.size());
    EXPECT_FALSE(back->tracks[4].al);
    EXPECT_EQ(back->tracks[3].f, "/m/Y/B/4.flac");
    EXPECT_EQ(back->tracks[1].d, 200000);
    EXPECT_FALSE(l.encode().contains("\"al\":null"));
    for (const char *bad : {"", "[]", "{\"at\":1,\"tracks\":[]}", "{\"section\":\"s\",\"tracks\":[]}",
                            "{\"section\":\"s\",\"at\":1}", "{\"section\":\"s\",\"at\":1,\"tracks\":{}}"})
        EXPECT_FALSE(StemCoverage::Listing::decode(bad)) << bad;
    // A song without its key or length is left out.
    const auto partial =
        StemCoverage::Listing::decode(R"({"section":"s","at":1,"tracks":[{"k":"a"},{"d":5},{"k":"b","d":5}]})");
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->tracks.size(), 1);
    EXPECT_EQ(partial->tracks[0].k, "b");
}

TEST_F(StemCoverageTest, NoLibraryKeyFetchesNothing) {
    storeIndex(handMadeIndex);
    auto c = make();
    stemFake.setIndex(indexOf(handMadeIndex));
    await(stems->refresh(true));       // an index change
    settings->setStemServerOff(false); // any settings change but the servers
    settle(*c);
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_FALSE(c->ready());
    EXPECT_FALSE(c->listing());
    EXPECT_FALSE(QFile::exists(listingPath()));
}

// Whether the stored listing is taken again at start, and what is counted meanwhile.
TEST_F(StemCoverageTest, StoredListingIsTakenAgainWhenOldOrOfOtherLibraries) {
    serve(3, 2, 4);
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool refreshed;
        bool oldCounted; // counted at start, before the new listing arrives
    };
    const QList<Slim> old = {{"old1", "old-album", "old-artist", "/m/X/A/1.flac", 100000}};
    const Case cases[] = {
        {"6 hours old", [&] { writeListing(key(), now - 21600, old); }, false, true},
        {"a second older", [&] { writeListing(key(), now - 21601, old); }, true, true},
        {"from the future", [&] { writeListing(key(), now + 50, old); }, false, true},
        {"other libraries", [&] { writeListing("other@http://x/1", now, old); }, true, false},
        {"damaged", [&] { writeFile(listingPath(), "{\"section\":"); }, true, false},
        {"missing", [&] { QFile::remove(listingPath()); }, true, false},
    };
    storeIndex(handMadeIndex);
    for (const Case &c : cases) {
        peer.clearRequests();
        c.arrange();
        const QByteArray before = readFile(listingPath());
        auto cov = make();
        QList<Counts> published;
        QObject::connect(cov.get(), &StemCoverage::revisionChanged, [&] { published.push_back(cov->albums()); });
        if (c.refreshed) {
            EXPECT_TRUE(spinUntil([&] {
                return cov->listing() && cov->listing()->section == key() && cov->listing()->tracks.size() == 24;
            })) << c.name;
            EXPECT_TRUE(spinUntil([&] { return cov->ready(); })) << c.name;
            settle(*cov);
            EXPECT_EQ(listings(), 1) << c.name; // a 24-song library is one page
            EXPECT_EQ(cov->listing()->section, key()) << c.name;
            EXPECT_EQ(cov->listing()->tracks.size(), 24) << c.name;
            const auto file = StemCoverage::Listing::decode(readFile(listingPath()));
            ASSERT_TRUE(file) << c.name;
            EXPECT_EQ(file->section, key());
            EXPECT_EQ(file->at, now);
            EXPECT_EQ(file->tracks.size(), 24);
            // A listing of other libraries is never counted; a stale one of these is until the new one.
            if (!c.oldCounted) {
                for (const Counts &p : published)
                    EXPECT_FALSE(p.contains("old-album")) << c.name;
                EXPECT_EQ(cov->revision(), 1) << c.name;
            }
            EXPECT_EQ(cov->albums().size(), 6) << c.name;
            EXPECT_FALSE(cov->albums().contains("old-album")) << c.name;
        } else {
            EXPECT_TRUE(spinUntil([&] { return cov->ready(); })) << c.name;
            settle(*cov);
            EXPECT_EQ(listings(), 0) << c.name;
            EXPECT_EQ(readFile(listingPath()), before) << c.name;
            EXPECT_EQ(cov->albums(), (Counts{{"old-album", {1, 1}}})) << c.name;
            EXPECT_EQ(cov->revision(), 1) << c.name;
        }
    }
}

// The count over a hand-written listing: which songs count where, with the stem server on and off.
TEST_F(StemCoverageTest, CountsAlbumsAndArtists) {
    serve(1, 1, 1);
    struct Case {
        const char *name;
        bool off;
        Counts albums;
        Counts artists;
    };
    const Case cases[] = {
        {"server on", false, {{"A", {2, 1}}, {"B", {1, 1}}}, {{"X", {3, 2}}}},
        {"server off", true, {{"A", {2, 0}}, {"B", {1, 0}}}, {{"X", {3, 0}}}},
    };
    for (const Case &c : cases) {
        settings->setStemServerOff(false);
        writeListing(key(), now, handMade);
        storeIndex(handMadeIndex);
        // Switched off after the index was read: it still has entries, but no song is found any more.
        settings->setStemServerOff(c.off);
        auto cov = make();
        ASSERT_TRUE(spinUntil([&] { return cov->ready(); })) << c.name;
        EXPECT_EQ(cov->albums(), c.albums) << c.name;
        EXPECT_EQ(cov->artists(), c.artists) << c.name;
        EXPECT_EQ(cov->albumCoverage("A"), c.albums.value("A")) << c.name;
        EXPECT_FALSE(cov->albumCoverage("X")) << c.name;
        EXPECT_FALSE(cov->artistCoverage("A")) << c.name;
        // What QML reads.
        const QVariantMap a = cov->album("A").toMap();
        EXPECT_EQ(a.value("total").toInt(), 2) << c.name;
        EXPECT_EQ(a.value("withStems").toInt(), c.albums.value("A").withStems) << c.name;
        EXPECT_EQ(cov->artist("X").toMap().value("total").toInt(), 3) << c.name;
        EXPECT_FALSE(cov->album("nothing").isValid()) << c.name;
        EXPECT_EQ(listings(), 0);
    }
}

// The whole way: listing a library of three pages, a failure on the third page, the counts against an
// index fetched from the stem server, and a count that comes back after a newer one.
TEST_F(StemCoverageTest, RefreshPagesThroughTheLibraryAndKeepsTheOldListingOnFailure) {
    serve(10, 10, 25); // 100 albums, 2500 songs: three pages of 1000
    QJsonArray entries;
    const QSet<QString> withStems = stemsForEvery(3, &entries);
    writeListing(key(), now, handMade);
    storeIndex(handMadeIndex);
    auto cov = make();
    ASSERT_TRUE(spinUntil([&] { return cov->ready(); }));
    const Counts handAlbums = cov->albums();
    const QByteArray handFile = readFile(listingPath());

    // The third page fails: nothing changes.
    std::atomic<int> thirdPages = 0;
    std::atomic<bool> failing = true;
    peer.route("GET", "/library/sections/1/all", [&](const FakeRequest &r) {
        if (failing && r.header("X-Plex-Container-Start") == "2000") {
            ++thirdPages;
            return FakeResponse::code(500);
        }
        return fake->answer(r);
    });
    await(cov->refresh());
    settle(*cov);
    EXPECT_GE(thirdPages.load(), 1);
    EXPECT_EQ(cov->listing()->tracks.size(), handMade.size());
    EXPECT_EQ(readFile(listingPath()), handFile);
    EXPECT_EQ(cov->albums(), handAlbums);
    EXPECT_EQ(cov->revision(), 1);

    // It passes: the whole library, in pages of 1000, counted against the index as it is.
    failing = false;
    peer.clearRequests();
    await(cov->refresh());
    settle(*cov);
    ASSERT_EQ(cov->listing()->tracks.size(), 2500);
    EXPECT_EQ(listings(), 3);
    for (const FakeRequest &r : peer.requests()) {
        if (r.path.endsWith(u"/all")) {
            EXPECT_EQ(r.header("X-Plex-Container-Size"), "1000");
        }
    }
    const auto none = expected({});
    EXPECT_EQ(cov->albums(), none.first); // the stored index knows none of these songs
    EXPECT_EQ(cov->artists(), none.second);
    EXPECT_EQ(StemCoverage::Listing::decode(readFile(listingPath()))->tracks.size(), 2500);

    // The stem server's index changes: counted again from the same listing.
    stemFake.setIndex(indexOf(entries));
    await(stems->refresh(true));
    ASSERT_TRUE(spinUntil([&] { return cov->albums() != none.first; }));
    settle(*cov);
    const auto want = expected(withStems);
    EXPECT_EQ(cov->albums(), want.first);
    EXPECT_EQ(cov->artists(), want.second);
    EXPECT_EQ(cov->revision(), 3);
}

// A count that finishes after a newer one has published is dropped: it counted an older listing.
TEST_F(StemCoverageTest, CountsFinishingOutOfOrderKeepTheNewest) {
    serve(2, 2, 3);
    writeListing(key(), now, handMade);
    storeIndex(handMadeIndex);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstWaiting = false;
    auto cov = hooked([&, released](qint64 n) {
        if (n != 1)
            return;
        firstWaiting = true;
        released.wait_for(std::chrono::seconds(20)); // bounded: a broken test still ends
    });
    ASSERT_TRUE(spinUntil([&] { return firstWaiting.load(); }));
    EXPECT_FALSE(cov->ready());

    // A newer listing is taken and counted while the first count still runs.
    await(cov->refresh());
    ASSERT_TRUE(spinUntil([&] { return cov->ready(); }));
    const auto want = expected({});
    EXPECT_EQ(cov->albums(), want.first);
    EXPECT_EQ(cov->revision(), 1);

    release.set_value();
    ASSERT_TRUE(spinUntil([&] { return cov->counting() == 0; }));
    testutil::spinFor(50);
    EXPECT_EQ(cov->albums(), want.first); // not the hand-made listing's
    EXPECT_EQ(cov->artists(), want.second);
    EXPECT_EQ(cov->revision(), 1);
}

TEST_F(StemCoverageTest, ServerListChangeTakesTheListingOfTheNewLibraries) {
    serve(2, 2, 3);
    writeListing(key(), now, handMade);
    storeIndex(handMadeIndex);
    auto cov = make();
    ASSERT_TRUE(spinUntil([&] { return cov->ready(); }));
    EXPECT_EQ(listings(), 0);

    // A change that keeps the libraries is not a reason to list again.
    ServerList::setServers(*settings, ServerList::servers(*settings));
    settle(*cov);
    EXPECT_EQ(listings(), 0);

    // The same server at another address: another library key.
    QList<MediaServer> servers = ServerList::servers(*settings);
    servers[0].url += u'/';
    ServerList::setServers(*settings, servers);
    ASSERT_TRUE(spinUntil([&] { return cov->listing()->section == key(); }));
    settle(*cov);
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(cov->albums(), expected({}).first);
}

// The owner goes while a count runs on its pool thread: the count stops and nothing is published.
TEST_F(StemCoverageTest, GoingAwayWhileCounting) {
    serve(1, 1, 1);
    writeListing(key(), now, handMade);
    storeIndex(handMadeIndex);
    std::atomic<bool> started = false;
    auto cov = hooked([&](qint64) {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    ASSERT_TRUE(spinUntil([&] { return started.load(); }));
    int published = 0;
    QObject::connect(cov.get(), &StemCoverage::revisionChanged, [&] { ++published; });
    cov.reset();
    stems.reset(); // what the count reads is gone too
    testutil::spinFor(100);
    EXPECT_EQ(published, 0);
}

namespace {
QCoro::Task<> refreshed(StemCoverage *coverage, bool *done) {
    co_await coverage->refresh();
    *done = true;
}
} // namespace

// The library walk against servers that page as they like: it ends on the total, on a page that brings
// nothing new, or at the bound (keeping the old listing), and a page shorter than asked is not the end.
TEST_F(StemCoverageTest, TheLibraryWalkEndsWhateverTotalTheServerClaims) {
    serve(1, 1, 1);
    writeListing(key(), now, handMade);
    storeIndex(handMadeIndex);
    static const OddPages cases[] = {
        {"full pages under a total no library has", 1000, OddPages::endless, false, -1, 0},
        {"short pages under an endless total", 100, OddPages::endless, false, -1, 0},
        {"pages capped below the size asked", 500, "2500", false, 2500, 0},
        {"a server that ignores the start", 1000, OddPages::endless, true, 1000, 0},
    };
    auto cov = make();
    cov->setMaxListed(4500);
    // One route for every case: a page read ahead by one case may still be answered while the next runs.
    auto current = std::make_shared<std::atomic<size_t>>(0);
    peer.route("GET", "/library/sections/1/all",
               [current](const FakeRequest &r) { return cases[current->load()].plex(r, "track"); });
    for (const OddPages &c : cases) {
        *current = size_t(&c - cases);
        peer.clearRequests();
        bool done = false;
        QCoro::Task<> refreshing = refreshed(cov.get(), &done);
        ASSERT_TRUE(spinUntil([&] { return done; })) << c.name << ": the walk never ends";
        if (c.listed < 0) {
            EXPECT_EQ(cov->listing()->tracks.size(), handMade.size()) << c.name;
            // The pages read ahead of the walk are the only ones past the bound.
            EXPECT_LE(listings(), 4500 / c.pageSize + 1 + 4) << c.name;
        } else {
            ASSERT_EQ(cov->listing()->tracks.size(), c.listed) << c.name;
            QSet<QString> keys;
            for (const Slim &s : cov->listing()->tracks)
                keys << s.k;
            EXPECT_EQ(keys.size(), c.listed) << c.name << ": each song once";
        }
    }
}
