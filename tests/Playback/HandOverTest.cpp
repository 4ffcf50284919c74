// The next item: when it is opened, the crossfade into it, the items cached after it, and the player's
// side of the engine's transition, end and error events.
#include "LoadingFixture.h"

namespace {

// Ties songs to the requests they cause: song number i is served as part i, so requestsOf(i) tells
// when that song was fetched, and playing() brings the player to the point from which the next
// item is considered.
struct HandOver : LoadingFixture {
    // `count` original-only songs of `seconds` each, on albums named by `albums` (empty: none).
    QList<Track> songs(int count, double seconds = 2.0, const QStringList &albums = {}) {
        QList<Track> out;
        for (int i = 0; i < count; ++i) {
            // Each song gets its own file name and its own tone setting, 300 for the first, 350
            // for the second and so on, so no two share content.
            const QString file = makeAudio(QStringLiteral("s%1.flac").arg(i), 300 + 50 * i, seconds);
            // value() gives a null string past the end of the list, so a short or empty album list
            // is allowed.
            out << song(i, file, albums.value(i));
        }
        return out;
    }
    // Requests for part `n`, in arrival order, as indexes into the whole log.
    QList<int> requestsOf(int n) const {
        // The indexes count requests for other parts as well, which is what lets two songs'
        // requests be compared for order.
        QList<int> out;
        const auto all = plexPeer.requests();
        for (int i = 0; i < int(all.size()); ++i)
            if (all[size_t(i)].path.startsWith(QStringLiteral("/library/parts/%1/").arg(n)))
                out << i;
        return out;
    }
    // Both conditions are needed: the engine may still be playing one song while the player loads
    // another.
    bool playing(PlaybackManager &p) {
        return playUntil(p, [&] { return p.engine()->playing() && !PlaybackProbe::loading(p); });
    }
    // A member, so that it outlives the players whose message listeners append to it.
    QStringList reported;
};

} // namespace

TEST_F(HandOver, TheNextItemOpensOnlyOnceTheCurrentIsPlayingAndComplete) {
    const QList<Track> list = songs(2, 4.0);
    settings->setPrecacheCount(1);
    partThrottle = 60000; // the current song takes a while to arrive
    auto &p = makeFast();
    p.playTracks(list);
    const QString current = PlaybackManager::plexKey(list[0]);
    bool earlyRequest = false;
    ASSERT_TRUE(testutil::spinUntil([&] {
        // Has to be watched while waiting: once the current song is complete, nothing in the cache
        // shows that the request came too soon.
        if (!cache->isComplete(current) && !requestsOf(1).isEmpty())
            earlyRequest = true;
        return !PlaybackProbe::queuedUids(p).isEmpty();
    })) << "the next item was never prepared";
    EXPECT_FALSE(earlyRequest);
    EXPECT_TRUE(cache->isComplete(current));
    EXPECT_EQ(PlaybackProbe::queuedUids(p), QList<qint64>{p.queue()[1].uid});
    // Even the last request for the current song came before the first for the next one.
    EXPECT_GT(requestsOf(1).front(), requestsOf(0).back());
}

TEST_F(HandOver, CrossfadeLengths) {
    const QList<Track> list = songs(1, 1.0, {"A"});
    auto &p = makeFast();
    p.playTracks(list);
    // Copies of the playing song that differ in the album alone, so the album is what decides
    // between them.
    Track otherAlbum = list[0], sameAlbum = list[0], noAlbum = list[0];
    otherAlbum.albumKey = QStringLiteral("B");
    noAlbum.albumKey.reset();
    struct Case {
        int seconds;
        bool sweet;
        Track into;
        int ms;
    };
    // Sweet fades drop the crossfade only between songs of the same known album. A song without an
    // album fades as into another one, and a setting of 0 seconds gives no fade in any case here.
    const std::vector<Case> cases{
        {4, true, otherAlbum, 4000}, {4, true, sameAlbum, 0},  {4, false, sameAlbum, 4000},
        {4, true, noAlbum, 4000},    {0, true, otherAlbum, 0}, {1, true, otherAlbum, 1000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.seconds << " s, sweet " << k.sweet << ", album "
                                        << k.into.albumKey.value_or("-").toStdString());
        // The same player answers for each case, so a changed setting must take effect without
        // building it again.
        settings->setCrossfadeSec(k.seconds);
        settings->setSweetFades(k.sweet);
        EXPECT_EQ(PlaybackProbe::fadeMs(p, k.into), k.ms);
    }
}

TEST_F(HandOver, UpcomingIndexFollowsTheRepeatMode) {
    const QList<Track> list = songs(3, 1.0);
    auto &p = makeFast();
    p.playTracks(list);
    struct Case {
        RepeatMode mode;
        int index;
        std::optional<int> upcoming;
    };
    // In a queue of three, index 2 is the last: Off has nothing after it, All wraps round to 0,
    // and One names the current index itself.
    const std::vector<Case> cases{
        {RepeatMode::Off, 0, 1}, {RepeatMode::Off, 2, std::nullopt}, {RepeatMode::All, 2, 0}, {RepeatMode::One, 1, 1},
        {RepeatMode::All, 1, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.mode) << " at " << k.index);
        p.setRepeat(k.mode);
        p.playAt(k.index);
        EXPECT_EQ(PlaybackProbe::upcomingIndex(p), k.upcoming);
    }
}

