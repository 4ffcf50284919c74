// Opening queue items for real: stems or the original, the stem server's first status, quality fallback,
// the one re-choice of the media server's address, worded errors, overtaken loads, skipping and seeking.
#include "LoadingFixture.h"

#include "Engine/StemDecoder.h"
#include "Playback/SavedQueue.h"

#include <QElapsedTimer>
#include <memory>

namespace {

struct Loading : LoadingFixture {
    // Two songs: 1 with vocals and drums on the stem server, 2 original only.
    void SetUp() override {
        LoadingFixture::SetUp();
        a = makeAudio("a.flac", 440);
        b = makeAudio("b.flac", 550);
        c = makeAudio("c.flac", 660);
        one = song(1, a);
        entryKey = addStems(one, {{"drums", b}, {"vocals", c}});
        two = song(2, b);
    }
    // Waits until the current item's session is in the engine, or the load gave up.
    bool settled(PlaybackManager &p, int ms = testutil::kHangMs) {
        return testutil::spinUntil([&] { return !PlaybackProbe::loading(p); }, ms);
    }
    int stemFileRequests() {
        int n = 0;
        for (auto &r : stemFake.peer().requests())
            n += r.path.startsWith(QStringLiteral("/file/"));
        return n;
    }
    StemEntry entry() { return *stems->find(one); }

    QString a, b, c;
    Track one, two;
    QString entryKey;
    QStringList reported;
};

} // namespace

TEST_F(Loading, StemsStreamFromTheStemServer) {
    stemsOnline();
    auto &p = makeFast();
    // Buffering may already have ended by the time the load settles on a busy machine: watch it instead.
    const auto buffered = std::make_shared<bool>(false);
    QObject::connect(&p, &PlaybackManager::bufferingChanged, &p,
                     [buffered, &p] { *buffered = *buffered || p.buffering(); });
    p.playTracks({one, two});
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p.source(), SourceKind::Stems);
    EXPECT_EQ(p.stemNames(), (QStringList{"vocals", "drums"}));
    EXPECT_GT(stemFileRequests(), 0);
    EXPECT_TRUE(partRequests().empty());
    EXPECT_TRUE(testutil::spinUntil([&] { return p.engine()->snapshot().token == PlaybackProbe::currentToken(p); }));
    EXPECT_EQ(p.durationMs(), 2000); // the decoded length replaces the library's
    EXPECT_TRUE(*buffered || p.buffering());
    EXPECT_TRUE(playUntil(p, [&] { return p.engine()->playing() && !p.buffering(); }));
}

TEST_F(Loading, StemsCachedOnlyAtStandardOpenThereWithoutTheServer) {
    stemsOnline();
    const StemEntry e = entry();
    for (const StemFile &f : e.stems)
        fill(CacheKeys::stem(e, f, StemQuality::Standard), *stems->fileUrl(e, f, StemQuality::Standard));
    settings->setStemQuality(StemQuality::High);
    stemFake.peer().clearRequests();

    for (const bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "status unknown");
        pm.reset();
        stems.reset();
        if (offline) {
            settings->setStemUrl(QStringLiteral("http://127.0.0.1:9"));
            services();
            testutil::await(stems->refresh());
            ASSERT_EQ(stems->status().kind, StemServerStatus::Kind::offline);
        } else {
            settings->setStemUrl(stemFake.address());
            services(); // the stored index; no answer yet
            ASSERT_EQ(stems->status().kind, StemServerStatus::Kind::unknown);
        }
        auto &p = make();
        p.timing.readRetryPauseMs = 5;
        p.timing.statusPolls = 6000; // a status wait of ten minutes, were it consulted
        QElapsedTimer t;
        t.start();
        p.playTracks({one});
        ASSERT_TRUE(settled(p));
        EXPECT_LT(t.elapsed(), testutil::kHangMs) << "the load waited for the status";
        EXPECT_EQ(p.source(), SourceKind::Stems);
        EXPECT_EQ(stemFileRequests(), 0);
        EXPECT_TRUE(partRequests().empty());
    }
}

