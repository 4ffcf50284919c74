// Plex account sign-in against a fake account service, and connection choice against fake servers on
// three loopback addresses.
#include "Core/HttpError.h"
#include "Core/Log.h"
#include "Plex/PlexAccountService.h"
#include "PlexFixture.h"
#include "support/FakePlexAccount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>

using testutil::await;

namespace {

// The id goes into the JSON text without escaping, so pass plain ids with no quotes or
// backslashes.
QByteArray identityBody(const QString &machineId) {
    return "{\"MediaContainer\":{\"size\":0,\"machineIdentifier\":\"" + machineId.toUtf8() + "\"}}";
}

// The account service and the sign-in page on a loopback fake for the test's length.
struct AccountFixture : PlexFixture {
    // The peer must be declared before the account, which is built on a reference to it, and it
    // also outlives the account on destruction.
    FakePeer accountPeer;
    FakePlexAccount account{accountPeer};
    // Built from a default record, so a token seen in a request has to come from the argument of
    // the call under test.
    std::shared_ptr<PlexServer> signIn = client(MediaServer());

    // The override is static and outlives this fixture. TearDown replaces it so that later tests
    // do not keep asking a fake that is gone.
    void SetUp() override {
        PlexAccountService::override(account.base().toString(), account.base().toString() + QStringLiteral("/auth"));
    }
    void TearDown() override { PlexAccountService::override({}, {}); }

    // Matches the path by its beginning and leaves the query out of the comparison. Arrival order
    // is kept, so back() on the result is the latest request.
    std::vector<FakeRequest> accountRequests(const QString &prefix) const {
        std::vector<FakeRequest> out;
        for (auto &r : accountPeer.requests())
            if (r.path.startsWith(prefix))
                out.push_back(r);
        return out;
    }
    // A cache directory that was never created lists as empty too, so this holds whether or not
    // the cache has made its folder.
    bool httpCacheEmpty() const {
        return QDir(tmp.filePath("http")).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
    }
};

// Fake Plex servers, one on each of 127.0.0.1, .2 and .3.
struct Servers : PlexFixture {
    FakePeer a{{QHostAddress(QStringLiteral("127.0.0.1"))}};
    FakePeer b{{QHostAddress(QStringLiteral("127.0.0.2"))}};
    FakePeer c{{QHostAddress(QStringLiteral("127.0.0.3"))}};
    std::shared_ptr<PlexServer> prober = client(MediaServer());

    // The response is captured by value because the route runs long after this call returns. A
    // test may call this again to change the answer between probes.
    static void answer(FakePeer &p, FakeResponse r) {
        p.route("GET", QStringLiteral("/identity"), [r](const FakeRequest &) { return r; });
    }
    static void identity(FakePeer &p, const QString &machineId, int delayMs = 0) {
        FakeResponse r = FakeResponse::json(identityBody(machineId));
        r.delayMs = delayMs;
        answer(p, r);
    }
    // Counts the requests that carried a non-empty token, so zero means that no token reached this
    // peer.
    static int tokens(const FakePeer &p) {
        int n = 0;
        for (const auto &r : p.requests())
            n += !r.header("X-Plex-Token").isEmpty();
        return n;
    }
};

} // namespace

TEST_F(AccountFixture, PinsAreMadeWithEmptyBodiesAndNoToken) {
    const PlexPin link = await(signIn->createPin());
    const PlexPin strong = await(signIn->createStrongPin());
    EXPECT_NE(link.id, strong.id);
    EXPECT_FALSE(link.code.isEmpty());
    EXPECT_FALSE(strong.authToken);

    const auto posts = accountRequests(QStringLiteral("/api/v2/pins"));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].target, "/api/v2/pins?strong=false");
    EXPECT_EQ(posts[1].target, "/api/v2/pins?strong=true");
    // Both kinds of PIN differ in the query alone. A POST without a body still has to state a
    // length of 0, and no token exists yet at this stage, so the client identifier is what names
    // the caller.
    for (const auto &r : posts) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_EQ(r.header("Content-Length"), "0");
        EXPECT_EQ(r.header("X-Plex-Token"), "");
        EXPECT_EQ(r.header("X-Plex-Client-Identifier"), settings.clientId().toUtf8());
    }
}