TEST_F(HandOver, RepeatOnePreparesTheSameItem) {
    const QList<Track> list = songs(2);
    auto &p = makeFast();
    // Set before the queue starts, so that song 1 is never the upcoming item and a request for it
    // would be a mistake.
    p.setRepeat(RepeatMode::One);
    p.playTracks(list);
    ASSERT_TRUE(playing(p));
    ASSERT_TRUE(testutil::spinUntil([&] { return !PlaybackProbe::queuedUids(p).isEmpty(); }));
    // The prepared session is a second one for the same queue item, hence the same uid as the
    // current song.
    EXPECT_EQ(PlaybackProbe::queuedUids(p), QList<qint64>{p.queue()[0].uid});
    EXPECT_TRUE(requestsOf(1).isEmpty());
}

// Each item after the next is fetched whole before the following one is asked for.
TEST_F(HandOver, PrecachingFetchesTheItemsAheadOneAtATimeInOrder) {
    const QList<Track> list = songs(7, 6.0);
    partThrottle = 400000;
    // Five items ahead of index 0 are songs 1 to 5; a seventh song is in the queue to show where
    // fetching stops.
    settings->setPrecacheCount(5);
    auto &p = makeFast();
    p.playTracks(list);
    ASSERT_TRUE(playing(p));
    ASSERT_TRUE(testutil::spinUntil([&] { return cache->isComplete(PlaybackManager::plexKey(list[5])); }))
        << "item 5 never arrived";
    // Leaves time for a request beyond the count to show up; checking at once could miss it.
    testutil::spinFor(200);
    for (int i = 2; i <= 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(requestsOf(i).isEmpty());
        // Song 2 is the first one fetched ahead only for the cache. Song 1 is opened as the next
        // item, so the order is compared from song 3 on.
        if (i > 2) {
            EXPECT_GT(requestsOf(i).front(), requestsOf(i - 1).back()) << "fetched alongside the item before it";
        }
    }
    EXPECT_TRUE(requestsOf(6).isEmpty()); // +6 is beyond the count
    EXPECT_EQ(p.index(), 0);
}

TEST_F(HandOver, APrecacheCountOfOneFetchesNothingBeyondTheNext) {
    const QList<Track> list = songs(4, 4.0);
    settings->setPrecacheCount(1);
    auto &p = makeFast();
    p.playTracks(list);
    ASSERT_TRUE(playing(p));
    ASSERT_TRUE(testutil::spinUntil([&] { return !PlaybackProbe::queuedUids(p).isEmpty(); }));
    // An absence can only be tested by waiting: song 1 is prepared by now, and this is the time in
    // which songs 2 and 3 could wrongly be asked for.
    testutil::spinFor(500);
    EXPECT_FALSE(requestsOf(1).isEmpty());
    EXPECT_TRUE(requestsOf(2).isEmpty());
    EXPECT_TRUE(requestsOf(3).isEmpty());
}

TEST_F(HandOver, RemovingThePreparedItemPreparesTheNewNext) {
    const QList<Track> list = songs(3, 4.0);
    auto &p = makeFast();
    p.playTracks(list);
    ASSERT_TRUE(playing(p));
    ASSERT_TRUE(testutil::spinUntil([&] { return !PlaybackProbe::queuedUids(p).isEmpty(); }));
    ASSERT_EQ(PlaybackProbe::queuedUids(p), QList<qint64>{p.queue()[1].uid});
    // Taken before the removal, because the item's index changes from 2 to 1 while its uid stays.
    const qint64 third = p.queue()[2].uid;
    p.removeAt(1);
    // The dropped session stays known until the next transition or load: a hand-over to it already
    // under way is still followed.
    ASSERT_TRUE(testutil::spinUntil([&] { return PlaybackProbe::queuedUids(p).contains(third); }));
    // The uids of the removed item and of its replacement.
    EXPECT_EQ(PlaybackProbe::queuedUids(p).size(), 2);
}

