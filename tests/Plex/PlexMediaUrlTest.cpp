// Plex media addresses: artwork, part files and stream addresses with their decision call.
#include "Core/Log.h"
#include "PlexFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

using testutil::await;
using testutil::fetch;

namespace {

// The fixture starts the fake before each test body, so the tests can read the fake's own token
// straight away. Clients made with another token show what happens when the server refuses it or
// when there is none.
struct PlexMediaUrls : PlexFixture {
    QString host;
    void SetUp() override {
        serve({FakePlex::music("1", 1, 1, 2)});
        host = "http://127.0.0.1:" + QString::number(peer.port());
    }
    // Only the stored record gets this token; the one the fake accepts stays as it was.
    std::shared_ptr<PlexServer> withToken(const QString &token) {
        MediaServer s = record({"1"});
        s.token = token;
        return client(s);
    }
    // A log that can't be opened reads as empty. The log is shared, so it may hold lines from
    // before; a test that expects silence compares the text before and after.
    static QString logText() {
        QFile f(Log::shared().path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Anchored at both ends: lower-case hex in the usual UUID grouping, without the braces QUuid adds
// by default.
const QRegularExpression kSession("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");

} // namespace

TEST_F(PlexMediaUrls, ArtworkAddress) {
    auto c = withToken("a+b/c=");
    const std::optional<QUrl> art = c->artUrl(QString("/library/metadata/7/thumb/1600000000"), 300);
    ASSERT_TRUE(art);
    // The plus sign has to be escaped because many query parsers read a bare one as a space, which
    // would change the token. The one size given is used for both width and height.
    EXPECT_EQ(str(art->toString(QUrl::FullyEncoded)),
              str(host + "/photo/:/transcode?width=300&height=300&minSize=1&upscale=1"
                         "&url=/library/metadata/7/thumb/1600000000&X-Plex-Token=a%2Bb/c%3D"));
    // Artwork needs both a path and a token: a missing path, an empty path or an empty token gives
    // no address.
    EXPECT_FALSE(c->artUrl(std::nullopt, 300));
    EXPECT_FALSE(c->artUrl(QString(), 300));
    EXPECT_FALSE(withToken("")->artUrl(QString("/t"), 300));

    // The fake server reads the token back whole and scales as asked.
    auto real = withToken(plex->options().token);
    const auto got = fetch(*real->artUrl(QString("/library/metadata/7/thumb/1"), 48));
    EXPECT_EQ(got.status, 200);
    QImage image;
    ASSERT_TRUE(image.loadFromData(got.body, "JPEG"));
    EXPECT_EQ(image.size(), QSize(48, 48));
}

TEST_F(PlexMediaUrls, PartAddress) {
    struct Case {
        QString base, token, key, expected;
    };
    // A slash at the end of the base must not be doubled, and an empty token still yields an
    // address, unlike artwork. A key starting with "@" would turn the real host and port into user
    // details and send the request to another host. A key without its slash would run into the
    // port number. The last base is not a valid address at all.
    const Case cases[] = {
        {"http://10.0.0.2:32400/", "a+b/c=", "/library/parts/5/1600000000/file.flac",
         "http://10.0.0.2:32400/library/parts/5/1600000000/file.flac?X-Plex-Token=a%2Bb%2Fc%3D"},
        {"http://10.0.0.2:32400", "", "/library/parts/5/1/file.flac",
         "http://10.0.0.2:32400/library/parts/5/1/file.flac?X-Plex-Token="},
        {"http://10.0.0.2:32400", "t", "@evil.example/x", ""},
        {"http://10.0.0.2:32400", "t", "library/parts/5", ""},
        {"http://[::1", "t", "/library/parts/5", ""},
    };
    for (const Case &c : cases) {
        MediaServer s = record({"1"});
        s.url = c.base;
        s.token = c.token;
        const std::optional<QUrl> u = client(s)->partUrl(c.key);
        // No address and an empty expected text compare as equal, so the refused cases need no
        // branch of their own.
        EXPECT_EQ(str(u ? u->toString(QUrl::FullyEncoded) : QString()), str(c.expected)) << c.key.toStdString();
    }
    auto real = withToken(plex->options().token);
    // The key comes from a real listing, so this follows the path a player takes: list the songs,
    // build the address, fetch the file.
    const QString partKey = *await(real->albumTracks(plex->albumKeys("1")[0]))[0].partKey;
    EXPECT_EQ(fetch(*real->partUrl(partKey)).status, 200);
}

TEST_F(PlexMediaUrls, StreamAddressAfterTheDecision) {
    auto c = withToken(plex->options().token);
    const QString partKey = "/library/parts/5/1600000000/file.flac";
    const std::optional<QUrl> u = await(c->streamUrl("5120", partKey));
    ASSERT_TRUE(u);
    const QUrlQuery items(*u);
    // The session is new for each call, so it is read from the result first and then used to build
    // the expected texts.
    const QString session = items.queryItemValue("session");
    EXPECT_TRUE(kSession.match(session).hasMatch()) << session.toStdString();
    EXPECT_EQ(str(u->toString(QUrl::FullyEncoded)),
              str(host + partKey + "?X-Plex-Token=" + plex->options().token +
                  "&X-Plex-Client-Identifier=" + settings.clientId() +
                  "&X-Plex-Product=Quavora&X-Plex-Platform=iOS&X-Plex-Device=TestModel&X-Plex-Session-Identifier=" +
                  session + "&session=" + session));

    const auto decisions = sent("/music/:/transcode/universal/decision");
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(str(decisions[0].query.query(QUrl::FullyDecoded)),
              str("path=/library/metadata/5120&mediaIndex=0&partIndex=0&protocol=http&directPlay=1&directStream=1"
                  "&directStreamAudio=1&hasMDE=1&session=" +
                  session + "&X-Plex-Session-Identifier=" + session));
    // The same session must appear in the decision's query, in its header and in the stream
    // address; otherwise the decision and the playback would not match up.
    EXPECT_EQ(decisions[0].header("X-Plex-Session-Identifier"), session.toUtf8());
    EXPECT_EQ(decisions[0].header("X-Plex-Token"), plex->options().token.toUtf8());

    // Each call has its own session.
    const std::optional<QUrl> again = await(c->streamUrl("5120", partKey));
    ASSERT_TRUE(again);
    EXPECT_NE(QUrlQuery(*again).queryItemValue("session"), session);
    // The second decision in the log must carry the second session, so a new address is not paired
    // with the earlier decision.
    EXPECT_EQ(QUrlQuery(*again).queryItemValue("session"),
              QString::fromUtf8(sent("/music/")[1].header("X-Plex-Session-Identifier")));

    // A part key that partUrl refuses gives no stream address either.
    EXPECT_FALSE(await(c->streamUrl("5120", "@evil.example/x")));
}

TEST_F(PlexMediaUrls, StreamAddressWithoutATokenMakesNoDecision) {
    auto c = withToken("");
    const std::optional<QUrl> u = await(c->streamUrl("5120", "/library/parts/5/1/file.flac"));
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->toString(QUrl::FullyEncoded)
                    .startsWith(host + "/library/parts/5/1/file.flac?X-Plex-Token=&X-Plex-Client-Identifier="));
    // An empty token skips the decision call, but the address is still built, with the token
    // parameter left empty.
    EXPECT_TRUE(sent("/music/").empty());
}

TEST_F(PlexMediaUrls, ARefusedDecisionIsLoggedAndStillPlays) {
    FakeResponse refused = FakeResponse::text("bad", 400);
    plex->setDecision(refused);
    auto c = withToken("tok+en");
    MediaServer s = record({"1"});
    s.token = plex->options().token;
    auto real = client(s);
    const std::optional<QUrl> u = await(real->streamUrl("5120", "/library/parts/5/1/file.flac"));
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->path().endsWith("/library/parts/5/1/file.flac"));
    // The line break right after the status shows that the entry ends there, with neither the
    // answer's text nor the address added.
    EXPECT_TRUE(logText().contains(QRegularExpression("E \\[plex\\] stream decision for 5120: HTTP 400\n")));

