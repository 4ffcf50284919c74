// The settings pages' view models against the fake account service, a fake Plex server, a fake
// Jellyfin server and a fake stem server, with real settings and a real Http.
#include "Cache/Bits.h"
#include "Cache/CacheMeta.h"
#include "Cache/MediaCache.h"
#include "Core/AppActivity.h"
#include "Core/Delays.h"
#include "Core/Http.h"
#include "Core/Log.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "EQ/EqController.h"
#include "Platform/AudioSession.h"
#include "Plex/PlexAccountService.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Stems/StemServer.h"
#include "UI/Components/formats/Formats.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Settings/ServerEditorModel.h"
#include "UI/Settings/ServerListModel.h"
#include "UI/Settings/ServersModel.h"
#include "UI/Settings/SettingsRootModel.h"
#include "UI/Settings/StemServerModel.h"
#include "support/FakeJellyfin.h"
#include "support/FakePlex.h"
#include "support/FakePlexAccount.h"
#include "support/FakeStemServer.h"
#include "support/TestUtil.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using testutil::spinUntil;

namespace {
// Two tracks in the index, which is where the "2" in the stem page's song count comes from.
const QByteArray twoSongs =
    R"({"tracks":[{"key":"A/B/1","source":"A/B/1.flac"},{"key":"A/B/2","source":"A/B/2.flac"}]})";

// Every test gets a new fixture, so stored servers, toasts and request counts do not carry over.
// The order of the members matters: each peer comes before the fake that is built on it, and the
// settings and Http come before the client and the stem server that keep pointers to them.
// Destruction runs the other way, so the users go first. The models are locals of the test bodies
// and are gone before any of it.
struct Pages : ::testing::Test {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{tmp.filePath("settings"), &secrets};
    Http http{6, 30, tmp.filePath("http")};
    FakePeer accountPeer;
    FakePlexAccount account{accountPeer};
    FakePeer plexPeer;
    std::unique_ptr<FakePlex> plex;
    FakePeer jfPeer;
    std::unique_ptr<FakeJellyfin> jf;
    FakeStemServer stemFake;
    std::unique_ptr<StemServer> stems;
    PlexClient client{&http, &settings};
    QList<QUrl> opened;
    QStringList toasts;
    qint64 lastPin = 0;
    int checksBeforeApproval = 0;   // a 2 ms poll may already have asked once
    // Lifetimes of sign-in codes are measured on this value, so a test can jump twelve minutes
    // ahead without waiting. Polling itself still runs on real time.
    std::atomic<qint64> clockMs{0}; // the pages' clock: moved only by the test

    // The account service's address is set for the whole process, so this has to happen before a
    // test starts a sign-in, and TearDown has to undo it.
    void SetUp() override {
        AppActivity::setPhone(false);
        AppActivity::setCar(false);
        PlexAccountService::override(account.base().toString(), account.base().toString() + QStringLiteral("/auth"));
        FakePlex::Options o;
        // The fake accepts this token and no other, so tests that expect a working server use
        // "tok" and those that expect a refusal use something else.
        o.token = QStringLiteral("tok");
        // One music library with key 7, which the pages show as "Music 7".
        o.sections = {FakePlex::music(QStringLiteral("7"), 1, 1, 1)};
        plex = std::make_unique<FakePlex>(plexPeer, o);
        FakeJellyfin::Options j;
        j.sections = {FakeJellyfin::music(QStringLiteral("aaaaaa01"), 1, 1, 1)};
        jf = std::make_unique<FakeJellyfin>(jfPeer, j);
        // The address and the index are in place before the StemServer is built, so it finds a
        // working server from its first request.
        settings.setStemUrl(stemFake.address());
        stemFake.setIndex(twoSongs);
        stems = std::make_unique<StemServer>(&http, &settings, tmp.path());
    }
    void TearDown() override {
        // Empty addresses lift the override. Left in place, it would point later tests in the same
        // process at a fake that no longer exists.
        PlexAccountService::override({}, {});
        AppActivity::resetForTests();
    }

