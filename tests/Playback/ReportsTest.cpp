// What the media server hears: "playing", "paused" and "stopped" reports, and a scrobble once per play
// when enough of an item was heard. Read from the fake Plex's request log.
#include "LoadingFixture.h"

namespace {

struct Reports : LoadingFixture {
    void SetUp() override {
        LoadingFixture::SetUp();
        // Part 7 never answers: its item stays loading, its position the one the test sets.
        plexPeer.route("GET", "/library/parts/7/*", [](const FakeRequest &) {
            FakeResponse r;
            r.blackHole = true;
            return r;
        });
    }
    // A song of 200 s that never opens.
    static Track stuck(int n = 7) {
        Track t = track(7);
        t.ratingKey = QString::number(n);
        return t;
    }
    QStringList states() const {
        QStringList out;
        for (const QUrlQuery &q : fakePlex->timelines())
            out << q.queryItemValue("state") + "@" + q.queryItemValue("time");
        return out;
    }
    // Waits for `n` reports in the log.
    bool reports(int n) {
        return testutil::spinUntil([&] { return int(fakePlex->timelines().size()) >= n; });
    }
    // Requests go out in order: once a later report has arrived, an earlier scrobble would have too.
    bool settledAfterReport(PlaybackManager &p) {
        const int before = int(fakePlex->timelines().size());
        p.pause();
        return reports(before + 1);
    }
    void tick() { delays.advance(PlaybackManager::reportIntervalMs); }
};

} // namespace

TEST_F(Reports, PlayingEveryTenSecondsWhileWantedPausedWhileHeld) {
    auto &p = makeFast();
    p.playTracks({stuck()});
    EXPECT_TRUE(p.buffering());
    p.seek(30000);
    delays.advance(PlaybackManager::reportIntervalMs - 1);
    testutil::spinFor(50);
    EXPECT_TRUE(fakePlex->timelines().isEmpty());
    delays.advance(1);
    ASSERT_TRUE(reports(1));
    p.seek(40000);
    tick();
    ASSERT_TRUE(reports(2));
    EXPECT_EQ(states(), (QStringList{"playing@30000", "playing@40000"})); // while buffering too
    const QUrlQuery first = fakePlex->timelines().first();
    EXPECT_EQ(first.queryItemValue("ratingKey"), "7");
    EXPECT_EQ(first.queryItemValue("duration"), "200000");
    p.pause();
    ASSERT_TRUE(reports(3));
    // A long pause keeps checking in, so the server keeps the session.
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_TRUE(reports(6));
    EXPECT_EQ(states(), (QStringList{"playing@30000", "playing@40000", "paused@40000", "paused@40000", "paused@40000",
                                     "paused@40000"}));
    // Stopped, nothing more.
    p.stop();
    ASSERT_TRUE(reports(7));
    for (int i = 0; i < 3; ++i)
        tick();
    testutil::spinFor(100);
    EXPECT_EQ(states().size(), 7);
    EXPECT_EQ(states().last(), "stopped@40000");
    EXPECT_TRUE(fakePlex->scrobbles().isEmpty());
}

// Another song taking the place of one the server heard about stops that one where it was, not where the
// last report found it.
TEST_F(Reports, AnotherSongStopsTheFirstWhereItWas) {
    auto &p = makeFast();
    p.playTracks({stuck(7), stuck(8)});
    p.seek(30000);
    tick();
    ASSERT_TRUE(reports(1));
    p.seek(36000);
    p.next();
    ASSERT_TRUE(reports(2));
    EXPECT_EQ(states(), (QStringList{"playing@30000", "stopped@36000"}));
    EXPECT_EQ(fakePlex->timelines().at(1).queryItemValue("ratingKey"), "7");
}

// A song stopped while it still opens was never reported playing: the server hears no stop for it.
TEST_F(Reports, StoppingASongStillOpeningTellsTheServerNothing) {
    auto &p = makeFast();
    p.playTracks({stuck(7)});
    ASSERT_TRUE(p.buffering());
    p.stop();
    // A later report has gone out: an earlier stop would have, too.
    p.playTracks({stuck(8)});
    p.pause();
    ASSERT_TRUE(reports(1));
    testutil::spinFor(50);
    EXPECT_EQ(states(), QStringList{"paused@0"});
    EXPECT_EQ(fakePlex->timelines().at(0).queryItemValue("ratingKey"), "8");
}