    await(c->streamUrl("77", "/library/parts/5/1/file.flac")); // the fake refuses this token: 401
    EXPECT_TRUE(logText().contains("stream decision for 77: HTTP 401"));
    // Both tokens were in use for the two logged failures, so this checks that the entries name
    // the song and the status without giving either token away.
    EXPECT_FALSE(logText().contains("tok+en"));
    EXPECT_FALSE(logText().contains(plex->options().token));
}

TEST_F(PlexMediaUrls, AStalledDecisionStillYieldsTheAddress) {
    auto c = withToken(plex->options().token);
    c->setTimeouts(600000, 300); // only the decision's bound ends a wait within the test's patience
    struct Case {
        const char *name;
        FakeResponse decision;
    };
    FakeResponse hole;
    hole.blackHole = true;
    FakeResponse late = FakeResponse::json("{}");
    late.delayMs = 600000;
    // About 4000 bytes at 20 a second take some 200 seconds. Data keeps arriving all that time, so
    // a limit on silence alone would not end the wait.
    FakeResponse trickle = FakeResponse::json(QByteArray(4000, ' ') + "{}");
    trickle.throttleBytesPerSec = 20; // bytes keep coming for minutes, but the whole wait is bounded
    for (const Case &k : {Case{"black hole", hole}, Case{"late", late}, Case{"trickle", trickle}}) {
        plex->setDecision(k.decision);
        // Taken anew for each case, so lines written by earlier tests do not count against this
        // one.
        const QString before = logText();
        QElapsedTimer clock;
        clock.start();
        const std::optional<QUrl> u = await(c->streamUrl("5120", "/library/parts/5/1/file.flac"));
        EXPECT_LT(clock.elapsed(), testutil::kHangMs) << k.name;
        ASSERT_TRUE(u) << k.name;
        EXPECT_EQ(u->path(), "/library/parts/5/1/file.flac");
        EXPECT_EQ(logText(), before) << k.name; // time-outs write nothing
    }
}
