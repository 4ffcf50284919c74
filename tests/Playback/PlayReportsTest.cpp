// The play reports on their own, over a player the test sets and a clock it moves: the loop at its
// interval, the timeline at a given position, and the scrobble's rules, read from the fake media server's
// request log.
#include "LoadingFixture.h"

#include "Playback/PlayReports.h"

namespace {

// The player is nothing but the fields below: PlayReports asks for them through callbacks, so a
// test assigns a field and the next report sees it. A report is observed twice, in told as soon as
// it is made and in the fake server's log once its request has arrived.
struct PlayReportsFixture : LoadingFixture {
    void SetUp() override {
        LoadingFixture::SetUp();
        // Makes the client, which has to exist before plex.get() is handed over below.
        services();
        item = QueueItem{1, track(7), std::nullopt};
        // The callbacks read the fields at each call. An empty item becomes a null pointer,
        // meaning that nothing is current.
        reports = std::make_unique<PlayReports>(
            PlayReports::Player{[this] { return item ? &*item : nullptr; }, [this] { return position; },
                                [this] { return duration; }, [this] { return wantsSound; },
                                [this] { return engineOnItem; }},
            plex.get(), &delays, &context, cancel);
        // Same "state@ms" form as sent(), so the two lists can be compared directly.
        reports->reported = [this](const QString &state, qint64 ms) { told << state + "@" + QString::number(ms); };
    }
    void TearDown() override {
        // The reports were given plain pointers to the client and the delays, so they go first.
        reports.reset();
        cancel.cancel(); // requests under way end before the client goes
        LoadingFixture::TearDown();
    }
    QStringList sent() const {
        QStringList out;
        for (const QUrlQuery &q : fakePlex->timelines())
            out << q.queryItemValue("state") + "@" + q.queryItemValue("time");
        return out;
    }
    std::optional<QueueItem> item;
    qint64 position = 30000;
    qint64 duration = 200000;
    bool wantsSound = true;
    bool engineOnItem = true;
    // Bounds the life of the loop: once it is destroyed, no further tick reports.
    QObject context;
    CancelToken cancel;
    QStringList told;
    std::unique_ptr<PlayReports> reports;
};

} // namespace

TEST_F(PlayReportsFixture, LoopReportsPlayingWhileSoundIsWantedAndPausedWhileHeld) {
    reports->start();
    // One millisecond short of the interval, then the last one: this pins the first report to the
    // end of the interval, not to start().
    delays.advance(PlayReports::intervalMs - 1);
    EXPECT_TRUE(told.isEmpty());
    delays.advance(1);
    EXPECT_EQ(told, QStringList{"playing@30000"});
    wantsSound = false;
    position = 40000;
    delays.advance(3 * PlayReports::intervalMs); // held: it keeps checking in
    EXPECT_EQ(told, (QStringList{"playing@30000", "paused@40000", "paused@40000", "paused@40000"}));
    told.clear();
    wantsSound = true;
    item.reset(); // nothing current: nothing to report
    delays.advance(PlayReports::intervalMs);
    EXPECT_TRUE(told.isEmpty());
    // The pause of the first item was reported because it had been reported as playing. This new
    // item has not been, so the same held state stays silent until sound is wanted.
    item = QueueItem{2, track(8), std::nullopt};
    wantsSound = false;
    delays.advance(PlayReports::intervalMs); // held, but never reported as playing: nothing
    EXPECT_TRUE(told.isEmpty());
    wantsSound = true;
    delays.advance(PlayReports::intervalMs);
    EXPECT_EQ(told, QStringList{"playing@40000"});
    // One playing and three paused for the first item, one playing for the second: 5 requests,
    // though told was cleared in between. They travel through the event loop, hence the wait.
    ASSERT_TRUE(testutil::spinUntil([&] { return fakePlex->timelines().size() == 5; }));
    EXPECT_EQ(fakePlex->timelines().last().queryItemValue("ratingKey"), "8");
    // Another item takes its place: stopped where it was, once; nothing more for it after.
    reports->leave(45000);
    // The second call must add nothing, and the held ticks after it must not report "paused":
    // leaving also ends the item's standing as reported.
    reports->leave(46000);
    wantsSound = false;
    delays.advance(2 * PlayReports::intervalMs);
    EXPECT_EQ(told, (QStringList{"playing@40000", "stopped@45000"}));
}

TEST_F(PlayReportsFixture, TimelineAtAGivenPosition) {
    reports->timeline("stopped", 123456);
    // Without a position the player's own is used, here the fixture's 30000.
    reports->timeline("paused");
    EXPECT_EQ(told, (QStringList{"stopped@123456", "paused@30000"}));
    ASSERT_TRUE(testutil::spinUntil([&] { return fakePlex->timelines().size() == 2; }));
    EXPECT_EQ(sent(), told);
}

