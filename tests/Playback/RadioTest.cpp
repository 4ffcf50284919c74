// Library radio against a fake Plex library: song radio and its top-ups near the end of the queue, album
// radio's deck and its nine to forty albums ahead, stations ended by a new queue, starts that find
// nothing, and stations restored after a relaunch. Items never finish opening (their files never
// answer), so the queue stays where the test puts it.
#include "PlaybackFixture.h"

#include "Playback/SavedQueue.h"
#include "Plex/ServerList.h"
#include "support/FakePlex.h"

#include <QSet>
#include <algorithm>
#include <mutex>

namespace {

struct Radio : PlaybackFixture {
    // 30 artists with 2 albums of 3 songs: 60 albums, 180 songs.
    void SetUp() override {
        PlaybackFixture::SetUp();
        FakePlex::Options o;
        o.seed = 11;
        o.sections = {FakePlex::music("1", 30, 2, 3)};
        fake = std::make_unique<FakePlex>(peer, o);
        peer.route("GET", "/library/parts/*", [](const FakeRequest &) {
            FakeResponse r;
            r.blackHole = true;
            return r;
        });
        // Listings: random songs as the test says, the rest as the fake has them (or as `listing` says).
        peer.route("GET", "/library/sections/1/all", [this](const FakeRequest &q) {
            std::lock_guard g(lock);
            if (listing != Listing::normal)
                return listing == Listing::empty ? FakeResponse::json(R"({"MediaContainer":{"size":0,"totalSize":0}})")
                                                 : FakeResponse::code(500);
            if (q.query.queryItemValue("type") != "10" || q.query.queryItemValue("sort") != "random")
                return fake->handle(q);
            ++randomAsks;
            QByteArray items;
            for (const QString &key : std::as_const(randomAnswer))
                items += (items.isEmpty() ? "" : ",") + QJsonDocument(fake->item(key)).toJson(QJsonDocument::Compact);
            const QByteArray n = QByteArray::number(randomAnswer.size());
            return FakeResponse::json("{\"MediaContainer\":{\"size\":" + n + ",\"totalSize\":" + n +
                                      ",\"offset\":0,\"Metadata\":[" + items + "]}}");
        });
        // An album's songs: the first `emptyFirst` albums asked for hold none; answers wait `holdMs`.
        peer.route("GET", "/library/metadata/*", [this](const FakeRequest &q) {
            const QStringList parts = q.path.split(u'/', Qt::SkipEmptyParts);
            if (parts.size() != 4 || parts[3] != u"children")
                return fake->handle(q);
            std::lock_guard g(lock);
            ++albumAsks;
            const QString key = parts[2];
            if (!emptied.contains(key) && emptied.size() < emptyFirst)
                emptied << key;
            FakeResponse r = emptied.contains(key) || noTracks ? FakeResponse::json(R"({"MediaContainer":{"size":0}})")
                                                               : fake->handle(q);
            r.delayMs = holdMs;
            return r;
        });
        MediaServer s;
        s.name = QStringLiteral("Den");
        s.url = peer.base().toString();
        s.token = o.token;
        s.machineId = o.machineId;
        s.sections = {QStringLiteral("1")};
        ServerList::setServers(*settings, {s});
        songs = fake->trackKeys("1");
        albums = fake->albumKeys("1");
    }

    PlaybackManager &start() {
        auto &p = make();
        p.seedRandom(5);
        return p;
    }
    void answer(const QStringList &keys) {
        std::lock_guard g(lock);
        randomAnswer = keys;
    }
    int asks() {
        std::lock_guard g(lock);
        return randomAsks;
    }
    int albumRequests() {
        std::lock_guard g(lock);
        return albumAsks;
    }
    static bool idle(const PlaybackManager &p) {
        return testutil::spinUntil([&] { return !PlaybackProbe::stationBusy(p); });
    }
    static QStringList keys(const QList<QueueItem> &items) {
        QStringList out;
        for (const auto &i : items)
            out << i.track.ratingKey;
        return out;
    }
    static QStringList sorted(QStringList l) {
        l.sort();
        return l;
    }
    // The albums of the queue from `from` on, each once, in queue order.
    static QStringList albumsFrom(const PlaybackManager &p, int from) {
        QStringList out;
        for (qsizetype i = from; i < p.queue().size(); ++i) {
            const QString key = p.queue()[i].track.albumKey.value_or(QString());
            if (!out.contains(key))
                out << key;
        }
        return out;
    }