TEST_F(AccountFixture, CheckPinIsPolledUntilATokenAppears) {
    const PlexPin pin = await(signIn->createStrongPin());
    // The last argument is the number of checks answered without a token. With 2, checks one and
    // two come back without it and the third carries it, hence the three polls expected below.
    account.approve(pin.id, QStringLiteral("tok-from-pin"), 2);
    // Drops the POST that made the PIN, so the loop over the requests below sees nothing but
    // polls.
    accountPeer.clearRequests();
    std::optional<QString> token;
    int polls = 0;
    // The bound of 10 turns a token that never arrives into a failed expectation instead of an
    // endless loop.
    while (!token && polls < 10) {
        ++polls;
        const PlexPin now = await(signIn->checkPin(pin.id));
        EXPECT_EQ(now.id, pin.id);
        // An empty token counts as not approved yet, the same as an absent one.
        if (now.authToken && !now.authToken->isEmpty())
            token = now.authToken;
    }
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(token.value_or(QString()), "tok-from-pin");
    for (const auto &r : accountPeer.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/api/v2/pins/" + QByteArray::number(pin.id));
        EXPECT_EQ(r.header("X-Plex-Token"), "");
    }
    // The id 0 is one digit; an unknown PIN is the service's error.
    EXPECT_THROW(await(signIn->checkPin(0)), HttpError);
    EXPECT_EQ(accountPeer.requests().back().target, "/api/v2/pins/0");
    EXPECT_TRUE(httpCacheEmpty());
}

TEST_F(AccountFixture, AuthUrlEncodesItsValues) {
    struct Case {
        QString code;
        QString expectedCode;
    };
    // The code sits among parameters joined by & and =, so those characters must be escaped or
    // "x&y=z#" would break into several parameters. A space becomes %20, not a plus sign, while
    // the unreserved characters in "-._~" stay as they are.
    for (const Case &c : {Case{"abc123XYZ", "abc123XYZ"}, Case{"a b/c", "a%20b%2Fc"}, Case{"x&y=z#", "x%26y%3Dz%23"},
                          Case{"-._~", "-._~"}}) {
        const std::optional<QUrl> url = signIn->authUrl(c.code);
        ASSERT_TRUE(url) << str(c.code);
        // The encoded form is compared because a decoded one could hide a missing or doubled
        // escape.
        const QString text = QString::fromUtf8(url->toEncoded());
        EXPECT_EQ(str(text), str(account.base().toString() + "/auth#?clientID=" + settings.clientId() +
                                 "&code=" + c.expectedCode + "&context%5Bdevice%5D%5Bproduct%5D=Quavora"));
    }
    // Changes the sign-in page alone; the service address stays. A page address that does not
    // parse gives no URL instead of a broken one.
    PlexAccountService::override(account.base().toString(), QStringLiteral("::not an address"));
    EXPECT_FALSE(signIn->authUrl(QStringLiteral("abc")));
}

TEST_F(AccountFixture, UserSendsTheTokenAsGiven) {
    const PlexUser user = await(signIn->user(QStringLiteral("account-token")));
    EXPECT_EQ(user.title.value_or(QString()), "Listener");
    EXPECT_EQ(user.username.value_or(QString()), "listener");
    EXPECT_EQ(accountRequests("/api/v2/user").back().header("X-Plex-Token"), "account-token");

    // With nothing but an id in the answer, both names must stay unset and the call must still
    // succeed.
    account.setUser(QJsonObject{{"id", 3}});
    const PlexUser bare = await(signIn->user(QStringLiteral("account-token")));
    EXPECT_FALSE(bare.title);
    EXPECT_FALSE(bare.username);

    // The count taken before the call shows that the refusal comes from the service: one more
    // request arrives, so the empty token is not turned away locally.
    const size_t asked = accountRequests("/api/v2/user").size();
    EXPECT_THROW(await(signIn->user(QString())), HttpError); // an empty token is still asked with, and refused
    EXPECT_EQ(accountRequests("/api/v2/user").size(), asked + 1);
    EXPECT_TRUE(httpCacheEmpty());
}

