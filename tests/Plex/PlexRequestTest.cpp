// The Plex request layer: client headers, the address builder, get/send, machine identifier, sections.
#include "Core/HttpError.h"
#include "Core/NotSignedIn.h"
#include "Core/PlainError.h"
#include "Plex/PlexClientInfo.h"
#include "PlexFixture.h"

using testutil::await;

namespace {

// Transport headers such as Host are left out, and the rest keep their order of arrival, so a
// comparison with a list also checks the order.
QList<QPair<QByteArray, QByteArray>> plexHeaders(const FakeRequest &r) {
    QList<QPair<QByteArray, QByteArray>> out;
    for (const auto &h : r.headers)
        if (h.first == "Accept" || h.first.startsWith("X-Plex-"))
            out << h;
    return out;
}

// Two music sections are mixed with a photo and a film section, and "7" stands before "3". This
// lets the tests tell filtering from sorting.
struct PlexRequest : PlexFixture {
    void SetUp() override {
        serve({FakePlex::music("1", 2, 2, 3), FakePlex::other("2", "photo", "Photos"), FakePlex::music("7", 1, 1, 2),
               FakePlex::other("3", "movie", "Films")});
    }
};

} // namespace

TEST(PlexClientInfo, ModelAndVersionFromTheSystemTexts) {
    // The reader gets the field's size and must stop at the first zero byte, so the "z" behind it
    // may not appear.
    const char machine[8] = {'x', '8', '6', '_', '6', '4', 0, 'z'};
    EXPECT_EQ(PlexClientInfo::modelFrom(machine, 8), "x86_64");
    // A field that starts with a zero byte holds no name, and the fallback text takes its place.
    const char empty[4] = {0, 'a', 'b', 0};
    EXPECT_EQ(PlexClientInfo::modelFrom(empty, 4), "iPhone");
    // 0xff cannot occur in UTF-8, so it turns into the replacement character and the rest of the
    // name is kept.
    const char broken[4] = {'a', char(0xff), 'b', 0};
    EXPECT_EQ(PlexClientInfo::modelFrom(broken, 4), QStringLiteral("a\uFFFDb"));
    const char full[3] = {'a', 'r', 'm'}; // no terminator within the field
    EXPECT_EQ(PlexClientInfo::modelFrom(full, 3), "arm");
    // This asks the running system, so the test can require no more than some text.
    EXPECT_FALSE(PlexClientInfo::deviceModel().isEmpty());

    struct Case {
        QString text, version;
    };
    // A leading "Version " and leading blanks are skipped, then the text up to the next space is
    // taken: "Version 17.2 (Build 21C62)" gives "17.2". A text with nothing left gives an empty
    // version.
    for (const Case &c : {Case{"Version 17.2 (Build 21C62)", "17.2"}, Case{"12", "12"}, Case{"", ""},
                          Case{"Version ", ""}, Case{"  6.1.0-13-amd64 #1 SMP", "6.1.0-13-amd64"}})
        EXPECT_EQ(PlexClientInfo::osVersionFrom(c.text), c.version) << c.text.toStdString();
}

TEST_F(PlexRequest, SendsTheClientHeadersInOrder) {
    await(over({"1"})->musicSections());
    const auto log = sent("/library/sections");
    ASSERT_EQ(log.size(), 1u);
    // The list is compared as a whole, so a header added, dropped or moved in the client fails
    // here.
    const QList<QPair<QByteArray, QByteArray>> expected{
        {"Accept", "application/json"}, {"X-Plex-Product", "Quavora"},
        {"X-Plex-Version", "1.0"},      {"X-Plex-Client-Identifier", settings.clientId().toUtf8()},
        {"X-Plex-Platform", "iOS"},     {"X-Plex-Platform-Version", "12"},
        {"X-Plex-Device", "TestModel"}, {"X-Plex-Device-Name", "Quavora (TestModel)"},
        {"X-Plex-Token", "fake-token"}};
    EXPECT_EQ(plexHeaders(log[0]), expected);
    // Without this check an empty identifier on both sides would pass the comparison above.
    EXPECT_FALSE(settings.clientId().isEmpty());

    // A device without a model name says "iPhone".
    auto unnamed = std::make_shared<PlexServer>(&http, &settings, record({"1"}), QString(), QString("12"));
    // The request is built but not sent. The false leaves out the token, as the check for its
    // header below shows.
    const HttpRequest r = unnamed->request(QUrl("http://h/x"), false, "GET");
    EXPECT_EQ(r.header("X-Plex-Device"), "iPhone");
    EXPECT_EQ(r.header("X-Plex-Device-Name"), "Quavora (iPhone)");
    EXPECT_FALSE(r.hasHeader("X-Plex-Token"));
    EXPECT_EQ(r.timeoutMs, 60000);
}

