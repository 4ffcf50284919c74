// What a Jellyfin server hears from the player: one play session per song (a start, progress and one
// stop, under the server's own item and media source ids), kept across a rebuild of the facade's clients.
// The songs stream from the fake Jellyfin, which reads credentials as a 12.0 server does.
#include "LoadingFixture.h"

#include "support/FakeJellyfin.h"

namespace {

struct JellyfinSessions : LoadingFixture {
    void SetUp() override {
        LoadingFixture::SetUp();
        FakeJellyfin::Options o;
        o.sections = {FakeJellyfin::music(QStringLiteral("v1"), 1, 1, 2)};
        jelly = std::make_unique<FakeJellyfin>(jellyPeer, o);
        jellyServer = jelly->server(QStringLiteral("s0000j1"));
        storeServers();
    }
    void TearDown() override {
        LoadingFixture::TearDown();
        jelly.reset();
    }
    // The Plex server of the fixture and the Jellyfin one, as the listener stored them.
    void storeServers() { ServerList::setServers(*settings, {ServerList::servers(*settings).at(0), jellyServer}); }

    // The fake's two songs as the library lists them (tagged), each streaming a second of real audio.
    QList<Track> songs() {
        services();
        const QString album = jelly->albumIds(QStringLiteral("v1")).at(0);
        QList<Track> out = testutil::await(plex->albumTracks(QStringLiteral("s0000j1~") + album));
        EXPECT_EQ(out.size(), 2);
        for (int i = 0; i < out.size(); ++i) {
            const QString file = makeAudio(QStringLiteral("j%1.flac").arg(i), 330 + 110 * i, 1.0);
            jelly->setAudio(ids().at(i), file);
            out[i].partSize = QFileInfo(file).size();
        }
        return out;
    }
    QStringList ids() const { return jelly->albumTrackIds(jelly->albumIds(QStringLiteral("v1")).at(0)); }

    // "<path> <item>" of each report received, a line each.
    std::string heard() const {
        QStringList out;
        for (const auto &[path, body] : jelly->progress())
            out << path + u' ' + body.value(QStringLiteral("ItemId")).toString();
        return lines(out);
    }
    static std::string lines(const QStringList &list) { return list.join(u'\n').toStdString(); }
    bool heardAtLeast(int n) {
        return testutil::spinUntil([&] { return jelly->progress().size() >= n; });
    }
    QString start(int song) const { return QStringLiteral("/Sessions/Playing ") + ids().at(song); }
    QString progress(int song) const { return QStringLiteral("/Sessions/Playing/Progress ") + ids().at(song); }
    QString stop(int song) const { return QStringLiteral("/Sessions/Playing/Stopped ") + ids().at(song); }
    // The player on `list`, once the first song's start has reached the server; nothing pulled yet.
    PlaybackManager &started(const QList<Track> &list) {
        auto &p = makeFast();
        p.playTracks(list);
        EXPECT_TRUE(heardAtLeast(1));
        EXPECT_EQ(p.index(), 0);
        return p;
    }
    // The report loop's next turn, while the listener wants sound.
    void tick() { delays.advance(PlaybackManager::reportIntervalMs); }

    // Every report of a song carries the session its start opened, and the server's own ids.
    void expectOneSessionPerSong() {
        QHash<QString, QString> sessionOf; // item -> session
        QSet<QString> sessions;
        for (const auto &[path, body] : jelly->progress()) {
            SCOPED_TRACE(path.toStdString());
            const QString item = body.value(QStringLiteral("ItemId")).toString();
            const QString session = body.value(QStringLiteral("PlaySessionId")).toString();
            EXPECT_TRUE(ids().contains(item)) << item.toStdString();
            EXPECT_EQ(body.value(QStringLiteral("MediaSourceId")).toString().toStdString(), item.toStdString());
            if (path == QLatin1String("/Sessions/Playing")) {
                EXPECT_FALSE(sessions.contains(session)) << "a session started twice";
                sessions.insert(session);
                sessionOf.insert(item, session);
            } else {
                EXPECT_EQ(session.toStdString(), sessionOf.value(item).toStdString());
            }
        }
    }

    FakePeer jellyPeer;
    std::unique_ptr<FakeJellyfin> jelly;
    MediaServer jellyServer;
};

} // namespace

TEST_F(JellyfinSessions, TwoSongsInARowEachHaveOneSession) {
    auto &p = started(songs());
    tick();
    ASSERT_TRUE(heardAtLeast(2));
    // The hand-over ends the first song's session and starts the second's. Nothing is pulled once the
    // second song is current, so it is still playing at the next turn of the loop.
    ASSERT_TRUE(playUntil(p, [&] { return p.index() == 1; }));
    ASSERT_TRUE(heardAtLeast(4));
    tick();
    ASSERT_TRUE(heardAtLeast(5));
    ASSERT_TRUE(playUntil(p, [&] { return jelly->progress().size() >= 6; }));
    testutil::spinFor(50);
    EXPECT_EQ(heard(), lines({start(0), progress(0), stop(0), start(1), progress(1), stop(1)}));
    expectOneSessionPerSong();
    // Each song is left where it ended (a second of audio), within one of the engine's chunks.
    const auto reports = jelly->progress();
    for (const int at : {2, 5}) {
        SCOPED_TRACE(at);
        const qint64 ms = qint64(reports[at].second.value(QStringLiteral("PositionTicks")).toDouble()) / 10000;
        EXPECT_GE(ms, 1000 - 1000 * StemEngine::kChunkFrames / 44100 - 1);
        EXPECT_LE(ms, 1000);
    }
    // The songs streamed through the address the server reads.
    int streams = 0;
    for (const FakeRequest &r : jellyPeer.requests()) {
        if (r.path.startsWith(QStringLiteral("/Audio/"))) {
            ++streams;
            EXPECT_EQ(r.query.queryItemValue(QStringLiteral("ApiKey")).toStdString(), jellyServer.token.toStdString());
            EXPECT_FALSE(r.query.hasQueryItem(QStringLiteral("api_key")));
        }
    }
    EXPECT_GE(streams, 2);
}