TEST_F(PlayReportsFixture, ContextGoneEndsTheLoop) {
    // Only the context is destroyed while the loop object lives on, so the silence afterwards
    // comes from the context. The fixture's own reports are never started here and add no calls.
    auto gone = std::make_unique<QObject>();
    PlayReports loop(PlayReports::Player{[this] { return &*item; }, [] { return qint64(5); }, [] { return qint64(0); },
                                         [] { return true; }, [] { return true; }},
                     plex.get(), &delays, gone.get(), cancel);
    int calls = 0;
    loop.reported = [&](const QString &, qint64) { ++calls; };
    loop.start();
    delays.advance(PlayReports::intervalMs);
    EXPECT_EQ(calls, 1);
    gone.reset();
    delays.advance(5 * PlayReports::intervalMs);
    EXPECT_EQ(calls, 1);
}

// Rows: what was heard when the report goes, and whether the item counts as played. Each row plays an
// item of its own: requests may arrive in any order, so the scrobbles are told apart by key.
TEST_F(PlayReportsFixture, ScrobbleRules) {
    struct Case {
        const char *name;
        std::function<void()> act;
        int scrobbles;
    };
    const Case cases[] = {
        {"playing at 90 % is not more than 90 %",
         [&] {
             // The length is 200000, so 90 % is exactly 180000; the next row goes one millisecond
             // further.
             position = 180000;
             reports->timeline("playing");
         },
         0},
        {"playing just past 90 %",
         [&] {
             position = 180001;
             reports->timeline("playing");
         },
         1},
        {"once per play",
         [&] {
             // The first report scrobbles; the second one and the direct call find the play
             // already counted.
             position = 190000;
             reports->timeline("playing");
             reports->timeline("playing");
             reports->scrobble();
         },
         1},
        {"a new play counts again",
         [&] {
             position = 190000;
             reports->timeline("playing");
             reports->newPlay();
             reports->timeline("playing");
         },
         2},
        {"paused past 90 % never scrobbles",
         [&] {
             position = 190000;
             reports->timeline("paused");
         },
         0},
        {"under half while the engine plays the item is held back",
         [&] {
             // 90000 of 200000 is 45 %. The next row keeps that position and changes only
             // engineOnItem, which alone turns the result.
             position = 90000;
             reports->scrobble();
         },
         0},
        {"under half at a hand-over counts",
         [&] {
             position = 90000;
             engineOnItem = false;
             reports->scrobble();
         },
         1},
        {"half heard counts",
         [&] {
             // Exactly 50 %, with the engine still on the item: the limit itself counts.
             position = 100000;
             reports->scrobble();
         },
         1},
        {"an unknown length counts",
         [&] {
             position = 0;
             duration = 0;
             reports->scrobble();
         },
         1},
    };
    // Rows that expect no scrobble leave no key here, so an unwanted one shows up as an extra key
    // in got.
    QMap<QString, int> expected;
    int total = 0;
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::number(100 + row++);
        // newPlay() is not called between rows: the change of item alone has to make a scrobble
        // possible again. The first row gets key 100 and uid 1, as row has already been raised.
        item = QueueItem{row, track(7), std::nullopt};
        item->track.ratingKey = key;
        position = 30000;
        // Rows change these fields and leave them so, which is why each starts from the defaults
        // again.
        duration = 200000;
        engineOnItem = true;
        c.act();
        if (c.scrobbles)
            expected[key] = c.scrobbles;
        total += c.scrobbles;
    }
    // The rows add up to 7. Waiting for at least that many lets a surplus scrobble end the wait
    // and fail in the comparison.
    ASSERT_TRUE(testutil::spinUntil([&] { return fakePlex->scrobbles().size() >= total; }));
    QMap<QString, int> got;
    for (const QString &key : fakePlex->scrobbles())
        ++got[key];
    EXPECT_EQ(got, expected);
}

TEST_F(PlayReportsFixture, NoServerNoReport) {
    // Has to follow services() in SetUp, which stores a server of its own when it finds none.
    ServerList::setServers(*settings, {});
    plexPeer.clearRequests();
    position = 190000;
    reports->start();
    delays.advance(PlayReports::intervalMs);
    reports->timeline("stopped", 5);
    reports->timeline("playing");
    // Neither the loop nor a direct call, with or without a position, gets as far as the reported
    // callback.
    EXPECT_TRUE(told.isEmpty());
}