TEST_F(PlexRequest, JoinsTheAddressWithOneSlashAndKeepsItsOrigin) {
    struct Case {
        QString base, path, expected;
    };
    // Slashes around the base are trimmed and its own path is kept in front. A port that is
    // written out stays, even 443 with https. In the last case the doubled slash stays part of the
    // path, and the host is still "h".
    const Case cases[] = {
        {"http://10.0.0.2:32400///", "/library/sections", "http://10.0.0.2:32400/library/sections"},
        {"/http://10.0.0.2:32400", "/library/sections", "http://10.0.0.2:32400/library/sections"},
        {"https://plex.example.net:443/base/", "/identity", "https://plex.example.net:443/base/identity"},
        // A key is one segment: "/", "?", "#" and ".." cannot move the request elsewhere.
        {"http://h:1", "/library/metadata/" + PlexServer::segment("a/b?c#d"),
         "http://h:1/library/metadata/a%2Fb%3Fc%23d"},
        {"http://h:1", "/library/metadata/" + PlexServer::segment("@evil.example/x"),
         "http://h:1/library/metadata/%40evil.example%2Fx"},
        {"http://h:1", "//evil.example/x", "http://h:1//evil.example/x"},
    };
    for (const Case &c : cases) {
        MediaServer s = record({"1"});
        s.url = c.base;
        // The fully encoded form is needed to see %2F and its like; a decoded address would show
        // plain slashes.
        EXPECT_EQ(client(s)->url(c.path).toString(QUrl::FullyEncoded), c.expected) << c.base.toStdString();
    }
    const QString bad[][2] = {{"http://[::1", "/identity"},      {"", "/identity"},
                              {"ftp://h:1", "/identity"},        {"h:1", "/identity"},
                              {"http://h:1", "@evil.example/x"}, {"http://h:1", "library/sections"}};
    for (const auto &b : bad) {
        MediaServer s = record({"1"});
        s.url = b[0];
        EXPECT_EQ(failure([&] { client(s)->url(b[1]); }), "Bad Plex address")
            << b[0].toStdString() << b[1].toStdString();
    }
}

TEST_F(PlexRequest, QueryValuesKeepTheirReservedCharacters) {
    const QString text = "a&b=c#d%e+f g/?";
    // The parameter without a value is left out altogether, not sent as an empty one.
    const QUrl u = over({"1"})->url("/hubs/search", {{"query", text}, {"limit", 12}, {"none", std::optional<int>()}});
    // "&", "=", "#", "%" and "+" are encoded because they would split or change the value. "/" and
    // "?" are allowed inside a query and stay as they are.
    EXPECT_EQ(u.query(QUrl::FullyEncoded), "query=a%26b%3Dc%23d%25e%2Bf%20g/?&limit=12");
    await(over({"1"})->search(text));
    const auto log = sent("/hubs/search");
    ASSERT_EQ(log.size(), 1u);
    // Decoding on the receiving side must give back exactly the text that was typed.
    EXPECT_EQ(log[0].query.queryItemValue("query", QUrl::FullyDecoded), text);
}