TEST_F(Loading, AnUnknownStatusWaitsThreeSecondsThenPlaysTheOriginal) {
    stemsOnline();
    stems.reset();
    services(); // the index is stored, the server has not answered yet
    auto &p = make();
    p.timing.readRetryPauseMs = 5;
    p.timing.openTimeoutMs = 600000; // no other wait of the load ends within the test's patience
    QElapsedTimer t;
    t.start();
    p.playTracks({one});
    ASSERT_TRUE(settled(p));
    EXPECT_GE(t.elapsed(), 2850); // 30 sleeps of 100 ms on coarse timers, which may fire 5% early
    EXPECT_LT(t.elapsed(), testutil::kHangMs) << "the load waited for more than the status";
    EXPECT_EQ(p.source(), SourceKind::Original);
    EXPECT_EQ(p.stemNames(), QStringList{"mix"});
    EXPECT_EQ(stemFileRequests(), 0);
    EXPECT_FALSE(partRequests().empty());
}

TEST_F(Loading, AMissingStemLogsRefreshesAndPlaysTheOriginal) {
    Track three = song(3, c);
    const QString key = addStems(three, {{"vocals", a}});
    // Listed, never served: a 404.
    index.append(
        QJsonObject{{"key", "Artist/Album/Gone"},
                    {"source", "Gone.flac"},
                    {"stems", QJsonArray{QJsonObject{{"name", "vocals"}, {"file", "vocals.flac"}, {"size", 10}}}}});
    stemFake.setIndex(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", index}}).toJson(QJsonDocument::Compact));
    three.stemKey = QStringLiteral("Artist/Album/Gone");
    stemsOnline();
    const int refreshes = stemFake.count("/api/index");
    auto &p = makeFast();
    p.playTracks({three});
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p.source(), SourceKind::Original);
    EXPECT_EQ(p.stemNames(), QStringList{"mix"});
    EXPECT_TRUE(logText().contains(" E [play] stems for Song 3 failed ("));
    EXPECT_TRUE(logText().contains("), playing from Plex"));
    EXPECT_TRUE(testutil::spinUntil([&] { return stemFake.count("/api/index") > refreshes; }));
    EXPECT_FALSE(logText().contains("token=")); // no address with its token in the log
}

// The original is refused at 127.0.0.1; the stored server also knows 127.0.0.2 (a re-choice moves there),
// or only its own address (the re-choice changes nothing).
TEST_F(Loading, AFailingStreamReChoosesTheAddressOnce) {
    {
        std::lock_guard g(partsLock);
        refusedAt.insert(QStringLiteral("127.0.0.1"));
    }
    for (const bool moves : {true, false}) {
        SCOPED_TRACE(moves ? "moved" : "not moved");
        plexPeer.clearRequests();
        reported.clear();
        plexAt({moves ? plexPeer.base(1).toString() : plexPeer.base(0).toString()});
        auto &p = makeFast();
        p.addMessageListener([this](const QString &m) { reported << m; });
        p.playTracks({moves ? two : song(9, c)}); // each uncached
        ASSERT_TRUE(settled(p));
        // On a busy machine the load may read as settled between the refused try and the one at the
        // new address: wait for the outcome itself.
        EXPECT_TRUE(
            testutil::spinUntil([&] { return moves ? p.source() == SourceKind::Original : !reported.isEmpty(); }));
        const auto parts = partRequests();
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts.front().local.toString(), "127.0.0.1");
        int atTwo = 0;
        for (const auto &r : parts)
            atTwo += r.local.toString() == "127.0.0.2";
        if (moves) {
            EXPECT_EQ(p.source(), SourceKind::Original);
            EXPECT_GT(atTwo, 0);
            EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
            EXPECT_EQ(ServerList::servers(*settings).value(0).url, plexPeer.base(1).toString());
        } else {
            EXPECT_EQ(atTwo, 0);
            ASSERT_EQ(reported.size(), 1);
            EXPECT_TRUE(reported[0].startsWith(QStringLiteral("Couldn't play \u201cSong 9\u201d: ")))
                << reported[0].toStdString();
            EXPECT_FALSE(p.playWhenReady());
        }
    }
}

TEST_F(Loading, ACachedOriginalThatFailsIsNotRetried) {
    const QString junk = tmp.filePath("junk.flac");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'x'));
    }
    Track bad = song(4, junk);
    fill(PlaybackManager::plexKey(bad), partUrl(4));
    plexPeer.clearRequests();
    plexAt({plexPeer.base(1).toString()}); // a re-choice would move
    auto &p = makeFast();
    p.addMessageListener([this](const QString &m) { reported << m; });
    p.playTracks({bad});
    ASSERT_TRUE(settled(p));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("Couldn't play \u201cSong 4\u201d: ")))
        << reported[0].toStdString();
    EXPECT_TRUE(partRequests().empty());
    EXPECT_EQ(plexPeer.count("/identity"), 0); // no re-choice
    EXPECT_EQ(ServerList::servers(*settings).value(0).url, plexPeer.base(0).toString());
}

