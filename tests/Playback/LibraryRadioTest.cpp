// Library radio on its own, over a queue the test holds and a fake media library: a station's first
// songs and album, the top-ups as the queue runs short, and a new station dropping a top-up under way.
#include "LoadingFixture.h"

#include "Playback/LibraryRadio.h"

#include <QRandomGenerator>
#include <QSet>

namespace {

struct LibraryRadioFixture : LoadingFixture {
    // 30 artists with 2 albums of 3 songs: 60 albums, 180 songs.
    FakePlex::Options plexOptions() const override {
        FakePlex::Options o;
        o.seed = 3;
        o.sections = {FakePlex::music("1", 30, 2, 3)};
        return o;
    }
    void SetUp() override {
        LoadingFixture::SetUp();
        services();
        radio = std::make_unique<LibraryRadio>(
            plex.get(), &random, &context,
            LibraryRadio::Player{[this]() -> const QList<QueueItem> & { return queue; }, [this] { return index; },
                                 [this](const QList<Track> &tracks) {
                                     ++appends;
                                     for (const Track &t : tracks)
                                         queue << QueueItem{nextUid++, t, std::nullopt};
                                 },
                                 [this] { ++stationChanges; }});
    }
    void TearDown() override {
        radio.reset();
        LoadingFixture::TearDown();
    }
    void hold(int count) {
        queue.clear();
        for (int i = 0; i < count; ++i) {
            Track t = track(i, QStringLiteral("a%1").arg(i));
            t.ratingKey = QStringLiteral("held%1").arg(i); // none of the library's
            queue << QueueItem{nextUid++, t, std::nullopt};
        }
    }
    bool idle() {
        return testutil::spinUntil([&] { return !radio->busy(); });
    }
    QStringList keys() const {
        QStringList out;
        for (const QueueItem &i : queue)
            out << i.track.ratingKey;
        return out;
    }
    // Distinct albums from the current item to the end.
    int albumsAhead() const {
        QSet<QString> albums;
        for (qsizetype i = index; i < queue.size(); ++i)
            albums << queue[i].track.albumKey.value_or(QString());
        return int(albums.size());
    }

    QObject context;
    QRandomGenerator random{7};
    QList<QueueItem> queue;
    int index = 0;
    qint64 nextUid = 1;
    int appends = 0;
    int stationChanges = 0;
    std::unique_ptr<LibraryRadio> radio;
};

} // namespace

TEST_F(LibraryRadioFixture, FirstSongsAndFirstAlbum) {
    const QList<Track> songs = testutil::await(radio->firstSongs());
    EXPECT_EQ(songs.size(), LibraryRadio::songs);
    const auto [tracks, deck] = testutil::await(radio->firstAlbum());
    ASSERT_EQ(tracks.size(), 3);
    const QStringList albums = fakePlex->albumKeys("1");
    EXPECT_EQ(deck.size(), albums.size() - 1);
    QSet<QString> dealt(deck.begin(), deck.end());
    dealt << *tracks.first().albumKey;
    EXPECT_EQ(dealt, QSet<QString>(albums.begin(), albums.end()));
    EXPECT_FALSE(radio->station()); // a start leaves the station to the player
}

// Rows: items held from the current one to the end, and whether song radio tops the queue up.
TEST_F(LibraryRadioFixture, SongStationTopsUpWithinTwentyFiveOfTheEnd) {
    struct Case {
        int count;
        int index;
        bool tops;
    };
    const Case cases[] = {{26, 0, false}, {25, 0, true}, {30, 5, true}, {30, 4, false}, {1, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, at " << c.index);
        hold(c.count);
        index = c.index;
        appends = 0;
        EXPECT_TRUE(radio->set(Station{Station::Kind::songs, {}}));
        radio->topUp();
        EXPECT_EQ(radio->busy(), c.tops);
        ASSERT_TRUE(idle());
        EXPECT_EQ(appends, c.tops ? 1 : 0);
        EXPECT_EQ(queue.size(), c.tops ? c.count + LibraryRadio::songs : c.count);
        const QStringList all = keys();
        EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size()); // nothing queued twice
        EXPECT_TRUE(radio->set(std::nullopt));
    }
}

TEST_F(LibraryRadioFixture, ANewStationDropsATopUpUnderWay) {
    hold(3);
    ASSERT_TRUE(radio->set(Station{Station::Kind::songs, {}}));
    radio->topUp();
    ASSERT_TRUE(radio->busy());
    radio->topUp();                                              // one at a time
    EXPECT_FALSE(radio->set(Station{Station::Kind::songs, {}})); // the same station, but a new start
    EXPECT_FALSE(radio->busy());
    // The next top-up lands; the dropped one never does.
    radio->topUp();
    ASSERT_TRUE(idle());
    // The dropped fetch was sent first; a wrong landing of it would show within this bound.
    EXPECT_FALSE(testutil::spinUntil([&] { return appends > 1; }, 300));
    EXPECT_EQ(appends, 1);
    EXPECT_EQ(queue.size(), 3 + LibraryRadio::songs);
}

TEST_F(LibraryRadioFixture, AlbumStationKeepsNineAlbumsAheadFromItsDeck) {
    const QStringList albums = fakePlex->albumKeys("1");
    hold(1);
    ASSERT_TRUE(radio->set(Station{Station::Kind::albums, albums.mid(0, 20)}));
    radio->topUp();
    ASSERT_TRUE(idle());
    EXPECT_EQ(albumsAhead(), LibraryRadio::minAlbums);
    // The albums came off the front of the deck, which the player is told of.
    EXPECT_EQ(radio->station(), (Station{Station::Kind::albums, albums.mid(LibraryRadio::minAlbums - 1, 20 - 8)}));
    EXPECT_EQ(stationChanges, 1);
    // Nine ahead: nothing more until the current item moves on.
    radio->topUp();
    EXPECT_FALSE(radio->busy());
    index = 1;
    radio->topUp();
    ASSERT_TRUE(idle());
    EXPECT_EQ(albumsAhead(), LibraryRadio::minAlbums);
    EXPECT_EQ(queue.size(), 1 + 3 * LibraryRadio::minAlbums);
    EXPECT_EQ(stationChanges, 2);
}
