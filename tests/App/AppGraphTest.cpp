#include "App/AppGraph.h"
#include "App/SceneLifecycle.h"
#include "App/WidgetBridge.h"
#include "Cache/MediaCache.h"
#include "Core/AppActivity.h"
#include "Core/Connectivity.h"
#include "Core/Http.h"
#include "Core/Log.h"
#include "Core/Paths.h"
#include "Core/Settings.h"
#include "Downloads/Downloads.h"
#include "EQ/EqController.h"
#include "Platform/AudioSession.h"
#include "Playback/NowPlaying.h"
#include "Playback/StemPlaylists.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "support/FakePeer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// The graphs built here start the stem server's loops: point them at a closed loopback port so no
// test reaches the default address on the local network.
struct LoopbackStemServer : ::testing::Environment {
    void SetUp() override { Settings(Paths::preferences()).setStemUrl(QStringLiteral("http://127.0.0.1:9")); }
};
const auto *loopbackStems = ::testing::AddGlobalTestEnvironment(new LoopbackStemServer);
} // namespace

TEST(AppGraph, BuildsEveryServiceOnceInOrder) {
    AppGraph g;
    const QStringList expected = {"settings", "net",           "apiHttp",  "carHttp",   "mediaSession",
                                  "plex",     "reach",         "carPlex",  "stems",     "cache",
                                  "eq",       "stemPlaylists", "playback", "downloads", "coverage",
                                  "radio",    "nowPlaying",    "car",      "widgets"};
    EXPECT_EQ(g.trace, expected);
    EXPECT_TRUE(QDir(QDir(g.appSupport).filePath("media")).exists());
    EXPECT_EQ(g.cache->limit(), qint64(10) << 30);
    ASSERT_TRUE(g.carHttp->forceCache);
    EXPECT_FALSE(g.carHttp->forceCache()); // home servers count as reachable until a probe says otherwise
    EXPECT_FALSE(g.apiHttp->forceCache);
}

TEST(AppGraph, SettingsReachTheServicesThatFollowThem) {
    AppGraph g;
    const int lockScreen = g.nowPlaying->publishes();
    const int widgets = WidgetBridge::shared().publishes;
    g.settings->setAcapella(!g.settings->acapella());
    g.settings->setPresetOrder(g.settings->presetOrder() + "\nb:Drums");
    g.settings->setStemUrl(g.settings->stemUrl() + "/x"); // not a preset key
    EXPECT_EQ(g.nowPlaying->publishes(), lockScreen + 2);
    EXPECT_EQ(WidgetBridge::shared().publishes, widgets + 2);

    const int before = g.settings->cacheLimitGb();
    g.settings->setCacheLimitGb(3);
    EXPECT_EQ(g.cache->limit(), qint64(3) << 30); // asked anew at every trim
    g.settings->setCacheLimitGb(before);
}

namespace {
// "Den", a Plex server whose stored address is dead and whose other connection is `peer`.
MediaServer den(const FakePeer &peer) {
    MediaServer s;
    s.name = QStringLiteral("Den");
    s.url = QStringLiteral("http://127.0.0.1:9");
    s.token = QStringLiteral("den-token");
    s.machineId = QStringLiteral("m-den");
    s.connections = QStringList{peer.base().toString()};
    return s;
}

// A stored Plex server whose address went dead while its other connection, a fake on loopback, answers:
// each re-choice probes the fake once, and the first moves the address there and logs why.
struct MovedServer {
    FakePeer peer;
    Settings &settings;
    explicit MovedServer(Settings &s) : settings(s) {
        peer.route("GET", "/identity", [](const FakeRequest &) {
            return FakeResponse::json(R"({"MediaContainer":{"machineIdentifier":"m-den"}})");
        });
        ServerList::setServers(settings, {den(peer)});
    }
    ~MovedServer() { ServerList::setServers(settings, {}); }
    // The facade's probes only: the home probe asks "/identity" too, bare, after the same network change.
    int probes() const {
        int n = 0;
        for (const FakeRequest &r : peer.requests())
            n += r.path == QLatin1String("/identity") && !r.header("X-Plex-Client-Identifier").isEmpty();
        return n;
    }
    QString url() const { return ServerList::servers(settings).value(0).url; }
    bool logged(const QString &reason) const {
        QFile f(Log::shared().path());
        return f.open(QIODevice::ReadOnly) &&
               f.readAll().contains(
                   (" I [plex] Den (" + reason + "): http://127.0.0.1:9 -> " + peer.base().toString()).toUtf8());
    }
};
} // namespace