TEST_F(AccountFixture, ResourcesKeepExactlyTheServerRole) {
    QJsonArray list;
    struct Case {
        QString provides;
        bool kept;
    };
    // The role list is split at commas and each piece must equal "server" exactly. "player,
    // server" fails because its second piece begins with a space, "Server" fails on case, and the
    // empty pieces of ",,server," do no harm.
    const Case cases[] = {{"client,player", false},
                          {"server", true},
                          {"player,server", true},
                          {"Server", false},
                          {"player, server", false},
                          {",,server,", true},
                          {"", false},
                          {"servers", false}};
    int n = 0;
    for (const Case &c : cases) {
        // Name, machine and token carry the row number, so the names that come back tell which
        // rows were kept.
        list.append(FakePlexAccount::resource(QStringLiteral("r%1").arg(n), QStringLiteral("m%1").arg(n),
                                              QStringLiteral("t%1").arg(n), c.provides,
                                              {{"https://10.0.0.1:32400/", true, false}}));
        ++n;
    }
    // Inserted before the entry for row 3. Row 5 comes after it, so finding "r5" in the result
    // shows that reading went on past the bad entry.
    list.insert(3, QJsonValue(42)); // not an object: skipped, the rest stays
    account.setResources(list);

    const QList<PlexResource> kept = await(signIn->resources(QStringLiteral("account-token")));
    QStringList names;
    for (const auto &r : kept)
        names << r.name;
    EXPECT_EQ(names, QStringList({"r1", "r2", "r5"}));
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept[0].accessToken, "t1");
    ASSERT_EQ(kept[0].connections.size(), 1);
    EXPECT_EQ(kept[0].connections[0].uri, "https://10.0.0.1:32400/"); // whole, as the service gave it
    EXPECT_EQ(accountRequests("/api/v2/resources").back().target, "/api/v2/resources?includeHttps=1&includeRelay=1");

    // Valid JSON of the wrong shape is an error, not an empty list, so a caller can tell it from
    // an account without servers.
    account.setResourcesBody(R"({"not":"a list"})");
    EXPECT_THROW(await(signIn->resources(QStringLiteral("account-token"))), AppError);
    account.setResourcesBody("[]", 500);
    EXPECT_THROW(await(signIn->resources(QStringLiteral("account-token"))), HttpError);
    EXPECT_TRUE(httpCacheEmpty());
}