TEST_F(PlexRequest, FailsBeforeAnyRequest) {
    MediaServer s = record({"1"});
    s.url = "http://[::1";
    auto c = client(s);
    // Reading, writing and asking for the identifier share the same check of the address and fail
    // with the same message.
    EXPECT_EQ(failure([&] { await(c->get("/library/sections", {})); }), "Bad Plex address");
    EXPECT_EQ(failure([&] { await(c->send("PUT", "/playlists/1", {})); }), "Bad Plex address");
    EXPECT_EQ(failure([&] { await(c->machineId()); }), "Bad Plex address");
    // The address stays broken on purpose: getting NotSignedIn now shows that the token is checked
    // before the address.
    s.token.clear();
    auto unsigned_ = client(s);
    EXPECT_THROW(await(unsigned_->get("/library/sections", {})), NotSignedIn);
    EXPECT_THROW(await(unsigned_->send("DELETE", "/playlists/1", {})), NotSignedIn);
    EXPECT_THROW(await(unsigned_->setPlaylistArt("1", "jpeg")), NotSignedIn);
    // This covers the whole test, so not even an identity request may have slipped out before a
    // failure.
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(PlexRequest, PagingHeadersOnlyWhenGiven) {
    auto c = over({"1"});
    await(c->get("/library/sections/1/all", {{"type", 10}}));
    // A start of 0 is a given value and must be sent; a test for non-zero in the client would lose
    // the first page's header.
    await(c->get("/library/sections/1/all", {{"type", 10}}, 0, 5));
    // Start and size are independent, so one may be sent without the other.
    await(c->get("/library/sections/1/all", {{"type", 10}}, 3, std::nullopt));
    const auto log = sent("/library/sections/1/all");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FALSE(log[0].header("X-Plex-Container-Start").size() || log[0].header("X-Plex-Container-Size").size());
    EXPECT_EQ(log[1].header("X-Plex-Container-Start"), "0");
    EXPECT_EQ(log[1].header("X-Plex-Container-Size"), "5");
    EXPECT_EQ(log[2].header("X-Plex-Container-Start"), "3");
    EXPECT_EQ(log[2].header("X-Plex-Container-Size"), "");
    // The paging headers follow the client headers.
    EXPECT_EQ(log[1].headers.indexOf(QPair<QByteArray, QByteArray>("X-Plex-Container-Start", "0")),
              log[1].headers.indexOf(QPair<QByteArray, QByteArray>("X-Plex-Token", "fake-token")) + 1);
}

TEST_F(PlexRequest, GetReadsBlankAsEmptyAndRefusesWhatIsNotAnObject) {
    struct Case {
        QByteArray body;
        QString outcome;
    };
    // Blank text and an object without a container both read as empty. In the fourth case the
    // claimed size "2" does not matter for the list: one usable object is left of three elements,
    // and with the total that reads "1 of 9". Anything that is not an object is an error.
    const Case cases[] = {
        {"", "empty"},
        {" \r\n\t", "empty"},
        {"{}", "empty"},
        {R"({"MediaContainer":{"size":"2","totalSize":9,"Metadata":[{"ratingKey":"5"},"x",null]}})", "1 of 9"},
        {"[]", "The server's answer could not be read."},
        {"<html><body>Welcome</body></html>", "The server's answer could not be read."},
        {"{\"MediaContainer\":", "The server's answer could not be read."},
    };
    auto c = over({"1"});
    for (const Case &k : cases) {
        // The route is set anew for each case and holds its own copy of the body.
        peer.route("GET", "/odd", [b = k.body](const FakeRequest &) { return FakeResponse::text(b); });
        QString outcome;
        try {
            const MediaContainer mc = await(c->get("/odd", {}));
            outcome = mc.metadata.isEmpty() && mc.size == 0 && !mc.totalSize
                          ? QString("empty")
                          : QString::number(mc.metadata.size()) + " of " + QString::number(mc.totalSize.value_or(-1));
        } catch (const PlainError &e) {
            outcome = e.message();
        }
        EXPECT_EQ(outcome, k.outcome) << k.body.constData();
    }
    // A failed status is reported as HttpError with its code and does not go on to the reading of
    // the body.
    peer.route("GET", "/gone", [](const FakeRequest &) { return FakeResponse::code(404); });
    try {
        await(c->get("/gone", {}));
        ADD_FAILURE() << "no error";
    } catch (const HttpError &e) {
        EXPECT_EQ(e.code(), 404);
        // The message names the host without port or path.
        EXPECT_EQ(e.message(), "HTTP 404 from 127.0.0.1");
    }
}

TEST_F(PlexRequest, SendToleratesAnyAnswerButAFailedStatus) {
    auto c = over({"1"});
    // Unlike get(), a write accepts a body it cannot read, such as an array or broken JSON, and
    // returns an empty container. The edit has succeeded by then, so the status decides.
    for (const QByteArray &body : {QByteArray(""), QByteArray("OK"), QByteArray("[1,2]"), QByteArray("{broken"),
                                   QByteArray(R"({"other":true})")}) {
        peer.route("*", "/odd", [body](const FakeRequest &) { return FakeResponse::text(body); });
        const MediaContainer mc = await(c->send("PUT", "/odd", {}));
        EXPECT_TRUE(mc.metadata.isEmpty() && mc.size == 0) << body.constData();
    }
    // A readable answer is still used, even with blanks around it; creating a playlist depends on
    // the item in it.
    peer.route("*", "/odd", [](const FakeRequest &) {
        return FakeResponse::json("  {\"MediaContainer\":{\"size\":1,\"Metadata\":[{\"ratingKey\":\"9\"}]}}\n");
    });
    EXPECT_EQ(await(c->send("POST", "/odd", {})).metadata.value(0).ratingKey, "9");
    peer.route("*", "/odd", [](const FakeRequest &) { return FakeResponse::code(404); });
    EXPECT_THROW(await(c->send("PUT", "/odd", {})), HttpError);
}

TEST_F(PlexRequest, WritesCarryAnEmptyBodyAndDeleteNone) {
    auto c = over({"1"});
    peer.route("*", "/w", [](const FakeRequest &) { return FakeResponse::code(200); });
    for (const char *method : {"PUT", "POST", "DELETE"})
        await(c->send(method, "/w", {}));
    const auto log = sent("/w");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "PUT");
    // A write without content still has to state a length of 0, while the deletion below carries
    // no such header at all.
    EXPECT_EQ(log[0].header("Content-Length"), "0");
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].header("Content-Length"), "0");
    EXPECT_EQ(log[2].method, "DELETE");
    EXPECT_TRUE(log[2].body.isEmpty());
    EXPECT_EQ(log[2].header("Content-Length"), "");
}