// The program's end stops the song where it was heard, and waits until the server has it.
TEST_F(Reports, QuitStopsTheSongWhereItWasHeard) {
    auto &p = makeFast();
    p.playTracks({song(0, makeAudio(QStringLiteral("q0.flac"), 440, 2.0))});
    ASSERT_TRUE(reports(1));
    ASSERT_TRUE(playUntil(p, [&] { return p.positionMs() >= 300; }));
    const qint64 before = p.positionMs();
    bool done = false;
    p.quit([&] { done = true; });
    EXPECT_FALSE(p.playWhenReady());
    ASSERT_TRUE(testutil::spinUntil([&] { return done; })) << "answered, without the clock moving";
    ASSERT_EQ(states().size(), 2);
    const QUrlQuery stop = fakePlex->timelines().at(1);
    EXPECT_EQ(stop.queryItemValue("state"), "stopped");
    const qint64 at = stop.queryItemValue("time").toLongLong();
    EXPECT_GE(at, before);
    // What the engine holds once paused, give or take the chunk a position is read within.
    EXPECT_LE(at, p.positionMs() + 1000 * StemEngine::kChunkFrames / 44100 + 1);
    EXPECT_EQ(stop.queryItemValue("ratingKey"), "0");
}

TEST_F(Reports, ScrobbleThresholdTable) {
    struct Case {
        const char *name;
        std::function<void(PlaybackManager &)> act;
        QStringList scrobbles;
    };
    const std::vector<Case> cases = {
        {"90 % is not more than 90 %",
         [&](PlaybackManager &p) {
             p.seek(180000);
             tick();
         },
         {}},
        {"just past 90 %",
         [&](PlaybackManager &p) {
             p.seek(180001);
             tick();
         },
         {"7"}},
        {"once per play",
         [&](PlaybackManager &p) {
             p.seek(185000);
             tick();
             p.seek(195000);
             tick();
         },
         {"7"}},
        {"paused past 90 % never scrobbles",
         [&](PlaybackManager &p) {
             p.seek(190000);
             p.pause();
         },
         {}},
        {"next at 60 s leaves the item unscrobbled",
         [&](PlaybackManager &p) {
             p.seek(60000);
             p.next();
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = fakePlex->scrobbles().size();
        auto &p = makeFast();
        p.playTracks({stuck(), stuck(8)});
        c.act(p);
        ASSERT_TRUE(settledAfterReport(p));
        testutil::spinFor(50);
        EXPECT_EQ(fakePlex->scrobbles().mid(before), c.scrobbles);
        pm.reset();
    }
}

// A natural hand-over scrobbles the outgoing item even before half of it: the engine already plays
// the next one. Under repeat One every play of the item counts.
TEST_F(Reports, HandOversScrobbleEachPlay) {
    QList<Track> list;
    for (int i = 0; i < 2; ++i)
        list << song(i, makeAudio(QStringLiteral("h%1.flac").arg(i), 400 + 100 * i, 0.6));
    auto &p = makeFast();
    p.playTracks(list);
    ASSERT_TRUE(playUntil(
        p, [&] { return p.index() == 1; }, 20000));
    EXPECT_TRUE(testutil::spinUntil([&] { return fakePlex->scrobbles() == QStringList{"0"}; }))
        << fakePlex->scrobbles().join(',').toStdString();
    EXPECT_TRUE(states().first().startsWith(QStringLiteral("playing@"))); // the start of item 0

    auto &q = makeFast();
    q.setRepeat(RepeatMode::One);
    q.playTracks({list[0]});
    int transitions = 0;
    qint64 token = -1;
    ASSERT_TRUE(playUntil(
        q,
        [&] {
            // Each play is a new session: a new token (an end that reopens passes through -1).
            if (PlaybackProbe::currentToken(q) > token) {
                token = PlaybackProbe::currentToken(q);
                ++transitions;
            }
            return transitions >= 3; // the first start and two plays again
        },
        30000));
    // Two ends of item 0 under repeat One, besides the scrobble of the first list.
    EXPECT_TRUE(testutil::spinUntil([&] { return fakePlex->scrobbles().size() >= 3; }))
        << fakePlex->scrobbles().join(',').toStdString();
    EXPECT_EQ(fakePlex->scrobbles().mid(1, 2), (QStringList{"0", "0"}));
}

TEST_F(Reports, NoServerNoRequest) {
    auto &p = makeFast();
    ServerList::setServers(*settings, {});
    plexPeer.clearRequests();
    QStringList told;
    QObject::connect(&p, &PlaybackManager::timelineReported, [&](const QString &s, qint64) { told << s; });
    p.playTracks({stuck()});
    p.seek(190000);
    tick();
    p.pause();
    p.play();
    tick();
    p.stop();
    testutil::spinFor(100);
    EXPECT_TRUE(told.isEmpty());
    for (const auto &r : plexPeer.requests())
        EXPECT_FALSE(r.path.startsWith("/:/")) << r.path.toStdString();
}