// A change of the stored servers in the middle of a song rebuilds the facade's clients: the song's
// session goes on in the new client, and the hand-over ends that same session.
TEST_F(JellyfinSessions, AClientRebuildMidSongKeepsTheSession) {
    const QList<Track> list = songs();
    auto &p = started(list);
    const MediaSource *before = plex->route(list[0].ratingKey).value().first.get();
    jellyServer.name = QStringLiteral("Attic upstairs");
    storeServers();
    // The old client lives until the new one is made, so the two never share an address.
    ASSERT_NE(plex->route(list[0].ratingKey).value().first.get(), before) << "the client was rebuilt";
    tick();
    ASSERT_TRUE(heardAtLeast(2));
    p.pause();
    ASSERT_TRUE(heardAtLeast(3));
    p.play();
    ASSERT_TRUE(heardAtLeast(4));
    ASSERT_TRUE(playUntil(p, [&] { return jelly->progress().size() >= 7; }));
    testutil::spinFor(50);
    EXPECT_EQ(heard(), lines({start(0), progress(0), progress(0), progress(0), stop(0), start(1), stop(1)}));
    expectOneSessionPerSong();
    const auto reports = jelly->progress();
    EXPECT_TRUE(reports[2].second.value(QStringLiteral("IsPaused")).toBool());
    EXPECT_FALSE(reports[3].second.value(QStringLiteral("IsPaused")).toBool());
}

// Jellyfin ends a session that stops checking in: a long pause keeps reporting, paused, in that session.
TEST_F(JellyfinSessions, ALongPauseKeepsCheckingIn) {
    auto &p = started(songs());
    tick();
    ASSERT_TRUE(heardAtLeast(2));
    p.pause();
    ASSERT_TRUE(heardAtLeast(3));
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_TRUE(heardAtLeast(6));
    p.play();
    ASSERT_TRUE(heardAtLeast(7));
    testutil::spinFor(50);
    const auto reports = jelly->progress();
    ASSERT_EQ(reports.size(), 7) << heard();
    EXPECT_EQ(heard(), lines({start(0), progress(0), progress(0), progress(0), progress(0), progress(0), progress(0)}));
    for (int i = 2; i < 6; ++i)
        EXPECT_TRUE(reports[i].second.value(QStringLiteral("IsPaused")).toBool()) << i;
    EXPECT_FALSE(reports[6].second.value(QStringLiteral("IsPaused")).toBool());
    expectOneSessionPerSong();
}

// The program's end stops the song where it was heard, in its session, and waits until the server has it.
TEST_F(JellyfinSessions, QuitEndsTheSessionWhereTheSongWasHeard) {
    auto &p = started(songs());
    ASSERT_TRUE(playUntil(p, [&] { return p.positionMs() >= 300; }));
    const qint64 before = p.positionMs();
    bool done = false;
    p.quit([&] { done = true; });
    ASSERT_TRUE(testutil::spinUntil([&] { return done; })) << "answered, without the clock moving";
    ASSERT_EQ(heard(), lines({start(0), stop(0)}));
    const qint64 at = qint64(jelly->progress().at(1).second.value(QStringLiteral("PositionTicks")).toDouble()) / 10000;
    EXPECT_GE(at, before);
    // What the engine holds once paused, give or take the chunk a position is read within.
    EXPECT_LE(at, p.positionMs() + 1000 * StemEngine::kChunkFrames / 44100 + 1);
    expectOneSessionPerSong();
    EXPECT_TRUE(jelly->strayStops().isEmpty());
}

// A server that never answers holds the end up for quitWaitMs, no longer.
TEST_F(JellyfinSessions, QuitWaitsForAServerThatNeverAnswersASecondAtMost) {
    auto &p = started(songs());
    jellyPeer.route("POST", "/Sessions/Playing/Stopped", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    bool done = false;
    p.quit([&] { done = true; });
    ASSERT_TRUE(testutil::spinUntil([&] { return jellyPeer.count(QStringLiteral("/Sessions/Playing/Stopped")) > 0; }));
    testutil::spinFor(50);
    EXPECT_FALSE(done);
    delays.advance(PlaybackManager::quitWaitMs - 1);
    EXPECT_FALSE(done);
    delays.advance(1);
    EXPECT_TRUE(done);
}

// A song stopped, or the program ended, while it still opens started no session: nothing is ended.
TEST_F(JellyfinSessions, NoStopForASongStillOpening) {
    const QList<Track> list = songs();
    jellyPeer.route("GET", "/Audio/*", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quit" : "stop");
        auto &p = makeFast();
        p.playTracks(list);
        ASSERT_TRUE(testutil::spinUntil([&] {
            for (const FakeRequest &r : jellyPeer.requests())
                if (r.path.startsWith(QStringLiteral("/Audio/")))
                    return true;
            return false;
        })) << "the song is opening";
        ASSERT_TRUE(p.buffering());
        bool done = false;
        if (quitting)
            p.quit([&] { done = true; });
        else
            p.stop();
        EXPECT_EQ(done, quitting) << "nothing to wait for";
        testutil::spinFor(100);
        EXPECT_EQ(heard(), "");
        EXPECT_TRUE(jelly->strayStops().isEmpty());
        pm.reset();
        jellyPeer.clearRequests();
    }
}