TEST_F(HandOver, ATransitionWhoseItemLeftTheQueueLandsOnTheNextPosition) {
    const QList<Track> list = songs(3, 1.0);
    struct Case {
        int from;
        int lands;
    };
    // From index 0 the hand-over lands on 1. From index 2, the last of three, there is no next
    // position, so it stays on 2.
    for (const Case k : {Case{0, 1}, Case{2, 2}}) {
        SCOPED_TRACE(k.from);
        auto &p = makeFast();
        p.playTracks(list, std::nullopt, k.from);
        // The real load has to finish first, or it could set its own token after the made-up
        // transition.
        ASSERT_TRUE(testutil::spinUntil([&] { return !PlaybackProbe::loading(p); }));
        PlaybackProbe::setQueued(p, 9999, 424242); // a uid no longer in the queue
        PlaybackProbe::onTransition(p, 9999);
        // The session is taken up although its item is gone: the engine is already playing it, so
        // later events will carry this token.
        EXPECT_EQ(PlaybackProbe::currentToken(p), 9999);
        EXPECT_EQ(p.index(), k.lands);
        EXPECT_EQ(p.current()->uid, p.queue()[k.lands].uid);
        // A song with only its original has a single stem, named "mix".
        EXPECT_EQ(p.stemNames(), QStringList{"mix"});
        EXPECT_EQ(PlaybackProbe::pendingPositionMs(p), 0);
        // A token that was never queued, or the current one, moves nothing.
        PlaybackProbe::onTransition(p, 9999);
        PlaybackProbe::onTransition(p, 12345);
        EXPECT_EQ(p.index(), k.lands);
        // Ends this player before the next case builds its own.
        pm.reset();
    }
}

TEST_F(HandOver, EngineErrorsSkipAndStop) {
    const QList<Track> good = songs(2, 1.0);
    struct Case {
        const char *name;
        QList<Track> queue;
        int lands;
        // The count left at the end of the case. A song that loads after a skip brings it back to
        // 0, and so does the stop after the third failure.
        int failures;
        int messages;
    };
    const std::vector<Case> cases{
        // The next item plays.
        {"skip", {good[0], good[1]}, 1, 0, 1},
        // An error on the last item stops at once; the count stays.
        {"last", {good[0]}, 0, 1, 1},
        // An error, then two loads that fail: skip, skip, stop with the count reset.
        {"three", {good[0], noFile(7), noFile(8), good[1]}, 2, 0, 3},
    };
    // In "three" the error on song 0 is failure one, and the two songs without a file are failures
    // two and three. The player stops at index 2 with three messages, and the playable song at
    // index 3 is never reached.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        reported.clear();
        auto &p = makeFast();
        p.addMessageListener([this](const QString &m) { reported << m; });
        p.playTracks(k.queue);
        ASSERT_TRUE(testutil::spinUntil([&] { return !PlaybackProbe::loading(p); }));
        const qint64 token = PlaybackProbe::currentToken(p);
        // Only a loaded song has a positive token, and the error below must carry the current one
        // to count.
        ASSERT_GT(token, 0);
        PlaybackProbe::onError(p, token + 100, QStringLiteral("stale")); // a session given up: ignored
        EXPECT_TRUE(reported.isEmpty());
        PlaybackProbe::onError(p, token, QStringLiteral("the device went away"));
        // Checked without waiting: the message is out by the time onError returns.
        ASSERT_FALSE(reported.isEmpty());
        EXPECT_EQ(reported[0], "Playback stopped: the device went away");
        // A skip starts a new load that has to settle before the index means anything; after a
        // stop this holds at once.
        ASSERT_TRUE(testutil::spinUntil([&] { return !PlaybackProbe::loading(p); }));
        // Gives a surplus message time to arrive before they are counted.
        testutil::spinFor(50);
        EXPECT_EQ(p.index(), k.lands);
        EXPECT_EQ(PlaybackProbe::failures(p), k.failures);
        EXPECT_EQ(reported.size(), k.messages) << reported.join('\n').toStdString();
        if (std::string(k.name) == "skip") {
            EXPECT_TRUE(p.playWhenReady());
            // The replacement song has a newer session with a higher token, so late events of the
            // failed one can be told apart.
            EXPECT_GT(PlaybackProbe::currentToken(p), token);
        } else {
            EXPECT_FALSE(p.playWhenReady());
        }
        pm.reset();
    }
}

TEST_F(HandOver, TheQueueEndsAfterTheLastItemPlaysOut) {
    const QList<Track> list = songs(1, 0.5);
    auto &p = makeFast();
    QStringList timeline;
    // Connected before the queue starts, so the reports are collected from the first song's start
    // to its end.
    QObject::connect(&p, &PlaybackManager::timelineReported, [&](const QString &s, qint64) { timeline << s; });
    p.playTracks(list);
    ASSERT_TRUE(playUntil(
        p, [&] { return PlaybackProbe::finished(p); }, 20000));
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_EQ(p.index(), 0);
    EXPECT_TRUE(p.current().has_value());
    // The song stays current in the queue, but its session is over, so no token is left.
    EXPECT_EQ(PlaybackProbe::currentToken(p), -1);
    EXPECT_EQ(timeline.last(), "stopped");
    // An item added now plays after the one that ended.
    p.addToQueue({song(1, makeAudio("late.flac", 800, 0.5))});
    // The finished state makes the difference: the added song starts by itself at index 1, without
    // a call to play() and without the ended song being heard again.
    EXPECT_EQ(p.index(), 1);
    EXPECT_TRUE(p.playWhenReady());
}
