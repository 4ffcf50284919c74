// Connection re-choice and account sync of the facade, against fake Plex servers on 127.0.0.1, .2 and .3
// and a fake account service.
#include "Core/HttpError.h"
#include "Core/Log.h"
#include "Plex/PlexAccountService.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "PlexFixture.h"
#include "support/FakePlexAccount.h"

#include <QElapsedTimer>
#include <QFile>

using testutil::await;

namespace {

// Fixture with three peers on separate loopback addresses, so one test can have a live, a dead and
// a wrong server at once, and a fourth peer that carries the account service. Members go in
// reverse order of declaration, so plex is destroyed before the http and settings it holds
// pointers to.
struct Rechoice : ::testing::Test {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{tmp.filePath("settings"), &secrets};
    Http http{6, 30, tmp.filePath("http")};
    FakePeer a{{QHostAddress(QStringLiteral("127.0.0.1"))}};
    FakePeer b{{QHostAddress(QStringLiteral("127.0.0.2"))}};
    FakePeer c{{QHostAddress(QStringLiteral("127.0.0.3"))}};
    FakePeer accountPeer;
    FakePlexAccount account{accountPeer};
    PlexClient plex{&http, &settings};

    void SetUp() override {
        // The override is not tied to this object and would outlive it. TearDown therefore
        // replaces it before the fake account goes away, or the next test would still be pointed
        // at this peer.
        PlexAccountService::override(account.base().toString(), account.base().toString() + "/auth");
    }
    void TearDown() override { PlexAccountService::override({}, {}); }