TEST_F(AccountFixture, AccountTokensStayOutOfTheLog) {
    // The log is shared by the whole process, so the verbose setting is switched back below before
    // the file is read.
    Log::shared().setVerbose(true);
    account.setResources(QJsonArray{FakePlexAccount::resource("Den", "m1", "server-secret-token", "server", {})});
    await(signIn->resources(QStringLiteral("account-token")));
    EXPECT_THROW(await(signIn->resources(QStringLiteral("wrong-secret-token"))), HttpError);
    const PlexPin pin = await(signIn->createPin());
    account.approve(pin.id, QStringLiteral("pin-secret-token"));
    await(signIn->checkPin(pin.id));
    Log::shared().setVerbose(false);
    QFile f(Log::shared().path());
    const QByteArray log = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // The four tokens take different routes: one sent and accepted, one inside a resource answer,
    // one sent and refused, one inside a PIN answer.
    for (const char *secret : {"account-token", "server-secret-token", "wrong-secret-token", "pin-secret-token"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    EXPECT_TRUE(httpCacheEmpty());
}

TEST(PlexRanked, OrdersByPreferenceClassKeepingTheServiceOrder) {
    PlexResource r;
    r.connections = {{"https://relay:1/", false, true},    {"https://remote1:2", false, false},
                     {"http://local:3//", true, false},    {"", true, false},
                     {"https://remote2:4/", false, false}, {"https://both:5", true, true}};
    EXPECT_EQ(PlexServer::ranked(r), QStringList({"http://local:3", "https://remote1:2", "https://remote2:4",
                                                  "https://relay:1", "https://both:5"}));
    EXPECT_TRUE(PlexServer::ranked(PlexResource()).isEmpty());
}

TEST_F(Servers, MostPreferredAliveWinsAfterAllProbesEnd) {
    identity(a, QStringLiteral("m1"), 300); // alive, but answers last
    b.stop();                               // refused
    identity(c, QStringLiteral("m1"));      // alive, answers first
    QElapsedTimer t;
    t.start();
    // The list order is the preference, so a comes before c although c answers about 300 ms
    // earlier. The slash added to a's address must be gone from the result.
    const auto found = await(prober->firstAlive({a.base().toString() + "/", b.base().toString(), c.base().toString()},
                                                QStringLiteral("m1"), 4));
    // The 20 ms below a's delay allow for timer rounding. Returning sooner would mean that c's
    // quick answer had been taken without waiting for a.
    EXPECT_GE(t.elapsed(), 280);
    EXPECT_EQ(found.value_or(QString()), a.base().toString()); // trimmed
    EXPECT_EQ(tokens(a) + tokens(c), 0);                       // "/identity" needs no token: none is sent
    EXPECT_EQ(a.count("/identity"), 1);
    EXPECT_EQ(c.count("/identity"), 1);
}

TEST_F(Servers, OnlyTheExpectedServerIsAlive) {
    struct Case {
        const char *what;
        FakeResponse answer;
        QString machineId;
        bool alive;
    };
    // Being alive takes more than an answer: the body must name the expected machine and the
    // status must fit. A matching body with status 201 or 401 is refused, and an empty expected id
    // matches nothing.
    const Case cases[] = {
        {"same machine", FakeResponse::json(identityBody("m1")), "m1", true},
        {"another machine", FakeResponse::json(identityBody("m2")), "m1", false},
        {"machine not expected", FakeResponse::json(identityBody("m1")), "", false},
        {"no identifier", FakeResponse::json(R"({"MediaContainer":{"size":0}})"), "m1", false},
        {"not Plex JSON", FakeResponse::text("<html>hello</html>"), "m1", false},
        {"unauthorised", FakeResponse::json(identityBody("m1"), 401), "m1", false},
        {"created", FakeResponse::json(identityBody("m1"), 201), "m1", false},
    };
    for (const Case &k : cases) {
        answer(a, k.answer);
        const auto found = await(prober->firstAlive({a.base().toString()}, k.machineId, 2));
        EXPECT_EQ(found.has_value(), k.alive) << k.what;
    }
    EXPECT_EQ(tokens(a), 0);
    // With no candidates, or none that parses as an address, the result is empty and nothing is
    // thrown.
    EXPECT_FALSE(await(prober->firstAlive({}, QStringLiteral("m1"), 2)));
    EXPECT_FALSE(await(prober->firstAlive({QStringLiteral("::bad")}, QStringLiteral("m1"), 2)));
}

TEST_F(Servers, BlackHoleIsBoundedByTheTimeOut) {
    FakeResponse hole;
    hole.blackHole = true;
    answer(a, hole);
    identity(b, QStringLiteral("m1"));
    QElapsedTimer t;
    t.start();
    // The time-out is in seconds, so 0.4 is 400 ms. The silent server is the preferred one, so b
    // can win only after that probe has run out; the lower bound of 350 ms leaves room for the
    // timer.
    const auto found = await(prober->firstAlive({a.base().toString(), b.base().toString()}, QStringLiteral("m1"), 0.4));
    EXPECT_EQ(found.value_or(QString()), b.base().toString());
    EXPECT_GE(t.elapsed(), 350);
    EXPECT_LT(t.elapsed(), testutil::kHangMs); // the hole never answers

    // A server that keeps trickling bytes is cut off at the time-out too: its answer would take minutes.
    FakeResponse slow = FakeResponse::json(identityBody("m1").repeated(50));
    // The body is 50 times 54 bytes, 2700 in all, which takes about 135 seconds at 20 bytes a
    // second. A time-out that restarted on each received byte would not fire here, so the limit
    // has to cover the whole request.
    slow.throttleBytesPerSec = 20;
    answer(a, slow);
    t.restart();
    EXPECT_FALSE(await(prober->firstAlive({a.base().toString()}, QStringLiteral("m1"), 0.4)));
    EXPECT_LT(t.elapsed(), testutil::kHangMs);
}

TEST_F(Servers, ProbeTestsTheLibraryListWithTheToken) {
    // Unlike the identity check, this one depends on the token. The 204 with a meaningless body
    // shows that the status decides and the content is not parsed.
    a.route("GET", "/library/sections", [](const FakeRequest &r) {
        return r.header("X-Plex-Token") == "typed-token" ? FakeResponse::text("anything", 204)
                                                         : FakeResponse::code(401);
    });
    // The trailing slashes must be removed before the path is added, or the target would not be
    // exactly "/library/sections".
    EXPECT_TRUE(await(prober->probe(a.base().toString() + "//", QStringLiteral("typed-token"))));
    EXPECT_EQ(a.requests().back().target, "/library/sections");
    EXPECT_FALSE(await(prober->probe(a.base().toString(), QStringLiteral("other"))));
    b.stop();
    // A refused connection and an unusable address both count as a plain no, so callers need not
    // catch anything for them.
    EXPECT_FALSE(await(prober->probe(b.base().toString(), QStringLiteral("typed-token"))));
    EXPECT_FALSE(await(prober->probe(QStringLiteral("::not an address"), QStringLiteral("typed-token"))));
    EXPECT_TRUE(QDir(tmp.filePath("http")).entryList(QDir::Files).isEmpty());
}