TEST_F(Loading, WordedErrors) {
    Track noPart = noFile(5);
    Track mixedRates = song(6, a);
    addStems(mixedRates, {{"vocals", a}, {"drums", makeAudio("d48.flac", 300, 2.0, 48000)}});
    Track noStems = song(7, b);
    index.append(QJsonObject{{"key", "Artist/Album/Empty"}, {"source", "Empty.flac"}, {"stems", QJsonArray{}}});
    stemFake.setIndex(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", index}}).toJson(QJsonDocument::Compact));
    noStems.stemKey = QStringLiteral("Artist/Album/Empty");
    Track slow = song(8, c);
    stemsOnline();

    struct Case {
        const char *name;
        Track track;
        QString report; // empty: plays the original
        QString logged;
    };
    const std::vector<Case> cases{
        {"no part", noPart, QStringLiteral("Couldn't play \u201cSong 5\u201d: Plex has no file for this track"), {}},
        {"mixed rates",
         mixedRates,
         {},
         QStringLiteral("stems for Song 6 failed (Stems have mixed sample rates), playing from Plex")},
        {"no stems listed",
         noStems,
         {},
         QStringLiteral("stems for Song 7 failed (No stems listed for this track), playing from Plex")},
        {"time-out", slow, QStringLiteral("Couldn't play \u201cSong 8\u201d: Timed out opening mix"), {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        reported.clear();
        partThrottle = k.name == std::string("time-out") ? 200 : 0;
        auto &p = makeFast();
        p.timing.openTimeoutMs = 400;
        p.addMessageListener([this](const QString &m) { reported << m; });
        p.playTracks({k.track});
        ASSERT_TRUE(settled(p));
        if (k.report.isEmpty()) {
            EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
            EXPECT_EQ(p.source(), SourceKind::Original);
        } else {
            EXPECT_EQ(reported, QStringList{k.report});
            EXPECT_FALSE(p.playWhenReady());
            EXPECT_FALSE(p.buffering());
        }
        if (!k.logged.isEmpty()) {
            EXPECT_TRUE(logText().contains(k.logged.toUtf8()));
        }
        pm.reset();
    }
}

TEST_F(Loading, AnOvertakenLoadNeverReachesTheEngineAndGivesItsFilesBack) {
    stemsOnline();
    auto &p = makeFast();
    p.playTracks({one, two});
    p.playAt(1); // before the first could open
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p.index(), 1);
    EXPECT_EQ(p.source(), SourceKind::Original);
    const qint64 token = PlaybackProbe::currentToken(p);
    ASSERT_TRUE(testutil::spinUntil([&] { return p.engine()->snapshot().token == token; }));
    // Nothing of the first song is held open: clearing evicts its files.
    const StemEntry e = entry();
    const QString firstId =
        MediaCache::idFor(CacheKeys::stem(e, e.stems[0], stems->effectiveQuality(settings->stemQuality())));
    ASSERT_TRUE(testutil::spinUntil([&] {
        cache->clearUnpinned();
        cache->waitForTrims();
        return !cache->catalog().count(firstId);
    }));
    // The engine only ever heard of the second token.
    testutil::spinFor(100);
    EXPECT_EQ(p.engine()->snapshot().token, token);
}

TEST_F(Loading, ThreeFailuresInARowStopWithTheCountReset) {
    auto &p = makeFast();
    p.addMessageListener([this](const QString &m) { reported << m; });
    p.playTracks({noFile(1), noFile(2), noFile(3), noFile(4)});
    ASSERT_TRUE(testutil::spinUntil([&] { return !p.playWhenReady(); }));
    testutil::spinFor(100);
    EXPECT_EQ(reported.size(), 3);
    EXPECT_EQ(p.index(), 2);
    EXPECT_EQ(PlaybackProbe::failures(p), 0);
    EXPECT_FALSE(p.buffering());
    EXPECT_EQ(PlaybackProbe::currentToken(p), -1);

    // A failing last item stops at once.
    reported.clear();
    p.playAt(3);
    ASSERT_TRUE(testutil::spinUntil([&] { return !p.playWhenReady(); }));
    testutil::spinFor(100);
    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(p.index(), 3);
    EXPECT_EQ(PlaybackProbe::failures(p), 0);
}

TEST_F(Loading, APositionSeeksEveryDecoderOnce) {
    stemsOnline();
    for (const qint64 ms : {qint64(1500), qint64(0)}) {
        SCOPED_TRACE(ms);
        auto &p = makeFast();
        // One item: a next one, opened ahead once this one is ready, would be the last opened.
        p.playTracks({one});
        ASSERT_TRUE(settled(p));
        PlaybackProbe::load(p, 0, ms, true);
        ASSERT_TRUE(settled(p));
        const auto s = PlaybackProbe::lastOpened(p);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->token, PlaybackProbe::currentToken(p));
        EXPECT_EQ(s->gen, ms ? 1 : 0);
        // Nothing is pulled: the engine presents the frame the session was opened at.
        ASSERT_TRUE(testutil::spinUntil([&] { return p.engine()->snapshot().token == s->token; }));
        EXPECT_EQ(p.engine()->snapshot().frame, ms ? 66150 : 0);
        ASSERT_EQ(s->sources.size(), 2u);
        for (const auto &d : s->sources)
            EXPECT_TRUE(testutil::spinUntil([&] { return d->readyGen() == (ms ? 1 : 0); }));
        pm.reset();
    }
}

TEST_F(Loading, LoadingPausedNeverActivatesTheSession) {
    SavedQueue saved;
    QueueItem first, second;
    first.uid = 1;
    first.track = two;
    second.uid = 2;
    second.track = one;
    saved.items = {first, second};
    saved.index = 0;
    writeFile("queue.json", QJsonDocument(saved.toJson()).toJson());
    auto &p = makeFast();
    ASSERT_EQ(p.queue().size(), 2);
    int activations = 0;
    QObject::connect(&session, &AudioSession::activeChanged, [&](bool on) { activations += on; });
    PlaybackProbe::load(p, 0, 0, false);
    ASSERT_TRUE(settled(p));
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_EQ(p.source(), SourceKind::Original);
    EXPECT_TRUE(testutil::spinUntil([&] { return p.engine()->snapshot().token == PlaybackProbe::currentToken(p); }));
    testutil::spinFor(100);
    EXPECT_FALSE(p.engine()->playing());
    EXPECT_FALSE(session.active());
    EXPECT_EQ(activations, 0);
}

// A seek, a restart or a stop made while the item is still opening: the finished open honours it.
TEST_F(Loading, TransportWhileOpeningIsHonouredByTheOpen) {
    stemsOnline();
    struct Case {
        const char *name;
        qint64 openAtMs; // where the load opens the first song
        std::function<void(PlaybackManager &)> whileOpening;
        qint64 expectedFrame; // where the engine then presents it
    };
    const Case cases[] = {
        {"seek", 0, [](PlaybackManager &p) { p.seek(1500); }, 66150},
        {"seek back to the start", 1500, [](PlaybackManager &p) { p.seek(0); }, 0},
        {"previous restarts the song", 1500, [](PlaybackManager &p) { p.previous(); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto &p = makeFast();
        p.playTracks({one, two});
        ASSERT_TRUE(settled(p));
        PlaybackProbe::load(p, 0, c.openAtMs, true);
        ASSERT_TRUE(PlaybackProbe::loading(p));
        c.whileOpening(p);
        ASSERT_TRUE(settled(p));
        EXPECT_EQ(p.index(), 0);
        const qint64 token = PlaybackProbe::currentToken(p);
        ASSERT_GE(token, 0);
        // Nothing is pulled: the engine presents the frame it was last sent to.
        EXPECT_TRUE(testutil::spinUntil(
            [&] {
                const auto snap = p.engine()->snapshot();
                return snap.token == token && snap.frame == c.expectedFrame;
            },
            60000))
            << p.engine()->snapshot().frame;
        pm.reset();
    }
}

TEST_F(Loading, StopWhileOpeningLeavesAnEmptyPlayer) {
    stemsOnline();
    auto &p = makeFast();
    p.seedRandom(7);
    p.playTracks({one, two}, std::nullopt, 0, true);
    ASSERT_TRUE(p.shuffle());
    ASSERT_TRUE(PlaybackProbe::loading(p));
    ASSERT_TRUE(p.buffering());
    ASSERT_GT(p.durationMs(), 0);
    p.stop();
    EXPECT_FALSE(PlaybackProbe::loading(p));
    EXPECT_FALSE(p.shuffle()); // the shuffle button is not left lit on an empty player
    EXPECT_FALSE(p.buffering());
    EXPECT_EQ(p.durationMs(), 0);
    EXPECT_EQ(p.positionMs(), 0);
    EXPECT_EQ(p.index(), -1);
    EXPECT_TRUE(p.queue().isEmpty());
    EXPECT_EQ(PlaybackProbe::currentToken(p), -1);
}