    enum class Listing { normal, empty, failing };

    FakePeer peer;
    std::unique_ptr<FakePlex> fake;
    QStringList songs, albums;
    std::mutex lock; // the peer's thread reads and writes these
    QStringList randomAnswer;
    int randomAsks = 0;
    int albumAsks = 0;
    Listing listing = Listing::normal;
    bool noTracks = false;
    int emptyFirst = 0;
    QStringList emptied;
    int holdMs = 0;
};

} // namespace

TEST_F(Radio, SongRadioTopsUpWithinTwentyFiveOfTheEnd) {
    answer(songs.mid(0, 100));
    auto &p = start();
    p.playTracks({track(1), track(2)}, std::nullopt, 0, true);
    testutil::await(p.startSongRadio());
    EXPECT_EQ(sorted(keys(p.queue())), sorted(songs.mid(0, 100)));
    EXPECT_EQ(p.index(), 0);
    EXPECT_FALSE(p.shuffle());
    EXPECT_TRUE(p.playWhenReady());
    EXPECT_EQ(p.station(), (Station{Station::Kind::songs, {}}));
    EXPECT_TRUE(p.radio());
    EXPECT_EQ(asks(), 1);

    // 26 left: nothing.
    p.playAt(74);
    EXPECT_FALSE(PlaybackProbe::stationBusy(p));

    // 25 left: one fetch; 40 of its songs are queued already and are dropped.
    answer(songs.mid(60, 100));
    p.playAt(75);
    EXPECT_TRUE(PlaybackProbe::stationBusy(p));
    ASSERT_TRUE(idle(p));
    EXPECT_EQ(asks(), 2);
    ASSERT_EQ(p.queue().size(), 160);
    EXPECT_EQ(sorted(keys(p.queue().mid(100))), sorted(songs.mid(100, 60)));
    EXPECT_EQ(p.index(), 75);

    // A fetch of queued songs only adds nothing, and the next change fetches again.
    answer(songs.mid(0, 100));
    p.playAt(140);
    ASSERT_TRUE(idle(p));
    EXPECT_EQ(asks(), 3);
    EXPECT_EQ(p.queue().size(), 160);
    p.seek(1000);
    EXPECT_TRUE(PlaybackProbe::stationBusy(p));
    ASSERT_TRUE(idle(p));
    EXPECT_EQ(asks(), 4);
    EXPECT_EQ(p.queue().size(), 160);
}

TEST_F(Radio, ARestoredSongStationTopsUpAfterRelaunch) {
    answer(songs.mid(0, 100));
    {
        auto &p = start();
        testutil::await(p.startSongRadio());
        p.playAt(90);
        ASSERT_TRUE(idle(p)); // asked, and nothing new came
        EXPECT_EQ(p.queue().size(), 100);
        delays.advance(PlaybackManager::saveDelayMs);
        p.waitForQueueWrites();
    }
    answer(songs.mid(100, 50));
    auto &q = start();
    EXPECT_EQ(q.station(), (Station{Station::Kind::songs, {}}));
    EXPECT_EQ(q.index(), 90);
    ASSERT_EQ(q.queue().size(), 100);
    q.play();
    EXPECT_TRUE(PlaybackProbe::stationBusy(q));
    ASSERT_TRUE(idle(q));
    EXPECT_EQ(asks(), 3);
    ASSERT_EQ(q.queue().size(), 150);
    EXPECT_EQ(sorted(keys(q.queue().mid(100))), sorted(songs.mid(100, 50)));
}