TEST_F(PlexRequest, MachineIdNeedsNoToken) {
    // The identifier can be asked for before sign-in: the token is cleared, and the request goes
    // out without its header but with the client's identity.
    MediaServer s = record({});
    s.token.clear();
    EXPECT_EQ(await(client(s)->machineId()), plex->options().machineId);
    const auto log = sent("/identity");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].header("X-Plex-Token").isEmpty());
    EXPECT_EQ(log[0].header("X-Plex-Client-Identifier"), settings.clientId().toUtf8());

    struct Case {
        QByteArray body;
        QString outcome;
    };
    // A missing identifier means the answer came from something else than a Plex server. One that
    // is present but empty is passed on as it is, and a number is turned into text. A web page
    // fails earlier, when the body is read.
    const Case cases[] = {
        {R"({"MediaContainer":{"size":0}})", "Not a Plex server"},
        {R"({"nothing":1})", "Not a Plex server"},
        {R"({"MediaContainer":{"machineIdentifier":""}})", ""},
        {R"({"MediaContainer":{"machineIdentifier":12}})", "12"},
        {"<html>router login</html>", "The server's answer could not be read."},
    };
    for (const Case &k : cases) {
        peer.route("GET", "/identity", [b = k.body](const FakeRequest &) { return FakeResponse::json(b); });
        QString outcome;
        try {
            // A new client for each case starts without an identifier from the case before.
            outcome = await(client(s)->machineId());
        } catch (const AppError &e) {
            outcome = e.message();
        }
        EXPECT_EQ(outcome, k.outcome) << k.body.constData();
    }
}

TEST_F(PlexRequest, MusicSectionsKeepsOnlyMusicInTheServersOrder) {
    // The record names no sections, and still both music sections come back: the listing depends
    // on the type alone.
    const QList<MusicSection> sections = await(over({})->musicSections());
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0], (MusicSection{"1", "Music 1", {"/srv/music/1"}}));
    // "7" comes second because the server lists it so; photo and film sections in between leave no
    // gap.
    EXPECT_EQ(sections[1], (MusicSection{"7", "Music 7", {"/srv/music/7"}}));

    peer.route("GET", "/library/sections", [](const FakeRequest &) {
        return FakeResponse::json(R"({"MediaContainer":{"Directory":[{"key":"2","type":"photo","title":"P"},
            {"key":"3","type":"movie","title":"F"}]}})");
    });
    // A server without music is a valid answer and gives an empty list, not an error.
    EXPECT_TRUE(await(over({})->musicSections()).isEmpty());
}

TEST_F(PlexRequest, ACallOutlivesItsOwnersReference) {
    peer.route("GET", "/library/sections", [](const FakeRequest &) {
        FakeResponse r =
            FakeResponse::json(R"({"MediaContainer":{"Directory":[{"key":"1","type":"artist","title":"M"}]}})");
        // The delay makes sure the answer is still outstanding when the last outside reference is
        // dropped.
        r.delayMs = 100;
        return r;
    });
    auto c = over({"1"});
    std::weak_ptr<PlexServer> watch = c;
    auto pending = c->musicSections();
    c.reset(); // the facade replaced its clients while the call was out
    // The call in progress holds its own reference. Without it, the answer would arrive for a
    // destroyed client.
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(await(std::move(pending)).size(), 1);
    // The reference ends with the call, so a finished request does not keep the client alive.
    EXPECT_TRUE(watch.expired());
}