TEST(AppGraph, NetworkChangeReroutesAfterDelay) {
    AppGraph g;
    MovedServer den(*g.settings);
    g.net->apply({.satisfied = false});
    testutil::spinFor(300);
    EXPECT_EQ(den.probes(), 0);
    EXPECT_TRUE(testutil::spinUntil([&] { return den.url() == den.peer.base().toString(); }));
    EXPECT_TRUE(den.logged(QStringLiteral("network changed")));
    testutil::spinFor(100);
    EXPECT_EQ(den.probes(), 1); // the car's facade does not re-choose
}

TEST(AppGraph, AReChoiceStillWaitingWhenTheGraphGoesIsDropped) {
    FakePeer peer;
    peer.route("GET", "/identity", [](const FakeRequest &) {
        return FakeResponse::json(R"({"MediaContainer":{"machineIdentifier":"m-den"}})");
    });
    {
        AppGraph g;
        ServerList::setServers(*g.settings, {den(peer)});
        g.net->apply({.satisfied = false});
        testutil::spinFor(100);
    } // gone well before the re-choice is due
    testutil::spinFor(AppGraph::rerouteDelayMs + 500);
    EXPECT_EQ(peer.count("/identity"), 0);
    Settings settings(Paths::preferences());
    ServerList::setServers(settings, {});
}

TEST(SceneLifecycle, PhaseChangesSetTheFlagAndRunActiveHooksOnce) {
    AppActivity::resetForTests();
    AppGraph g;
    MovedServer den(*g.settings);
    SceneLifecycle life(&g);
    const qsizetype seenAtStart = g.eq->state().seenDevices.size();

    struct Step {
        ScenePhase phase;
        bool phone;
        int refreshes;
    };
    const Step steps[] = {
        {ScenePhase::Inactive, true, 0},    {ScenePhase::Background, false, 0},
        {ScenePhase::Background, false, 0}, // no change, nothing runs
        {ScenePhase::Active, true, 1},      {ScenePhase::Inactive, true, 1},
        {ScenePhase::Active, true, 2},
    };
    int n = 0;
    for (const auto &s : steps) {
        // A new output the system did not announce: only a route refresh makes the equaliser see it.
        const QString name = QStringLiteral("Headset %1").arg(++n);
        AudioSession::shared().injectOutputs(QList<AudioPort>{{AudioPort::bluetoothA2DP, name, name.toUtf8()}}, false);
        life.setPhase(s.phase);
        testutil::spinFor(10);
        EXPECT_EQ(AppActivity::phone(), s.phone);
        EXPECT_EQ(g.eq->state().seenDevices.size(), seenAtStart + s.refreshes);
        if (s.phase == ScenePhase::Active) {
            EXPECT_EQ(g.eq->device().name, name);
        }
        EXPECT_TRUE(testutil::spinUntil([&] { return den.probes() == s.refreshes; }));
        testutil::spinFor(50); // the run ends right after its probe
        EXPECT_EQ(den.probes(), s.refreshes);
        EXPECT_EQ(g.downloads->refreshes(), s.refreshes);
    }
    EXPECT_TRUE(den.logged(QStringLiteral("foreground")));
    AudioSession::shared().injectOutputs(std::nullopt, false);
    AppActivity::resetForTests();
}

TEST(SceneLifecycle, DerivesPhaseFromTheWindow) {
    EXPECT_EQ(SceneLifecycle::derive(true, false, true), ScenePhase::Active);
    EXPECT_EQ(SceneLifecycle::derive(true, false, false), ScenePhase::Inactive);
    EXPECT_EQ(SceneLifecycle::derive(true, true, true), ScenePhase::Background);
    EXPECT_EQ(SceneLifecycle::derive(false, false, false), ScenePhase::Background);
    EXPECT_STREQ(SceneConfiguration::forRole("car"), "CarPlay");
    EXPECT_STREQ(SceneConfiguration::forRole("window"), "Phone");
}

TEST(AppGraph, DownloadsReadStemPlaylistsThroughTheRoot) {
    AppGraph g;
    Track song;
    song.ratingKey = QStringLiteral("root-test-1");
    song.title = QStringLiteral("Song");
    const StemPlaylist list = g.stemPlaylists->create(QStringLiteral("Mine"), {song}, Mix());
    DownloadGroup group;
    group.kind = DownloadGroup::Kind::stemPlaylist;
    group.key = list.id;
    g.downloads->download(group, {});
    EXPECT_TRUE(testutil::await(g.downloads->update(group.id())));
    EXPECT_EQ(g.downloads->groups().value(group.id()).trackKeys, QStringList{song.ratingKey});
    g.stemPlaylists->deletePlaylist(list.id);
    EXPECT_FALSE(testutil::await(g.downloads->update(group.id()))); // gone from the store
    g.downloads->removeGroup(group.id());
    EXPECT_FALSE(g.downloads->records().contains(song.ratingKey));
}