TEST_F(Radio, AlbumRadioPassesOverEmptyAlbumsThenKeepsNineToFortyAlbumsAhead) {
    emptyFirst = 3;
    auto &p = start();
    testutil::await(p.startAlbumRadio());
    ASSERT_TRUE(p.station());
    ASSERT_EQ(p.station()->kind, Station::Kind::albums);
    const QStringList deck = p.station()->albumKeys;
    const QString first = p.queue().value(0).track.albumKey.value_or(QString());
    QStringList passed;
    {
        std::lock_guard g(lock);
        passed = emptied;
    }
    // The three empty albums came first and were passed over; every other album is playing or in the deck.
    ASSERT_EQ(passed.size(), 3);
    EXPECT_FALSE(passed.contains(first));
    EXPECT_EQ(deck.size(), albums.size() - 4);
    EXPECT_EQ(sorted(deck + passed + QStringList{first}), sorted(albums));
    EXPECT_EQ(p.index(), 0);

    // The first top-up queues the next eight albums of the deck, each album's songs in the server's order.
    ASSERT_TRUE(idle(p));
    EXPECT_EQ(albumsFrom(p, 0), QStringList{first} + deck.mid(0, 8));
    EXPECT_EQ(p.station()->albumKeys, deck.mid(8));
    QStringList expected;
    for (const QString &album : albumsFrom(p, 0))
        expected += fake->albumTrackKeys(album);
    EXPECT_EQ(keys(p.queue()), expected);

    // The current item unchanged with nine albums ahead: no fetch.
    const int asked = albumRequests();
    p.seek(1000);
    EXPECT_FALSE(PlaybackProbe::stationBusy(p));
    EXPECT_EQ(albumRequests(), asked);

    // One more album for each new current item, until forty lie ahead.
    for (int k = 1; k <= 31; ++k) {
        p.playAt(k % 2);
        ASSERT_TRUE(testutil::spinUntil([&] {
            return !PlaybackProbe::stationBusy(p) && albumsFrom(p, p.index()).size() == 9 + k;
        })) << "change "
            << k;
    }
    EXPECT_EQ(p.station()->albumKeys, deck.mid(39));
    p.playAt(0);
    EXPECT_FALSE(PlaybackProbe::stationBusy(p));
    EXPECT_EQ(albumsFrom(p, 0).size(), 40);
}

TEST_F(Radio, AnEmptyDeckIsDealtAgainFromTheLibrary) {
    auto &p = start();
    testutil::await(p.startAlbumRadio());
    ASSERT_TRUE(idle(p));
    // Relaunched with one album queued and none left to deal: the top-up deals the library again.
    const SavedQueue saved{
        p.queue().mid(0, 3), std::nullopt, 0, 0, RepeatMode::Off, {}, Station{Station::Kind::albums, {}}};
    writeFile("queue.json", QJsonDocument(saved.toJson()).toJson());
    auto &q = start();
    ASSERT_EQ(q.queue().size(), 3);
    const int asked = albumRequests();
    q.play();
    ASSERT_TRUE(idle(q));
    const QStringList ahead = albumsFrom(q, 0);
    EXPECT_EQ(ahead.size(), 9);
    ASSERT_TRUE(q.station());
    const QStringList deck = q.station()->albumKeys;
    EXPECT_EQ(deck.size() + (albumRequests() - asked), albums.size());
    for (const QString &album : ahead.mid(1))
        EXPECT_FALSE(deck.contains(album)) << album.toStdString();
}