    static QString at(const FakePeer &p) { return p.base().toString(); }
    static FakeResponse identityAnswer(const QString &machineId) {
        return FakeResponse::json("{\"MediaContainer\":{\"machineIdentifier\":\"" + machineId.toUtf8() + "\"}}");
    }
    // A delay keeps the probe open for that long, which gives a test time to act while a run is
    // waiting.
    static void identity(FakePeer &p, const QString &machineId, int delayMs = 0) {
        p.route("GET", QStringLiteral("/identity"), [machineId, delayMs](const FakeRequest &) {
            FakeResponse r = identityAnswer(machineId);
            r.delayMs = delayMs;
            return r;
        });
    }
    // `p` answers its identity only once the returned flag is set.
    static std::shared_ptr<std::atomic<bool>> identityOnCue(FakePeer &p, const QString &machineId) {
        // The handler stays in the peer after the test body has returned, so it shares ownership
        // of the flag instead of referring to a local.
        auto cue = std::make_shared<std::atomic<bool>>(false);
        p.route("GET", QStringLiteral("/identity"), [cue, machineId](const FakeRequest &) {
            testutil::holdUntil([&] { return cue->load(); });
            return identityAnswer(machineId);
        });
        return cue;
    }
    // Leaving connections as nullopt means that the list was never learned, which makes a run ask
    // the account. A given list is probed first.
    static MediaServer plexServer(const QString &id, const QString &url, const QString &machineId,
                                  std::optional<QStringList> connections) {
        MediaServer s;
        s.id = id;
        s.name = QStringLiteral("Den");
        s.url = url;
        s.token = QStringLiteral("den-token");
        s.user = QStringLiteral("me");
        s.machineId = machineId;
        s.sections = {QStringLiteral("1")};
        s.connections = std::move(connections);
        return s;
    }
    QList<MediaServer> stored() const { return ServerList::servers(settings); }
    int probes() const { return a.count("/identity") + b.count("/identity") + c.count("/identity"); }
    // Counts identity probes that carried a token. Tests expect 0: until a peer has named its
    // machine it may be some other server, so it must not be shown the token.
    int tokensSeen() const {
        int n = 0;
        for (const FakePeer *p : {&a, &b, &c})
            for (const auto &r : p->requests())
                n += !r.header("X-Plex-Token").isEmpty() && r.path == u"/identity";
        return n;
    }
    // A log that cannot be opened reads as empty, so a check for an expected line fails instead of
    // passing unnoticed.
    static QByteArray logText() {
        QFile f(Log::shared().path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(Rechoice, MovesToTheMostPreferredAliveConnectionAndLogsIt) {
    identity(a, QStringLiteral("other-machine")); // alive, but another server
    identity(b, QStringLiteral("m1"));
    c.stop();
    // Both records list a before b. Peer a is skipped because it names another machine, so both
    // must end at b although they start from different addresses.
    ServerList::setServers(settings, {plexServer("", at(a), "m1", QStringList{at(a), at(b)})});
    ServerList::save(settings, [&] {
        auto s = plexServer("s1", at(c) + "/", "m1", QStringList{at(a), at(b)});
        return s;
    }());

    EXPECT_TRUE(await(plex.reroute(QStringLiteral("network changed"))));
    for (const MediaServer &s : stored())
        EXPECT_EQ(str(s.url), str(at(b)));
    // The record was stored with a slash after c, yet the log line shows the address without it.
    EXPECT_TRUE(logText().contains(("I [plex] Den (network changed): " + at(c) + " -> " + at(b)).toUtf8()));
    EXPECT_TRUE(logText().contains(("I [plex] Den (network changed): " + at(a) + " -> " + at(b)).toUtf8()));
    EXPECT_EQ(tokensSeen(), 0);
    EXPECT_EQ(accountPeer.requests().size(), 0u); // connections known and one answered: the account is not asked

    // Already at the first that answers: nothing saved, nothing to report.
    const QString before = settings.serversJson();
    EXPECT_FALSE(await(plex.reroute(QStringLiteral("foreground"))));
    // The raw text is compared, so even a rewrite that leaves equal records would be noticed.
    EXPECT_EQ(settings.serversJson(), before);
}

TEST_F(Rechoice, OneRunAtATime) {
    // b answers only once the second run is over: that run cannot have waited for the first.
    const auto answer = identityOnCue(b, QStringLiteral("m1"));
    // The record starts at a, which has no identity route, and b is its only connection. The first
    // run can therefore finish only after the cue.
    ServerList::setServers(settings, {plexServer("", at(a), "m1", QStringList{at(b)})});
    auto first = plex.reroute(QStringLiteral("foreground"));
    // The second run returns false at once instead of queueing. Had it waited for the first, this
    // await would block, since the cue is set further down.
    EXPECT_FALSE(await(plex.reroute(QStringLiteral("network changed"))));
    *answer = true;
    EXPECT_TRUE(await(std::move(first)));
    // One probe in total shows that the refused run asked b nothing.
    EXPECT_EQ(b.count("/identity"), 1);
    // The flag is cleared: the next run probes again.
    EXPECT_FALSE(await(plex.reroute(QStringLiteral("foreground"))));
    // By now b is both the stored address and the only connection, yet the count grows by just
    // one: an address is probed once in a run.
    EXPECT_EQ(b.count("/identity"), 2);
}

TEST_F(Rechoice, ARunThatOutlivesItsClientEndsWithoutTouchingIt) {
    // Nobody awaits a run started by the foreground or a failed stream: its client may go first.
    const auto answer = identityOnCue(b, QStringLiteral("m1"));
    ServerList::setServers(settings, {plexServer("", at(a), "m1", QStringList{at(b)})});
    const QString before = settings.serversJson();
    // The test owns this client, so it can destroy it in the middle of a run. The http and
    // settings belong to the fixture and outlive it.
    auto client = std::make_unique<PlexClient>(&http, &settings);
    auto run = client->reroute(QStringLiteral("foreground"));
    // The client may go only when the probe has reached b. Destroyed earlier, the run would not be
    // caught in the wait that this test is about.
    ASSERT_TRUE(testutil::spinUntil([&] { return b.count("/identity") == 1; }));
    client.reset();
    *answer = true;
    EXPECT_FALSE(await(std::move(run)));
    EXPECT_EQ(settings.serversJson(), before); // b answered, but nothing is stored for a client that is gone
}

TEST_F(Rechoice, JellyfinAndTokenlessServersAreNeverProbed) {
    // Both peers would answer as m1, so a count of 0 below comes from skipping the records and not
    // from dead addresses.
    identity(a, QStringLiteral("m1"));
    identity(b, QStringLiteral("m1"));
    MediaServer jelly = plexServer("", at(c), "m1", QStringList{at(a)});
    jelly.kind = MediaServer::Kind::jellyfin;
    MediaServer unsigned_ = plexServer("s2", at(c), "m1", QStringList{at(b)});
    unsigned_.token.clear();
    ServerList::setServers(settings, {jelly, unsigned_});
    EXPECT_FALSE(await(plex.reroute(QStringLiteral("foreground"))));
    EXPECT_EQ(probes(), 0);
    EXPECT_EQ(accountPeer.requests().size(), 0u);
    EXPECT_EQ(stored(), QList<MediaServer>({jelly, unsigned_}));
}

TEST_F(Rechoice, TheAccountFillsConnectionsOrGivesAFreshAddress) {
    // The fake account must accept the server's own token, because a run looks up resources with
    // that one and not with a separate account token.
    account.acceptToken(QStringLiteral("den-token"));
    identity(a, QStringLiteral("m1"));
    identity(b, QStringLiteral("m1"));
    account.setResources(QJsonArray{FakePlexAccount::resource(
        "Den", "m1", "", "server", {{at(b) + "/", false, true}, {at(a), true, false}, {at(c), false, false}})});

    // No connections yet, the address answers: the account's list is stored, the address stays, no report.
    ServerList::setServers(settings, {plexServer("", at(a), "m1", std::nullopt)});
    EXPECT_FALSE(await(plex.reroute(QStringLiteral("foreground"))));
    EXPECT_EQ(stored()[0].url, at(a));
    // The account named b, a, c. They are stored as a (first flag set), c (neither flag) and b
    // (the relay), so the relay is the last to be tried. The slash after b is gone.
    EXPECT_EQ(stored()[0].connections, QStringList({at(a), at(c), at(b)}));
    EXPECT_EQ(accountPeer.requests().back().header("X-Plex-Token"), "den-token"); // the server's own token

    // Nothing known answers: the account's addresses are probed and the relay is taken.
    a.stop();
    // Peer c is running but has no identity route, so it does not count as an answer. With a
    // stopped, only the relay at b is left.
    ServerList::setServers(settings, {plexServer("", at(c), "m1", QStringList{at(c)})});
    EXPECT_TRUE(await(plex.reroute(QStringLiteral("stream failed"))));
    EXPECT_EQ(stored()[0].url, at(b));
    EXPECT_EQ(stored()[0].connections, QStringList({at(a), at(c), at(b)}));

    // The account failing is dropped: nothing answers, nothing changes.
    b.stop();
    // The record is kept in a variable so that every field can be compared afterwards, not just
    // the address.
    const MediaServer lost = plexServer("", at(c), "m1", QStringList{at(c)});
    ServerList::setServers(settings, {lost});
    // An error from the account does not escape from reroute(): the run ends with false, just as
    // when nothing needed changing.
    account.setResourcesBody("down", 503);
    EXPECT_FALSE(await(plex.reroute(QStringLiteral("foreground"))));
    EXPECT_EQ(stored(), QList<MediaServer>({lost}));

    // Without a machine identifier nothing is asked and nothing changes.
    const MediaServer anonymous = plexServer("", at(c), "", QStringList{at(c)});
    ServerList::setServers(settings, {anonymous});
    // The account has already served the steps above, so the count is compared with its value here
    // and not with 0.
    const size_t asked = accountPeer.requests().size();
    EXPECT_FALSE(await(plex.reroute(QStringLiteral("foreground"))));
    EXPECT_EQ(accountPeer.requests().size(), asked);
    EXPECT_EQ(stored(), QList<MediaServer>({anonymous}));
}

// What another writer does while a run waits for its probe: the run's change lands on the record as it is
// then, or not at all.
TEST_F(Rechoice, NeverSavesAStaleCopy) {
    // The 250 ms delay is the window in which each case changes the stored record behind the back
    // of the run.
    identity(b, QStringLiteral("m1"), 250);
    // In each case meanwhile runs after the probe has reached b and before the answer is back.
    // Then check looks at the list the run left behind.
    struct Case {
        const char *what;
        std::function<void(Settings &)> meanwhile;
        std::function<void(const QList<MediaServer> &)> check;
    };
    const QString dead = QStringLiteral("http://127.0.0.1:9");
    const Case cases[] = {
        {"renamed",
         [](Settings &s) {
             // The run writes its new address into the record as stored now. Saving the copy it
             // started from would bring the name Den back.
             ServerList::update(s, "s1", [](MediaServer &m) {
                 m.name = "Attic";
                 return true;
             });
         },
         [&](const QList<MediaServer> &l) {
             ASSERT_EQ(l.size(), 1);
             EXPECT_EQ(l[0].name, "Attic");
             EXPECT_EQ(l[0].url, at(b));
         }},
        {"removed", [](Settings &s) { ServerList::removeServer(s, "s1"); },
         [](const QList<MediaServer> &l) { EXPECT_TRUE(l.isEmpty()); }},
        {"signed in anew",
         [](Settings &s) {
             // A new token means that the probe was made for an earlier sign-in, so its result is
             // dropped and the address stays as it was.
             ServerList::update(s, "s1", [](MediaServer &m) {
                 m.token = "new";
                 return true;
             });
         },
         [&](const QList<MediaServer> &l) {
             ASSERT_EQ(l.size(), 1);
             EXPECT_EQ(l[0].token, "new");
             EXPECT_EQ(l[0].url, dead);
         }},
        {"became Jellyfin",
         [](Settings &s) {
             // The kind is looked at again when the result is stored, not only when the run picks
             // its servers.
             ServerList::update(s, "s1", [](MediaServer &m) {
                 m.kind = MediaServer::Kind::jellyfin;
                 return true;
             });
         },
         [&](const QList<MediaServer> &l) {
             ASSERT_EQ(l.size(), 1);
             EXPECT_EQ(l[0].url, dead);
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ServerList::setServers(settings, {plexServer("s1", dead, "m1", QStringList{at(b)})});
        // Peer b keeps counting from case to case, so the wait below needs the number from before
        // this run.
        const int before = b.count("/identity");
        auto run = plex.reroute(QStringLiteral("foreground"));
        // Only a count above the old one proves that this run has read its record and is waiting,
        // which makes the change on the next line a concurrent one.
        ASSERT_TRUE(testutil::spinUntil([&] { return b.count("/identity") > before; }));
        k.meanwhile(settings);
        // The result is ignored because it differs by case: the address moves for the renamed
        // server and not for the others.
        await(std::move(run));
        k.check(stored());
    }
}

namespace {

// Adds an account with three servers: Alpha on a, slow to answer, Bravo on b, which is stopped,
// and Charlie on c, which has no token of its own and an address that ends in a slash. The
// FakePlex objects serve through peers of the base fixture, which outlive them.
struct Sync : Rechoice {
    std::unique_ptr<FakePlex> onA, onC;

    void SetUp() override {
        // Only this override is called by the framework, so the base version has to be run by
        // hand, or account requests would not go to the fake.
        Rechoice::SetUp();
        FakePlex::Options oa;
        oa.token = "tok-a";
        oa.machineId = "ma";
        // The photo section sits between two music sections to show that it is left out and the
        // others keep their order: 1 and 5.
        oa.sections = {FakePlex::music("1", 1, 1, 1), FakePlex::other("2", "photo", "Photos"),
                       FakePlex::music("5", 1, 1, 1)};
        onA = std::make_unique<FakePlex>(a, oa);
        FakePlex::Options oc;
        oc.token = "account-token"; // the resource names no token of its own
        oc.machineId = "mc";
        oc.sections = {FakePlex::music("9", 1, 1, 1)};
        onC = std::make_unique<FakePlex>(c, oc);
        a.route("GET", "/identity", [](const FakeRequest &) { // answers last
            FakeResponse r = FakeResponse::json(R"({"MediaContainer":{"machineIdentifier":"ma"}})");
            // Charlie's answer overtakes Alpha's, so storing servers in order of arrival would put
            // them the wrong way round.
            r.delayMs = 250;
            return r;
        });
        b.stop();
        account.setResources(QJsonArray{
            FakePlexAccount::resource("Alpha", "ma", "tok-a", "server", {{at(a), true, false}}),
            FakePlexAccount::resource("Bravo", "mb", "tok-b", "server", {{at(b), true, false}}),
            FakePlexAccount::resource("Charlie", "mc", "", "server,player", {{at(c) + "/", false, false}}),
        });
    }
};

} // namespace

TEST_F(Sync, StoresTheServersThatAnswerInAccountOrder) {
    // Alpha answers last, and only once Charlie has been asked too: the probes run at once, not one
    // after another.
    auto sawCharlie = std::make_shared<std::atomic<bool>>(false);
    a.route("GET", "/identity", [this, sawCharlie](const FakeRequest &) {
        *sawCharlie = testutil::holdUntil([this] { return c.count("/identity") > 0; });
        return FakeResponse::json(R"({"MediaContainer":{"machineIdentifier":"ma"}})");
    });
    const PlexClient::Synced r = await(plex.syncAccount(QStringLiteral("account-token")));
    EXPECT_TRUE(*sawCharlie) << "probes one after another";
    EXPECT_EQ(r.saved, 2);
    // Bravo is counted and left out of the list. One dead server does not stop the others from
    // being saved.
    EXPECT_EQ(r.unreachable, 1);
    const QList<MediaServer> l = stored();
    ASSERT_EQ(l.size(), 2);
    // The first record in an empty list takes the empty id, and the next one gets a drawn id: an s
    // and six more characters.
    EXPECT_EQ(l[0].id, "");
    EXPECT_EQ(l[0].name, "Alpha");
    EXPECT_EQ(l[0].url, at(a));
    EXPECT_EQ(l[0].token, "tok-a");
    EXPECT_EQ(l[0].machineId, "ma");
    EXPECT_EQ(l[0].user, "Listener");
    EXPECT_EQ(l[0].sections, QStringList({"1", "5"}));
    EXPECT_EQ(l[0].sectionTitles, "Music 1 + Music 5");
    EXPECT_EQ(l[0].connections, QStringList({at(a)}));
    EXPECT_TRUE(l[1].id.startsWith(u's'));
    EXPECT_EQ(l[1].id.size(), 7);
    EXPECT_EQ(l[1].name, "Charlie");
    EXPECT_EQ(l[1].url, at(c));
    EXPECT_EQ(l[1].token, "account-token"); // the resource had none
    EXPECT_EQ(l[1].sections, QStringList({"9"}));
    EXPECT_EQ(tokensSeen(), 0);
}

TEST_F(Sync, MergesIntoStoredRecordsByMachineThenAddress) {
    // The account gives an id and no name, so the user field falls back to "Plex user".
    account.setUser(QJsonObject{{"id", 1}});
    // Found by machine ma, although its stored address is out of date.
    MediaServer known = plexServer("s1", "http://old", "ma", QStringList{"http://old"});
    known.name = "My Alpha";
    known.userId = "42";
    // Of the keys 5, 7, 1 the server still has 5 and 1. The stored choice is narrowed to those and
    // not widened to everything the server offers.
    known.sections = {"5", "7", "1"};
    // It has no machine identifier, so it can be matched only by address. The slash at its end
    // must not prevent that.
    MediaServer byAddress = plexServer("", at(c) + "/", "", std::nullopt);
    byAddress.name.clear();
    byAddress.sections = {"3"};
    // It has the same machine and address as Alpha and comes first in the list, so a match that
    // ignored the kind would overwrite it.
    MediaServer jelly = plexServer("j1", at(a), "ma", std::nullopt);
    jelly.kind = MediaServer::Kind::jellyfin;
    ServerList::setServers(settings, {jelly, known, byAddress});

    const PlexClient::Synced r = await(plex.syncAccount(QStringLiteral("account-token")));
    EXPECT_EQ(r.saved, 2);
    const QList<MediaServer> l = stored();
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0], jelly);
    EXPECT_EQ(l[1].id, "s1");
    // A name that is already set wins over the account's. Only an empty one is filled in, as for
    // Charlie below.
    EXPECT_EQ(l[1].name, "My Alpha");
    EXPECT_EQ(l[1].userId, "42");
    EXPECT_EQ(l[1].url, at(a));
    EXPECT_EQ(l[1].token, "tok-a");
    EXPECT_EQ(l[1].user, "Plex user");
    EXPECT_EQ(l[1].connections, QStringList({at(a)}));
    EXPECT_EQ(l[1].sections, QStringList({"5", "1"})); // narrowed, stored order
    EXPECT_EQ(l[1].sectionTitles, "Music 5 + Music 1");
    EXPECT_EQ(l[2].id, "");
    EXPECT_EQ(l[2].name, "Charlie"); // was empty
    EXPECT_EQ(l[2].machineId, "mc"); // filled in
    EXPECT_EQ(l[2].url, at(c));
    // The server's key 9 is not put in instead. Without sections the record does not count as
    // ready, so a choice has to be made again.
    EXPECT_TRUE(l[2].sections.isEmpty()); // none of its keys is left
    EXPECT_TRUE(l[2].sectionTitles.isEmpty());
}

TEST_F(Sync, AFailingServerListStoresNothing) {
    account.setResourcesBody("oops", 500);
    // Here the error reaches the caller, unlike in reroute(), which swallows a failing account.
    EXPECT_THROW(await(plex.syncAccount(QStringLiteral("account-token"))), HttpError);
    EXPECT_TRUE(stored().isEmpty());
    // An empty resource list is a success with nothing to save, and must stay distinguishable from
    // the failure above.
    account.setResources(QJsonArray());
    const PlexClient::Synced r = await(plex.syncAccount(QStringLiteral("account-token")));
    EXPECT_EQ(r.saved, 0);
    EXPECT_EQ(r.unreachable, 0);
}