    // Each call fills a new struct, but the functions in it capture the fixture, so every model
    // built from it shares the same settings, opened links and clock.
    SettingsDeps deps() {
        SettingsDeps d;
        d.settings = &settings;
        d.plex = &client;
        d.stems = stems.get();
        d.open = [this](const QUrl &u) { opened << u; };
        // A check every 2 ms lets the tests see several polls within a short wait. It also means
        // that a count read once may already be out of date, so the tests compare differences.
        d.pollMs = 2;
        d.clockMs = [this] { return clockMs.load(); };
        return d;
    }
    template <typename M>
    void listen(M &m) {
        // The model is also the context object, so the connection ends with it. Only the text is
        // recorded; the second argument is dropped.
        QObject::connect(&m, &M::hud, &m, [this](const QString &text, const QString &) { toasts << text; });
    }
    // Parsed from the settings on every call, so a test sees what was really saved and not a copy
    // held by a model.
    QList<MediaServer> stored() const { return ServerList::servers(settings); }
    QString plexUrl() const { return plex->base().toString(); }
    // The count runs for the whole test, so callers take a reading first and compare against it.
    int stemInfoCalls() { return stemFake.peer().count(QStringLiteral("/api/info")); }
};

// The fake numbers its PINs and puts the number in a strong PIN's code: "strongcode<id>x9".
qint64 pinOf(const QUrl &signInPage) {
    // The code sits in the fragment of the address and not in its query, and it is decoded first
    // so that escaped characters cannot hide the pattern.
    const QRegularExpressionMatch m =
        QRegularExpression("code=strongcode(\\d+)x9").match(signInPage.fragment(QUrl::FullyDecoded));
    // -1 means the address carries no such code.
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Fills in only what a sign-in needs. Name, libraries and machine id stay at their defaults, and
// some tests rely on that, such as the one that expects "No Libraries".
MediaServer server(const QString &id, MediaServer::Kind kind, const QString &url, const QString &token) {
    MediaServer s;
    s.id = id;
    s.kind = kind;
    s.url = url;
    s.token = token;
    return s;
}
} // namespace

// Every way into a server, each against the fakes: what is stored, what the page says, and that a
// failure leaves the stored list as it was, byte for byte.
TEST_F(Pages, SignInPaths) {
    struct Case {
        // More than a label: a name that starts with "Jellyfin" makes the loop below open the
        // Jellyfin editor instead of the Plex one.
        const char *name;
        std::function<void(Pages &, ServerEditorModel &)> run;
        // Polled until it turns true, so it has to name the last visible effect of the path. A
        // condition that is met too early would let the checks run before the result is stored.
        std::function<bool(Pages &, ServerEditorModel &)> done;
        // Empty: nothing may be stored.
        std::function<void(Pages &, const MediaServer &)> check;
        QString toast;
        QString signError; // how it starts
    };
    // Builds the steps for one account user. The user is captured by value because the inner
    // function runs long after this call has returned.
    const auto approveOnThird = [](const QJsonObject &user) {
        return [user](Pages &t, ServerEditorModel &m) {
            t.account.setUser(user);
            t.account.acceptToken(QStringLiteral("tok"));
            // The trailing slashes, space and tab must all be gone from the stored address, which
            // is later compared with the plain one.
            m.setUrl(t.plexUrl() + QStringLiteral("// \t"));
            m.newPin();
            // A failed ASSERT inside a lambda leaves only the lambda. The loop would go on to wait
            // for done and report the failure there as well.
            ASSERT_TRUE(spinUntil([&] { return m.hasCode(); }));
            t.lastPin = m.pinId();
            // Polling starts as soon as the code exists, so the checks made so far are counted
            // first. With one already made, approval comes on the fourth in total, and 4 - 1 gives
            // the expected 3.
            t.checksBeforeApproval = t.account.checks(m.pinId());
            t.account.approve(m.pinId(), QStringLiteral("tok"), 2);
        };
    };
    // Two servers are the one stored beforehand plus the new one. The toast is waited for too,
    // because it is compared straight afterwards.
    const auto storedOne = [](Pages &t, ServerEditorModel &) { return t.stored().size() == 2 && !t.toasts.isEmpty(); };
    const auto linked = [](const QString &user) {
        return [user](Pages &t, const MediaServer &s) {
            EXPECT_EQ(s.user, user);
            EXPECT_EQ(s.token, "tok");
            EXPECT_EQ(s.url, t.plexUrl());
            EXPECT_EQ(s.machineId, "fakemachine0123456789");
            // The server's only music library is switched on by the sign-in itself; no step here
            // chooses it.
            EXPECT_EQ(s.sections, QStringList{"7"});
            EXPECT_EQ(s.sectionTitles, "Music 7");
            EXPECT_EQ(t.account.checks(t.lastPin) - t.checksBeforeApproval, 3); // approved on the third, asked no more
        };
    };
    const Case cases[] = {
        {"code approved on the third check, user title", approveOnThird({{"title", "Ann Lee"}, {"username", "ann"}}),
         storedOne, linked("Ann Lee"), "Signed In", ""},
        {"no title: username", approveOnThird({{"username", "ann"}}), storedOne, linked("ann"), "Signed In", ""},
        {"neither: Plex user", approveOnThird({}), storedOne, linked("Plex user"), "Signed In", ""},
        {"pasted token trimmed and probed",
         [](Pages &t, ServerEditorModel &m) {
             t.account.acceptToken(QStringLiteral("tok"));
             m.setUrl(t.plexUrl() + QStringLiteral("/"));
             m.setManual(QStringLiteral(" tok "));
             m.usePlexToken();
         },
         storedOne,
         [](Pages &t, const MediaServer &s) {
             EXPECT_EQ(s.token, "tok");
             EXPECT_EQ(s.url, t.plexUrl());
             // The stored token alone would not show what was sent, so the requests that reached
             // the fake are searched for a library request carrying the trimmed token.
             bool probedTrimmed = false;
             for (const FakeRequest &r : t.plexPeer.requests())
                 probedTrimmed |= r.path == "/library/sections" && r.header("X-Plex-Token") == "tok";
             EXPECT_TRUE(probedTrimmed);
         },
         "Signed In", ""},
        {"pasted token refused",
         [](Pages &t, ServerEditorModel &m) {
             // The refused token contains the word "secret", which the check at the end of the
             // loop looks for in the error text.
             m.setUrl(t.plexUrl());
             m.setManual(QStringLiteral("bad-secret-token"));
             m.usePlexToken();
         },
         [](Pages &t, ServerEditorModel &) { return !t.toasts.isEmpty(); }, nullptr,
         "That token didn't work on this server", ""},
        {"Jellyfin by name",
         [](Pages &t, ServerEditorModel &m) {
             m.setUrl(QStringLiteral(" ") + t.jf->base().toString() + QStringLiteral("/ "));
             // Blanks around the address and the user name are typed on purpose, while the
             // password has one in the middle, as a password may.
             m.setUser(QStringLiteral(" ann\t"));
             m.setPassword(QStringLiteral("pass word"));
             m.signInByName();
         },
         storedOne,
         [](Pages &t, const MediaServer &s) {
             EXPECT_EQ(s.kind, MediaServer::Kind::jellyfin);
             // What is kept is the token the server handed out, not the password that was typed.
             EXPECT_EQ(s.token, "jf-token");
             EXPECT_EQ(s.machineId, "srv00000000000000000000000000001");
             EXPECT_EQ(s.userId, "u0000000000000000000000000000001");
             EXPECT_EQ(s.url, t.jf->base().toString());
             EXPECT_EQ(s.sections, QStringList{"aaaaaa01"});
         },
         "Signed In", ""},
        {"Jellyfin by a bad key",
         [](Pages &t, ServerEditorModel &m) {
             m.setUrl(t.jf->base().toString());
             // A bad key is reported on the page and not as a toast, so this case waits for
             // signError and expects the toast to be empty.
             m.setManual(QStringLiteral("bad-secret-key"));
             m.signInByKey();
         },
         [](Pages &, ServerEditorModel &m) { return !m.signError().isEmpty(); }, nullptr, "", "Couldn't sign in: "},
    };
    // A server stored before: every sign-in adds beside it, every failure leaves the list as it was.
    const MediaServer other = server(QStringLiteral("s0"), MediaServer::Kind::plex, QStringLiteral("http://10.9.9.9"),
                                     QStringLiteral("other-secret-token"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the list back to the one earlier server, so the expected size of 2 holds for each
        // case regardless of the cases before it.
        ServerList::setServers(settings, {other});
        toasts.clear();
        const bool jellyfin = QByteArray(c.name).startsWith("Jellyfin");
        // The raw text is kept, not the parsed list, so that even a rewrite with the same content
        // in another form would be noticed.
        const QString before = settings.serversJson();
        // These two ids stand for a server that does not exist yet and say which kind the editor
        // is for. The stored entry gets an id of its own.
        ServerEditorModel m(deps(), jellyfin ? QStringLiteral("new-jellyfin") : QStringLiteral("new-plex"));
        listen(m);
        // Read before the steps run, because the stem refresh may come at any moment after the
        // sign-in.
        const int infoBefore = stemInfoCalls();
        c.run(*this, m);
        ASSERT_TRUE(spinUntil([&] { return c.done(*this, m); }))
            << m.signError().toStdString() << " / " << toasts.join(", ").toStdString();
        // value(0) gives an empty string when there was no toast, which is what the case without
        // one expects.
        EXPECT_EQ(toasts.value(0), c.toast);
        if (c.signError.isEmpty())
            EXPECT_TRUE(m.signError().isEmpty()) << m.signError().toStdString();
        else // the error's own message, after the page's words
            EXPECT_TRUE(m.signError().startsWith(c.signError) && m.signError().size() > c.signError.size());
        if (c.check) {
            ASSERT_EQ(stored().size(), 2);
            // The earlier server stays first and unchanged, and the new one is appended under a
            // different id.
            EXPECT_EQ(stored()[0], other);
            EXPECT_NE(stored()[1].id, other.id);
            c.check(*this, stored()[1]);
            EXPECT_TRUE(m.signedIn());
            // Once the sign-in succeeds, the typed token and password are cleared from the page;
            // only the stored token remains.
            EXPECT_TRUE(m.manual().isEmpty());
            EXPECT_TRUE(m.password().isEmpty());
            EXPECT_TRUE(spinUntil([&] { return stemInfoCalls() == infoBefore + 1; })); // one stem refresh
        } else {
            // Nothing signals that a write did not happen, so a late one gets 30 ms to show itself
            // before the text is compared.
            testutil::spinFor(30);
            EXPECT_EQ(settings.serversJson(), before);
            EXPECT_FALSE(m.signedIn());
        }
        EXPECT_FALSE(m.signError().contains(QStringLiteral("secret")));
    }
}

// The code is asked for as long as the service said it lives (900 s here), on the page's clock, not for a
// fixed number of checks: still at minute 12, given up at minute 15. A new code starts its own lifetime.
TEST_F(Pages, LinkCodeLivesAsLongAsTheServiceSaysAndANewCodeStartsAgain) {
    constexpr qint64 minute = 60000;
    ServerEditorModel m(deps(), QStringLiteral("new-plex"));
    m.newPin();
    ASSERT_TRUE(spinUntil([&] { return m.hasCode(); }));
    const qint64 first = m.pinId();
    EXPECT_EQ(m.codeTitle(), "Get a New Code");
    // Three checks prove that polling is running before the clock is moved, so the jump lands in
    // the middle of it.
    ASSERT_TRUE(spinUntil([&] { return account.checks(first) >= 3; }));
    clockMs = 12 * minute;
    const int at12 = account.checks(first);
    // One check may already have been on its way when the clock moved. A second one can only have
    // been sent afterwards, which is why the test asks for two more.
    ASSERT_TRUE(spinUntil([&] { return account.checks(first) >= at12 + 2; }, 60000));
    EXPECT_TRUE(m.hasCode());
    EXPECT_EQ(m.pinId(), first);
    EXPECT_TRUE(m.signError().isEmpty());

    m.newPin(); // lives until minute 27
    // The id has to be new and also not 0, the value it has when there is no code.
    ASSERT_TRUE(spinUntil([&] { return m.pinId() != first && m.pinId() != 0; }));
    const qint64 second = m.pinId();
    // Taken once the new code is showing. At the end one more check is allowed, for a request that
    // was already under way.
    const int firstChecks = account.checks(first);
    // Minute 26 is past the end of the first code at 15 but before the end of the second at 12 +
    // 15 = 27. Polling that goes on here proves that the new code did not inherit the old
    // deadline.
    clockMs = 26 * minute;
    const int at26 = account.checks(second);
    ASSERT_TRUE(spinUntil([&] { return account.checks(second) >= at26 + 2; }, 60000));
    EXPECT_EQ(m.pinId(), second);

    // Exactly the end: 12 min + 900 s = 27 min. The code has to be given up when the clock reaches
    // the deadline, not only once it has passed it.
    clockMs = 27 * minute;
    ASSERT_TRUE(spinUntil([&] { return !m.hasCode(); }, 60000));
    EXPECT_EQ(m.signError(), "The code expired. Try again.");
    // The footer under the code repeats the error, so the user reads it where the code stood.
    EXPECT_EQ(m.codeFooter(), "The code expired. Try again.");
    EXPECT_LE(account.checks(first), firstChecks + 1); // the old code's polling ended
    EXPECT_EQ(m.pinId(), 0);
    EXPECT_TRUE(settings.serversJson().isEmpty());
    const int last = account.checks(second);
    // 20 ms would hold several polls at 2 ms each, so an unchanged count means the polling has
    // ended.
    testutil::spinFor(20);
    EXPECT_EQ(account.checks(second), last);
}

// A lifetime beyond half an hour is cut to half an hour; a PIN naming none lives the usual 15 minutes.
TEST_F(Pages, LinkCodeLifetimeIsBounded) {
    constexpr qint64 minute = 60000;
    struct Case {
        // No value means that the service's answer names no lifetime at all.
        std::optional<qint64> expiresIn;
        qint64 stillAsked, expired; // minutes
    };
    // 7200 s would be 120 minutes but is cut to 30, so the code is still asked for at 29 and gone
    // at 30. Without a lifetime the same is tried at 14 and 15.
    for (const Case &c : {Case{7200, 29, 30}, Case{std::nullopt, 14, 15}}) {
        // Set back before the model is made, because the lifetime counts from the moment the code
        // is created. Otherwise the second case would start at minute 30.
        clockMs = 0;
        account.setPinLifetime(c.expiresIn, std::nullopt);
        ServerEditorModel m(deps(), QStringLiteral("new-plex"));
        m.newPin();
        ASSERT_TRUE(spinUntil([&] { return m.hasCode(); }));
        const qint64 id = m.pinId();
        clockMs = c.stillAsked * minute;
        const int before = account.checks(id);
        ASSERT_TRUE(spinUntil([&] { return account.checks(id) >= before + 2; }, 60000));
        EXPECT_TRUE(m.hasCode());
        clockMs = c.expired * minute;
        ASSERT_TRUE(spinUntil([&] { return !m.hasCode(); }, 60000));
        EXPECT_EQ(m.signError(), "The code expired. Try again.");
    }
}

// A closed page asks nothing more and stores nothing.
TEST_F(Pages, ClosedEditorStopsPolling) {
    // Held by pointer so that the test can destroy the editor while its polling is running, as
    // closing the page does.
    auto m = std::make_unique<ServerEditorModel>(deps(), QStringLiteral("new-plex"));
    m->newPin();
    ASSERT_TRUE(spinUntil([&] { return m->hasCode(); }));
    const qint64 id = m->pinId();
    ASSERT_TRUE(spinUntil([&] { return account.checks(id) >= 3; }));
    m.reset();
    // A request sent just before the editor was destroyed may still arrive, so the count is read
    // after a pause and must then hold still for twice as long.
    testutil::spinFor(20);
    const int checks = account.checks(id);
    testutil::spinFor(40);
    EXPECT_EQ(account.checks(id), checks);
}

TEST_F(Pages, BrowserSignInSyncsAndStoresTheAccountTokenLast) {
    // The account lists one server with the fake's own machine id, address and token, so the sync
    // can really connect to it and read its libraries.
    account.setResources(QJsonArray{
        FakePlexAccount::resource(QStringLiteral("Den"), QStringLiteral("fakemachine0123456789"), QStringLiteral("tok"),
                                  QStringLiteral("server"), {{plexUrl(), true, false}})});
    ServersModel m(deps());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.signIn();
    // Busy has to be set within the call itself, before any answer arrives, so that the page shows
    // the wait from the first moment.
    EXPECT_TRUE(m.busy());
    EXPECT_EQ(m.status(), "Waiting for " + account.base().host() + "\u2026");
    // The address goes to the open function of the fixture, which only records it; no browser is
    // started.
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    const QString fragment = opened.first().fragment(QUrl::FullyDecoded);
    EXPECT_TRUE(fragment.startsWith("?clientID=" + settings.clientId() + "&code=")) << fragment.toStdString();
    // The pattern ends with $, so the product has to be the last parameter and the code must be
    // followed by it directly.
    EXPECT_TRUE(fragment.contains(QRegularExpression("&code=[^&]+&context\\[device\\]\\[product\\]=[^&]+$")))
        << fragment.toStdString();
    // Not stored while the sign-in waits; approved on a later check.
    EXPECT_TRUE(settings.plexAccountToken().isEmpty());
    // The test plays the user's part: it takes the PIN's number out of the opened address and
    // approves that PIN at the fake service.
    account.approve(pinOf(opened.first()), QStringLiteral("account-token"), 3);
    ASSERT_TRUE(spinUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.status(), "1 server added or updated.");
    // The account token is written only when the sync is through. Until then a sign-in that breaks
    // off leaves no token behind.
    EXPECT_EQ(settings.plexAccountToken(), "account-token");
    ASSERT_EQ(stored().size(), 1);
    // The libraries are read from the server after the sync has ended, and the row may have
    // another shape until they arrive, so the test waits for the shape as well as the count.
    ASSERT_TRUE(spinUntil([&] { return m.rowCount() == 1 && m.rows()[0].shape == LibraryRow::Library; }));
    EXPECT_EQ(m.rows()[0].title, "Music 7");
    EXPECT_EQ(m.rows()[0].header, "Den Libraries");
    EXPECT_TRUE(m.accountSignedIn());
    EXPECT_EQ(m.serverCount(), "1");
}

TEST(ServersModel, SectionHeadingsNeverRepeatLibrary) {
    // "Libraries" is added unless the name already ends in that word or in "Library", in capitals
    // or not. It has to be the whole last word: "Librarian" only begins alike and "My Library Box"
    // has it in the middle, so both get the addition.
    const std::pair<QString, QString> cases[] = {
        {"Den", "Den Libraries"},
        {"Demo Library", "Demo Library"},
        {"Home libraries", "Home libraries"},
        {"Librarian", "Librarian Libraries"},
        {"My Library Box", "My Library Box Libraries"},
    };
    for (const auto &[label, header] : cases)
        EXPECT_EQ(ServersModel::headerFor(label), header) << label.toStdString();
}

TEST_F(Pages, BrowserSignInTimesOutAndFailuresShowTheMessage) {
    {
        // Asked until the PIN's own lifetime (900 s) is over: still at minute 12, no more at minute 15.
        ServersModel m(deps());
        m.signIn();
        ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
        const qint64 pin = pinOf(opened.first());
        // At least two checks before the jump show that the wait is under way, not that it never
        // began.
        ASSERT_TRUE(spinUntil([&] { return account.checks(pin) >= 2; }));
        clockMs = 12 * 60000;
        const int at12 = account.checks(pin);
        ASSERT_TRUE(spinUntil([&] { return account.checks(pin) >= at12 + 2; }, 60000));
        EXPECT_TRUE(m.busy());
        clockMs = 15 * 60000;
        ASSERT_TRUE(spinUntil([&] { return !m.busy(); }, 60000));
        EXPECT_EQ(m.status(), "Sign-in timed out.");
        // A time-out must not open a second sign-in page by itself.
        ASSERT_EQ(opened.size(), 1);
        const int last = account.checks(pin);
        testutil::spinFor(20);
        EXPECT_EQ(account.checks(pin), last);
        // The clock belongs to the fixture, so it goes back to 0 for the next model. The block has
        // its own model for a similar reason: it is destroyed here, before the failures below are
        // tried.
        clockMs = 0;
    }
    // A sync that fails: nothing stored, the message shown without the token.
    const QString before = settings.serversJson();
    ServersModel m(deps());
    // Starts the sync directly with a token and skips the browser. The token contains "secret" so
    // that a message repeating it would be caught.
    m.refreshWith(QStringLiteral("wrong-secret-token"));
    ASSERT_TRUE(spinUntil([&] { return !m.busy(); }));
    EXPECT_TRUE(m.status().startsWith("Sync failed: ")) << m.status().toStdString();
    EXPECT_FALSE(m.status().contains("secret"));
    EXPECT_TRUE(settings.plexAccountToken().isEmpty());
    EXPECT_EQ(settings.serversJson(), before);
    // The account service gone: the PIN request fails.
    PlexAccountService::override(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1/auth"));
    // The model was built before the address changed, so the failure also shows that the address
    // is read at each sign-in and not kept from construction. TearDown lifts this override too.
    m.signIn();
    ASSERT_TRUE(spinUntil([&] { return !m.busy(); }));
    EXPECT_TRUE(m.status().startsWith("Sign-in failed: ")) << m.status().toStdString();
}

// Switching libraries changes only the server's libraries as stored now.
TEST_F(Pages, LibrarySwitchesKeepAnAddressStoredMeanwhile) {
    MediaServer s = server(QStringLiteral("s1"), MediaServer::Kind::plex, plexUrl(), QStringLiteral("tok"));
    ServerList::setServers(settings, {s});
    ServersModel m(deps());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<MusicSection> all = {{"r", "Rock", {}}, {"j", "Jazz", {}}};
    // switchSection works on the struct it is given and stores nothing, so the title rules can be
    // tried on a copy.
    MediaServer probe = s;
    ServersModel::switchSection(probe, "r", true, all);
    ServersModel::switchSection(probe, "j", true, all);
    // The titles are joined with " + " and rebuilt on each switch, so taking Rock out leaves
    // "Jazz" without a stray separator.
    EXPECT_EQ(probe.sectionTitles, "Rock + Jazz");
    ServersModel::switchSection(probe, "r", false, all);
    EXPECT_EQ(probe.sectionTitles, "Jazz");
    EXPECT_EQ(probe.sections, QStringList{"j"});
    ServersModel::switchSection(probe, "gone", true, all); // a key the server no longer lists adds no title
    EXPECT_EQ(probe.sectionTitles, "Jazz");

    m.load();
    ASSERT_TRUE(spinUntil([&] { return m.rowCount() == 1 && m.rows()[0].shape == LibraryRow::Library; }));
    // Attached after the libraries have loaded, so that loading does not count as a change.
    QSignalSpy rows(&m, &QAbstractItemModel::dataChanged);
    // The connection re-choice stores another address meanwhile.
    ServerList::update(settings, "s1", [](MediaServer &r) {
        // The page loaded this server with its earlier address. If a switch wrote that copy back,
        // the address stored here would be lost, so the switch has to edit the entry as it is
        // stored at that moment.
        r.url = QStringLiteral("http://10.0.0.5:32400");
        return true;
    });
    m.set("s1", "7", true);
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].url, "http://10.0.0.5:32400");
    EXPECT_EQ(stored()[0].sections, QStringList{"7"});
    EXPECT_EQ(stored()[0].sectionTitles, "Music 7");
    EXPECT_TRUE(m.rows()[0].on);
    ASSERT_FALSE(rows.isEmpty());
    // The third argument of dataChanged lists the roles. Only the switch may be named, so that a
    // view redraws that and not the whole row.
    EXPECT_EQ(rows.last().at(2).value<QList<int>>(), QList<int>{ServersModel::OnRole});
    m.set("s1", "7", false);
    // Switching off the last library leaves an empty list and keeps the server, with the newer
    // address still in place.
    EXPECT_TRUE(stored()[0].sections.isEmpty());
    EXPECT_EQ(stored()[0].url, "http://10.0.0.5:32400");
}

TEST_F(Pages, ServerListRows) {
    ServerListModel list(SettingsDeps{.settings = &settings});
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(list.count(), 0);
    // One server for each text, tried in this order: no token gives "Not Signed In", a token
    // without libraries gives "No Libraries", and otherwise the library titles are shown.
    MediaServer a = server("a", MediaServer::Kind::plex, "http://a", "");
    MediaServer b = server("b", MediaServer::Kind::jellyfin, "http://b", "t");
    MediaServer c = server("c", MediaServer::Kind::plex, "http://c", "t");
    c.name = "Den";
    c.sections = {"1", "2"};
    c.sectionTitles = "Rock + Jazz";
    // The list model already exists at this point and is not told to reload; it has to follow the
    // settings by itself.
    ServerList::setServers(settings, {a, b, c});
    ASSERT_EQ(list.count(), 3);
    const auto value = [&](int r) { return list.index(r).data(ServerListModel::ValueRole).toString(); };
    EXPECT_EQ(value(0), "Not Signed In");
    EXPECT_EQ(value(1), "No Libraries");
    EXPECT_EQ(value(2), "Rock + Jazz");
    // A server without a name is titled by its kind.
    EXPECT_EQ(list.index(1).data(ServerListModel::TitleRole).toString(), "Jellyfin");
    EXPECT_EQ(list.index(1).data(ServerListModel::ColorRole).value<QColor>(), QColor(0xAA, 0x5C, 0xC3));
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    c.name = "Attic";
    // The id is unchanged, so the entry is replaced in its place. Only the name differs, hence one
    // signal, for row 2 and the title role alone.
    ServerList::save(settings, c);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{ServerListModel::TitleRole});
    // A reset would make a view drop its selection and scroll position because of a changed name.
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(Pages, EditorTestsAndNames) {
    // No stored server has this id. The editor then behaves as one for a new Plex server, and its
    // title falls back to the kind until a name is typed.
    ServerEditorModel m(deps(), QStringLiteral("nothing-stored"));
    listen(m);
    EXPECT_FALSE(m.jellyfin());
    EXPECT_EQ(m.title(), "Plex");
    m.setName(QStringLiteral("Den"));
    EXPECT_EQ(m.title(), "Den");
    EXPECT_TRUE(settings.serversJson().isEmpty()); // not signed in: nothing saved
    // The trailing slash and space are removed when the test starts, and the field itself then
    // shows the tidied address.
    m.setUrl(plexUrl() + "/ ");
    m.test();
    EXPECT_TRUE(m.testing());
    ASSERT_TRUE(spinUntil([&] { return !toasts.isEmpty(); }));
    // Without a token the test stops at this message, whether or not the address works.
    EXPECT_EQ(toasts.first(), "Sign in first");
    EXPECT_EQ(m.url(), plexUrl());
    EXPECT_FALSE(m.canUseManual());
    // Blanks do not count as a token, so the button has to stay disabled.
    m.setManual(" \t");
    EXPECT_FALSE(m.canUseManual());

    // A signed-in server: the name is saved as it is typed; a good test saves the address.
    MediaServer s = server("s1", MediaServer::Kind::plex, "http://old", "tok");
    // Stored before the editor is made, so the editor opens on an existing server, where typing a
    // name saves it at once.
    ServerList::setServers(settings, {s});
    ServerEditorModel e(deps(), QStringLiteral("s1"));
    listen(e);
    toasts.clear();
    e.setName("Attic");
    EXPECT_EQ(stored()[0].name, "Attic");
    // Unlike the name, a typed address is held back until a test succeeds. A half-typed one would
    // otherwise cut off a server that works.
    e.setUrl(plexUrl() + "//");
    EXPECT_EQ(stored()[0].url, "http://old");
    e.test();
    ASSERT_TRUE(spinUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.first(), "Connected");
    EXPECT_EQ(stored()[0].url, plexUrl());

    ServerEditorModel j(deps(), QStringLiteral("new-jellyfin"));
    listen(j);
    toasts.clear();
    // A local port where a connection is expected to fail quickly, so the message comes without a
    // long wait.
    j.setUrl("http://127.0.0.1:1");
    j.test();
    ASSERT_TRUE(spinUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.first(), "Couldn't reach Jellyfin at that address");
    EXPECT_EQ(j.addressFooter(), "The server's LAN address (port 8096). Add each server or IP as its own entry.");

    // Removal asks first, with the label.
    Overlays overlays(Delays::real());
    // Clearing the name brings the kind back as the label, which is why the question reads "Remove
    // Plex?" and not "Remove Attic?".
    e.setName(QString());
    e.confirmRemove(&overlays, nullptr);
    EXPECT_EQ(overlays.confirm().title, "Remove Plex?");
    EXPECT_EQ(overlays.confirm().messageText(), "Downloads stay on this computer.");
    EXPECT_EQ(overlays.confirm().button, "Remove");
    EXPECT_TRUE(overlays.confirm().destructive);
    EXPECT_EQ(stored().size(), 1); // asked, not yet removed
    // Accepting carries out the removal within the call, so the list can be checked without
    // waiting.
    overlays.acceptConfirm();
    EXPECT_TRUE(stored().isEmpty());
}

// The cases build on one another and their order matters. The online ones fill the song list, the
// later two can then report "2 (cached)", and the one that stops the fake comes last because
// nothing starts it again.
TEST_F(Pages, StemPage) {
    struct Case {
        const char *name;
        std::function<void(FakeStemServer &)> setUp;
        QString toast, connection, songs, opus;
        // Picks the token as well: failing cases send the stored secret with a trailing space, the
        // others send only blanks.
        bool errorRow;
    };
    const Case cases[] = {
        {"online", [](FakeStemServer &f) { f.setFfmpeg(true); }, "Connected", "Online", "2", "Available", false},
        {"no ffmpeg", [](FakeStemServer &f) { f.setFfmpeg(false); }, "Connected", "Online", "2", "No ffmpeg", false},
        {"401", [](FakeStemServer &f) { f.setToken("right-secret"); }, "Couldn't connect", "Offline", "2 (cached)",
         "\u2014", true},
        {"stopped", [](FakeStemServer &f) { f.peer().stop(); }, "Couldn't connect", "Offline", "2 (cached)", "\u2014",
         true},
    };
    // A token is stored first, so the online cases show that saving a blank field really clears it
    // instead of leaving the old one.
    settings.setStemToken(QStringLiteral("stem-secret-token"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(stemFake);
        StemServerModel m(deps());
        listen(m);
        toasts.clear();
        m.setUrl(QStringLiteral("  ") + stemFake.address() + QStringLiteral("/// "));
        m.setToken(c.errorRow ? QStringLiteral("stem-secret-token ") : QStringLiteral("   "));
        m.connectServer();
        EXPECT_TRUE(m.busy());
        // The toast marks the end of the attempt. All the texts below have to be settled by then,
        // with no further waiting.
        ASSERT_TRUE(spinUntil([&] { return !toasts.isEmpty(); }));
        EXPECT_FALSE(m.busy());
        EXPECT_EQ(toasts.first(), c.toast);
        EXPECT_EQ(m.connection(), c.connection);
        EXPECT_EQ(m.songs(), c.songs);
        EXPECT_EQ(m.opus(), c.opus);
        // The offline flag and the error text go together: either both are there or neither is.
        EXPECT_EQ(m.offline(), c.errorRow);
        EXPECT_EQ(m.error().isEmpty(), !c.errorRow);
        EXPECT_FALSE(m.error().contains(QStringLiteral("secret")));
        // The settings get the trimmed address without slashes, while the field keeps the text as
        // typed, so that it does not change under the user's hands.
        EXPECT_EQ(settings.stemUrl(), stemFake.address());
        EXPECT_EQ(settings.stemToken(), c.errorRow ? "stem-secret-token" : "");
        EXPECT_EQ(m.url(), QStringLiteral("  ") + stemFake.address() + QStringLiteral("/// ")); // as typed
        EXPECT_EQ(m.daemon(), "Idle");
    }
    StemServerModel m(deps());
    // The setting is written at once, but the connection text follows later and has to be waited
    // for. The song count then shows a dash, even though a cached list exists.
    m.setOn(false);
    EXPECT_TRUE(settings.stemServerOff());
    ASSERT_TRUE(spinUntil([&] { return m.connection() == "Off"; }));
    EXPECT_EQ(m.songs(), "\u2014");
    EXPECT_FALSE(m.urlPlaceholder().isEmpty());
}

TEST_F(Pages, RootRowsAndCrossfade) {
    QList<int> seen;
    int applied = 0;
    SettingsDeps src;
    src.settings = &settings;
    src.stems = stems.get();
    // Fixed answers stand in for the cache and the equaliser. An equaliser that is on but has no
    // preset name is shown as "On".
    src.cachedBytes = [] { return qint64(2'500'000'000); };
    src.eq = [] { return std::pair<bool, QString>{true, QString()}; };
    // Packs both settings into one number: seconds times ten, plus 1 with sweet fades on. 3 s
    // gives 31, switching the fades off gives 30, and 0 s gives 0. The settings are read inside
    // the callback, so a value stored too late would show the old number.
    src.crossfadeChanged = [&] { seen << settings.crossfadeSec() * 10 + int(settings.sweetFades()); };
    // Takes the player's part: it records the value and stores it, so both the argument and the
    // setting can be checked.
    src.setKaraokeSoftDb = [&](int db) {
        applied = db;
        settings.setKaraokeSoftDb(db);
    };
    SettingsRootModel m(src, QStringLiteral("Laptop"));
    EXPECT_EQ(m.musicDetail(), "Add a Plex or Jellyfin server");
    EXPECT_FALSE(m.musicOn());
    EXPECT_EQ(m.deviceTitle(), "This Laptop");
    // The model has no reload call here; each text has to reflect the setting as it is when it is
    // read.
    settings.setDownloadsWifiOnly(true);
    EXPECT_EQ(m.deviceDetail(), "2.5 GB cached, downloads on Wi-Fi");
    settings.setDownloadsWifiOnly(false);
    EXPECT_EQ(m.deviceDetail(), "2.5 GB cached");
    EXPECT_EQ(m.eqValue(), "On");
    // Off wins over a preset name; the name appears only while the equaliser is on.
    EXPECT_EQ(SettingsRootModel::eqText(false, "Warm"), "Off");
    EXPECT_EQ(SettingsRootModel::eqText(true, "Warm"), "Warm");
    EXPECT_EQ(SettingsRootModel::qualityName(SettingEnums::StemQuality::Saver), "Data Saver");
    settings.setPrecacheCount(0);
    EXPECT_EQ(m.precacheText(), "Off");
    EXPECT_EQ(m.stemEditorValue(), "");
    settings.setLockedPreset("karaoke");
    EXPECT_EQ(m.stemEditorValue(), "Locked");

    MediaServer s = server("s1", MediaServer::Kind::plex, "http://a", "t");
    s.sections = {"1"};
    QSignalSpy changed(&m, &SettingsRootModel::changed);
    // Music counts as on once a server has both a token and a chosen library, as this one does.
    // The page is told through one change signal for all its rows.
    ServerList::setServers(settings, {s});
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(m.musicDetail(), "Plex");
    EXPECT_TRUE(m.musicOn());

    m.setCrossfadeSec(3);
    m.setSweetFades(false);
    m.setCrossfadeSec(0);
    EXPECT_EQ(seen, (QList<int>{31, 30, 0})); // each stored before the player is told
    EXPECT_FALSE(settings.sweetFades());
    EXPECT_EQ(m.crossfadeChoices().first(), "Off");
    EXPECT_EQ(m.crossfadeChoices().last(), "12 s");
    // Values below the range are held at -30. The next one, -7.6, becomes -8, so it is rounded to
    // the nearest whole number and not cut to -7.
    m.setSoftDb(-40.2);
    EXPECT_EQ(applied, -30);
    m.setSoftDb(-7.6);
    EXPECT_EQ(settings.karaokeSoftDb(), -8);

    settings.setStemServerOff(true);
    // The stem texts come from the StemServer's state, so its refresh has to finish before they
    // are read.
    testutil::await(stems->refresh(true));
    EXPECT_EQ(m.stemDetail(), "Off, Plex only");
    EXPECT_FALSE(m.stemOn());
}

TEST_F(Pages, RootFollowsTheCacheAndTheEqualiserWhileShown) {
    // A cache that already holds half a gigabyte, found by its start-up scan after the page opened.
    const QString cacheDir = tmp.filePath("media");
    QDir().mkpath(cacheDir);
    Bits bits;
    // 8192 blocks of 65536 bytes make 536,870,912 bytes. With every bit set and the length equal
    // to that product, the whole song counts as cached.
    for (qint64 b = 0; b < 8192; ++b)
        bits.set(b);
    CacheMeta meta;
    meta.length = 8192 * qint64(65536);
    meta.bits = bits.base64();
    meta.access = 1;
    // Written before the cache is built, because its start-up scan has to find the file. Only the
    // description is written and no song data, so the figure comes from the bits.
    ASSERT_TRUE(meta.write(QDir(cacheDir).filePath(MediaCache::idFor("song") + ".meta")));
    // The cast comes before the shift: shifting a plain int by 40 places would overflow.
    MediaCache cache(cacheDir, nullptr, [] { return qint64(1) << 40; });
    AudioSession session;
    EqController eq(tmp.path(), &session);
    // Switched off before the model is made, so that the page starts at "Off" and the change below
    // is a real one.
    eq.setEnabled(false);

    SettingsDeps src;
    src.settings = &settings;
    src.cachedBytes = [&] { return cache.usage().cachedBytes; };
    // active() may be null, so the name is read only when there is a preset; otherwise it is empty
    // and the page shows "On".
    src.eq = [&] { return std::pair<bool, QString>{eq.state().enabled, eq.active() ? eq.active()->name : QString()}; };
    // The functions above only deliver values when asked. These two pointers let the model notice
    // that the cache or the equaliser has changed and tell the page.
    src.cache = &cache;
    src.equaliser = &eq;
    SettingsRootModel m(src, QStringLiteral("Laptop"));
    EXPECT_EQ(m.eqValue(), "Off");

    // The scan does not finish within the constructor, so the page may open at zero and has to
    // catch up by itself.
    ASSERT_TRUE(spinUntil([&] { return cache.usage().cachedBytes > 0; }, 60000));
    // The figure leads the detail; the download rule may follow it.
    EXPECT_TRUE(m.deviceDetail().startsWith(Formats::gb(8192 * qint64(65536)) + " cached"))
        << m.deviceDetail().toStdString();
    EXPECT_NE(m.deviceDetail(), Formats::gb(0) + " cached");

    QSignalSpy changed(&m, &SettingsRootModel::changed);
    eq.setEnabled(true);
    // The number of signals for one change is not fixed, so only the first is required; it has to
    // arrive within the setEnabled call.
    EXPECT_GE(changed.count(), 1);
    // Which preset is active is up to the controller, so the expected text is built from its state
    // by the same function the page uses.
    EXPECT_EQ(m.eqValue(), SettingsRootModel::eqText(true, eq.active() ? eq.active()->name : QString()));
    EXPECT_NE(m.eqValue(), "Off");
}

TEST_F(Pages, AServerSignedInWhileThePageIsOpenHasItsLibrariesRead) {
    ServersModel m(deps());
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The only load call in the test. The row expected below has to come from the model following
    // the stored list and reading the new server's libraries on its own.
    m.load(); // the page opens with no server
    EXPECT_EQ(m.rowCount(), 0);
    // The editor signs a server in and goes back.
    ServerList::setServers(settings,
                           {server(QStringLiteral("s1"), MediaServer::Kind::plex, plexUrl(), QStringLiteral("tok"))});
    ASSERT_TRUE(spinUntil([&] { return m.rowCount() == 1 && m.rows()[0].shape == LibraryRow::Library; }, 60000));
    EXPECT_EQ(m.rows()[0].title, "Music 7");
}