// Rows: the albums of a restored queue, counted as the station tops up after a relaunch.
TEST_F(Radio, ARestoredAlbumStationCountsAlbumsWithoutKeysByTitle) {
    struct Case {
        const char *name;
        int keyed;           // items of albums "k0", "k1", ... from the current one on
        QStringList keyless; // then items without album key, with these album titles
        bool fetches;        // one album is owed for the current item, and 39 lie ahead
    };
    const Case cases[] = {
        {"two albums of one title and no key count once", 38, {"Same", "Same"}, true},
        {"albums of two titles and no key count twice", 38, {"One", "Two"}, false},
        {"a title that reads like a key is another album", 39, {"k5"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QueueItem> items;
        for (int i = 0; i < c.keyed; ++i)
            items << QueueItem{i + 1, track(i + 1, QStringLiteral("k%1").arg(i)), std::nullopt};
        for (const QString &title : c.keyless) {
            Track t = track(int(items.size()) + 1);
            t.album = title;
            items << QueueItem{items.size() + 1, t, std::nullopt};
        }
        const Station station{Station::Kind::albums, albums.mid(0, 5)};
        const SavedQueue saved{items, std::nullopt, 0, 0, RepeatMode::Off, {}, station};
        writeFile("queue.json", QJsonDocument(saved.toJson()).toJson());
        auto &p = start();
        ASSERT_EQ(p.station(), station);
        const int asked = albumRequests();
        p.play();
        if (!c.fetches) {
            EXPECT_FALSE(PlaybackProbe::stationBusy(p));
            EXPECT_EQ(albumRequests(), asked);
            EXPECT_EQ(p.queue(), items);
            continue;
        }
        ASSERT_TRUE(idle(p));
        EXPECT_EQ(albumRequests(), asked + 1);
        EXPECT_EQ(keys(p.queue().mid(items.size())), fake->albumTrackKeys(albums[0]));
        EXPECT_EQ(p.station(), (Station{Station::Kind::albums, albums.mid(1, 4)}));
    }
}

TEST_F(Radio, PlayTracksDuringAnAlbumTopUpKeepsItsAlbumsOut) {
    auto &p = start();
    testutil::await(p.startAlbumRadio());
    ASSERT_TRUE(idle(p));
    {
        std::lock_guard g(lock);
        holdMs = 400;
    }
    const int asked = albumRequests();
    p.playAt(1);
    ASSERT_TRUE(PlaybackProbe::stationBusy(p));
    ASSERT_TRUE(testutil::spinUntil([&] { return albumRequests() > asked; }));
    p.playTracks({track(1), track(2)});
    EXPECT_FALSE(p.station());
    EXPECT_FALSE(PlaybackProbe::stationBusy(p));
    ASSERT_EQ(keys(p.queue()), (QStringList{"1", "2"}));
    // The held answer comes and goes.
    testutil::spinFor(900);
    EXPECT_EQ(keys(p.queue()), (QStringList{"1", "2"}));
    EXPECT_FALSE(p.station());
}

// Rows: starts that find nothing, or fail; queue and station stay as they were.
TEST_F(Radio, AStartThatFindsNothingChangesNothing) {
    const QString none = QStringLiteral("No music found in your library");
    struct Case {
        const char *name;
        bool albumRadio;
        Listing listing;
        bool noTracks;
        bool empty; // the error is the empty library's, else the fetch's own
    };
    const Case cases[] = {
        {"song radio over an empty library", false, Listing::empty, false, true},
        {"album radio over an empty library", true, Listing::empty, false, true},
        {"album radio whose albums hold no songs", true, Listing::normal, true, true},
        {"song radio whose fetch fails", false, Listing::failing, false, false},
        {"album radio whose listing and random albums fail", true, Listing::failing, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard g(lock);
            listing = Listing::normal;
            noTracks = false;
        }
        auto &p = start();
        p.playTracks({track(1), track(2), track(3)});
        p.playAt(1);
        const QList<QueueItem> before = p.queue();
        {
            std::lock_guard g(lock);
            listing = c.listing;
            noTracks = c.noTracks;
        }
        QString error;
        try {
            testutil::await(c.albumRadio ? p.startAlbumRadio() : p.startSongRadio());
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        ASSERT_FALSE(error.isEmpty());
        if (c.empty)
            EXPECT_EQ(error, none);
        else
            EXPECT_NE(error, none);
        EXPECT_EQ(p.queue(), before);
        EXPECT_EQ(p.index(), 1);
        EXPECT_FALSE(p.station());

        // The screens' start shows the same text as the player's message.
        c.albumRadio ? p.playAlbumRadio() : p.playSongRadio();
        ASSERT_TRUE(testutil::spinUntil([&] { return p.message().has_value(); }));
        EXPECT_EQ(p.message()->text, error);
        EXPECT_EQ(p.queue(), before);
    }
}
