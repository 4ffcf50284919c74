/*
 * Checks an HTTP layer against a local fake peer. The 2xx answer to a cacheable GET is stored on
 * disk under a hash of its request, and that copy answers when the transport fails or forceCache
 * says so. Status errors surface as HttpError, transport failures as TransportError and a cancel
 * as CancelledError. data works with the cache, while ok and session bypass it. The fixture gives
 * each test a directory, peer and Http of its own, so files and requests start at zero. Other
 * tests cover URL building, cache trimming, certificate trust, compressed bodies and the bounds on
 * slow or large answers.
 */
#include "Core/Http.h"
#include "Core/CancelledError.h"
#include "Core/HttpError.h"
#include "Core/OfflineCache.h"
#include "Core/TransportError.h"
#include "Core/Url.h"
#include "support/FakePeer.h"
#include "support/Gzip.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using testutil::await;

namespace {
struct HttpTest : ::testing::Test {
    QTemporaryDir tmp;
    FakePeer peer;
    // Declared after tmp because members are built in order and the cache path comes from it. The
    // second argument is the request time-out in seconds.
    Http http{1, 2, tmp.filePath("http")};

    HttpRequest get(const QString &path) { return HttpRequest(peer.url(path)); }
    QByteArray fetchData(HttpRequest r) { return await(http.data(std::move(r))); }
    QByteArray stored(const HttpRequest &r) {
        QFile f(http.cacheFile(r));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    int entries() { return int(QDir(tmp.filePath("http")).entryList(QDir::Files).size()); }
    // A second call for the same path changes the answer from then on, which is how tests turn a
    // good peer into a failing one.
    void serve(const QString &path, const QByteArray &body, int status = 200) {
        peer.route("*", path, [body, status](const FakeRequest &) { return FakeResponse::text(body, status); });
    }
};

// Reads the request and never answers.
FakeResponse silence() {
    FakeResponse r;
    r.blackHole = true;
    return r;
}

// Runs f and returns the exception if it is an E. Nothing thrown gives nullopt, while an exception
// of another type passes through and fails the test, so a wrong error type is not mistaken for no
// error.
template <typename E, typename F>
std::optional<E> thrown(F &&f) {
    try {
        f();
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}
} // namespace

TEST_F(HttpTest, StoresA2xxGetAndAnswersFromItWhileForcedOffline) {
    serve("/a", "alpha");
    EXPECT_EQ(fetchData(get("/a")), "alpha");
    EXPECT_EQ(stored(get("/a")), "alpha");
    const QString name = QFileInfo(http.cacheFile(get("/a"))).fileName();
    // The name is a SHA-256 in hex: 32 bytes give 64 digits.
    EXPECT_EQ(name.size(), 64);
    EXPECT_EQ(name, name.toLower());

    http.forceCache = [] { return true; };
    EXPECT_EQ(fetchData(get("/a")), "alpha");
    EXPECT_EQ(peer.count("/a"), 1); // the peer saw only the first request

    serve("/b", "beta");
    const auto e = thrown<HttpError>([&] { fetchData(get("/b")); });
    ASSERT_TRUE(e);
    // The layer makes this 504 itself: the count of 0 below shows that the peer was not asked.
    EXPECT_EQ(e->code(), 504);
    EXPECT_EQ(e->message(), "Offline, and not cached");
    EXPECT_EQ(peer.count("/b"), 0);
}

TEST_F(HttpTest, PostAndPutNeverComeFromTheCache) {
    serve("/w", "fresh");
    EXPECT_EQ(fetchData(get("/w")), "fresh");
    http.forceCache = [] { return true; };
    for (const QByteArray &method : {QByteArray("POST"), QByteArray("PUT"), QByteArray("DELETE")}) {
        SCOPED_TRACE(method.constData());
        peer.clearRequests();
        HttpRequest r(peer.url("/w"), method);
        r.body = "payload";
        // An empty path marks a request without a cache entry. It is neither stored nor looked up,
        // so it goes out even while offline is forced.
        EXPECT_TRUE(http.cacheFile(r).isEmpty());
        EXPECT_EQ(fetchData(r), "fresh");
        ASSERT_EQ(peer.requests().size(), 1u);
        EXPECT_EQ(peer.requests()[0].method, method);
        EXPECT_EQ(peer.requests()[0].body, "payload");
    }
    EXPECT_EQ(entries(), 1); // only the GET
}

TEST_F(HttpTest, AStatusErrorFailsEvenWithACachedCopyAndA200OverwritesIt) {
    serve("/x", "old");
    EXPECT_EQ(fetchData(get("/x")), "old");
    // A 404 is an answer and not a transport failure, so the cached copy does not step in. The
    // entry is not overwritten either and stays ready for a later outage.
    serve("/x", "gone", 404);
    const auto e = thrown<HttpError>([&] { fetchData(get("/x")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), 404);
    EXPECT_EQ(e->message(), "HTTP 404 from 127.0.0.1");
    EXPECT_EQ(stored(get("/x")), "old");
    serve("/x", "new");
    EXPECT_EQ(fetchData(get("/x")), "new");
    EXPECT_EQ(stored(get("/x")), "new");
}

TEST_F(HttpTest, StatusMessages) {
    // A URL without a host falls back to the word "server". With a host, that alone is shown, so
    // the port, the path and the token in the query stay out of the message.
    EXPECT_EQ(Http::statusMessage(500, QUrl("http:///library")), "HTTP 500 from server");
    EXPECT_EQ(Http::statusMessage(500, QUrl()), "HTTP 500 from server");
    EXPECT_EQ(Http::statusMessage(401, QUrl("https://media.example:32400/x?X-Plex-Token=s")),
              "HTTP 401 from media.example");
}

TEST_F(HttpTest, WithThePeerGoneAGetThatSucceededBeforeAnswersItsOldBody) {
    serve("/lib", "library");
    EXPECT_EQ(fetchData(get("/lib")), "library");
    HttpRequest never = get("/never?X-Plex-Token=secret-token");
    peer.stop();
    EXPECT_EQ(fetchData(get("/lib")), "library");
    // Nothing was stored for /never, so its error comes through where /lib was answered from disk.
    // The connection fails outright and does not stall, hence timedOut is false.
    const auto e = thrown<TransportError>([&] { fetchData(never); });
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->timedOut());
    EXPECT_FALSE(e->message().contains("secret")) << e->message().toStdString();
    EXPECT_TRUE(e->message().contains("127.0.0.1")) << e->message().toStdString();
}

TEST_F(HttpTest, AStalledPeerTimesOutAndFallsBackToTheCache) {
    serve("/slow", "cached");
    EXPECT_EQ(fetchData(get("/slow")), "cached");
    peer.route("GET", "/slow", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::text("late");
        r.delayMs = 600000; // a client that waited for it would hang the test
        return r;
    });
    HttpRequest r = get("/slow");
    // Replaces the fixture's 2 s for this request, so the fallback comes after about 150 ms.
    r.timeoutMs = 150;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(fetchData(r), "cached");
    EXPECT_LT(t.elapsed(), testutil::kHangMs);

    peer.route("GET", "/hole", [](const FakeRequest &) { return silence(); });
    HttpRequest hole = get("/hole");
    hole.timeoutMs = 150;
    // Nothing is stored for /hole, so the time-out that /slow hid behind its cached copy becomes
    // visible here.
    const auto e = thrown<TransportError>([&] { fetchData(hole); });
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->timedOut());
    EXPECT_EQ(e->kind(), QNetworkReply::TimeoutError);
    EXPECT_EQ(e->message(), "The request timed out. (127.0.0.1:" + QString::number(peer.port()) + ")");
}

TEST_F(HttpTest, TheInstanceTimeOutAppliesWithoutAPerRequestOne) {
    Http quick(0.1, 0.2, tmp.filePath("quick"));
    // Seconds go in and milliseconds come out: 0.2 becomes 200. The request below sets no
    // timeoutMs, so this value is what ends it.
    EXPECT_EQ(quick.requestTimeoutMs(), 200);
    peer.route("GET", "/hole", [](const FakeRequest &) { return silence(); });
    const auto e = thrown<TransportError>([&] { await(quick.data(get("/hole"))); });
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->timedOut());
}

TEST_F(HttpTest, AResponseCutShortIsAFailureNotAShortBody) {
    serve("/cut", "whole body");
    EXPECT_EQ(fetchData(get("/cut")), "whole body");
    peer.route("GET", "/cut", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::text(QByteArray(1000, 'x'));
        // The peer stops after 10 of the 1000 bytes. Taken as a success, those 10 bytes would
        // replace the good entry; as a failure, they leave it in place and it answers.
        r.cutAfter = 10;
        return r;
    });
    EXPECT_EQ(fetchData(get("/cut")), "whole body");
    EXPECT_EQ(stored(get("/cut")), "whole body");
}

TEST_F(HttpTest, ACancelledRequestIsRethrownWithoutReadingTheCache) {
    serve("/c", "cached");
    EXPECT_EQ(fetchData(get("/c")), "cached");
    peer.route("GET", "/c", [](const FakeRequest &) { return silence(); });
    HttpRequest r = get("/c");
    r.timeoutMs = 600000; // only the cancel ends it within the test's patience
    // The captured token is a copy that shares its flag with r.cancel, so cancelling it ends the
    // request that fetchData is waiting for.
    QTimer::singleShot(100, [token = r.cancel] { token.cancel(); });
    QElapsedTimer t;
    t.start();
    // A copy of /c is on disk, so the exception shows that a cancel skips the fallback that a
    // time-out would take.
    EXPECT_TRUE(thrown<CancelledError>([&] { fetchData(r); }));
    EXPECT_LT(t.elapsed(), testutil::kHangMs);

    // Cancelled before it starts: nothing goes out.
    peer.clearRequests();
    HttpRequest early = get("/c");
    early.cancel.cancel();
    EXPECT_TRUE(thrown<CancelledError>([&] { fetchData(early); }));
    EXPECT_EQ(peer.requests().size(), 0u);
}

TEST_F(HttpTest, CacheEntriesFollowTheKey) {
    // A null start leaves out both paging headers, while "0" sends them. The two need separate
    // entries, or the first page could be handed out as the whole list.
    auto page = [&](const QString &path, const QByteArray &start) {
        HttpRequest r = get(path);
        if (!start.isNull())
            r.setHeader("X-Plex-Container-Start", start).setHeader("X-Plex-Container-Size", "200");
        return http.cacheFile(r);
    };
    EXPECT_NE(page("/l", "0"), page("/l", "200"));
    EXPECT_NE(page("/l", "0"), page("/l", QByteArray()));
    EXPECT_EQ(page("/l", "0"), page("/l", "0"));
    // The query goes into the key as written, unsorted, so the same items in another order make
    // another entry.
    EXPECT_NE(page("/l?a=1&b=2", QByteArray()), page("/l?b=2&a=1", QByteArray()));
    HttpRequest lower = get("/l");
    lower.setHeader("x-plex-container-start", "0").setHeader("X-Plex-Container-Size", "200");
    EXPECT_EQ(http.cacheFile(lower), page("/l", "0")); // header names match in any case

    HttpRequest r = get("/l");
    r.setHeader("X-Plex-Container-Start", "0");
    // The key is the method, a space, the encoded URL and then "|Name=value" for a paging header
    // that is set. Size is not set here and leaves no trace in the key.
    EXPECT_EQ(OfflineCache::key(r), "GET " + peer.url("/l").toEncoded() + "|X-Plex-Container-Start=0");
    EXPECT_EQ(QFileInfo(http.cacheFile(r)).fileName().toLatin1(),
              QCryptographicHash::hash(OfflineCache::key(r), QCryptographicHash::Sha256).toHex());

    // Without a directory there is no cache, so even a plain GET gets no file.
    Http none(1, 1, QString());
    EXPECT_TRUE(none.cacheFile(get("/l")).isEmpty());
}

TEST_F(HttpTest, ANeverCacheRequestLeavesNoFile) {
    serve("/account", "{\"authToken\":\"secret\"}");
    HttpRequest r = get("/account");
    r.neverCache = true;
    EXPECT_TRUE(http.cacheFile(r).isEmpty());
    EXPECT_EQ(fetchData(r), "{\"authToken\":\"secret\"}");
    EXPECT_EQ(entries(), 0);
    http.forceCache = [] { return true; };
    EXPECT_EQ(fetchData(r), "{\"authToken\":\"secret\"}"); // not cacheable, so it still goes out
    EXPECT_EQ(peer.count("/account"), 2);
}

TEST_F(HttpTest, OkAnswersTrueOnlyFor2xxAndNeverTouchesTheCache) {
    const struct {
        int status;
        bool ok;
    } rows[] = {{200, true},  {204, true},  {299, true},  {301, false},
                {401, false}, {404, false}, {500, false}, {503, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.status);
        peer.route("GET", "/ok", [s = row.status](const FakeRequest &) { return FakeResponse::code(s); });
        EXPECT_EQ(await(http.ok(get("/ok"))), row.ok);
    }
    http.forceCache = [] { return true; };
    serve("/ok", "body");
    // Nothing is stored for /ok, so under forceCache a true can only have come from the peer.
    EXPECT_TRUE(await(http.ok(get("/ok"))));
    EXPECT_EQ(entries(), 0);
    peer.stop();
    // A transport failure gives false here and not an exception, unlike data.
    EXPECT_FALSE(await(http.ok(get("/ok"))));
}

TEST_F(HttpTest, SessionGivesTheWholeAnswerAndBypassesTheCache) {
    peer.route("GET", "/etag", [](const FakeRequest &r) {
        if (r.header("If-None-Match") == "\"v1\"")
            return FakeResponse::code(304);
        return FakeResponse::json("{}").header("ETag", "\"v1\"");
    });
    const HttpResponse first = await(http.session(get("/etag")));
    EXPECT_EQ(first.status, 200);
    // Header names match in any case: the peer sent "ETag".
    EXPECT_EQ(first.header("etag"), "\"v1\"");
    EXPECT_EQ(first.body, "{}");
    HttpRequest again = get("/etag");
    again.setHeader("If-None-Match", "\"v1\"");
    // session returns this 304 and the 404 below as plain answers with their status, where data
    // turns a 404 into an HttpError.
    EXPECT_EQ(await(http.session(again)).status, 304);
    peer.route("GET", "/missing", [](const FakeRequest &) { return FakeResponse::text("nope", 404); });
    const HttpResponse missing = await(http.session(get("/missing")));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "nope");
    EXPECT_EQ(entries(), 0);
}

TEST_F(HttpTest, OnlyWebAddressesAreFetched) {
    QFile local(tmp.filePath("local.txt"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("private");
    local.close();
    // The file exists and QNetworkAccessManager can read file URLs by itself, so the refusal has
    // to come from the layer's own check of the scheme.
    const auto e = thrown<TransportError>([&] { fetchData(HttpRequest(QUrl::fromLocalFile(local.fileName()))); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), QNetworkReply::ProtocolUnknownError);
}

TEST(HttpRedirect, TokenBearingRequestsNeverFollowARedirectToAnotherOrigin) {
    QTemporaryDir tmp;
    // Two loopback addresses give one peer two origins. url(path, 1) is on the second, so /away
    // leaves the origin while /near stays on it.
    FakePeer peer({QHostAddress("127.0.0.1"), QHostAddress("127.0.0.2")});
    Http http(1, 2, tmp.filePath("http"));
    const QString other = peer.url("/target", 1).toString();
    peer.route("GET", "/away",
               [other](const FakeRequest &) { return FakeResponse::code(302).header("Location", other.toUtf8()); });
    peer.route("GET", "/near",
               [](const FakeRequest &) { return FakeResponse::code(302).header("Location", "/target"); });
    peer.route("GET", "/target",
               [](const FakeRequest &r) { return FakeResponse::text("token " + r.header("X-Plex-Token")); });

    HttpRequest away(peer.url("/away"));
    away.setHeader("X-Plex-Token", "secret");
    const auto e = thrown<HttpError>([&] { await(http.data(away)); });
    ASSERT_TRUE(e);
    // The redirect that is not followed surfaces as its own status, 302.
    EXPECT_EQ(e->code(), 302);
    for (const auto &r : peer.requests())
        EXPECT_NE(r.path, "/target") << "the other origin was asked";

    HttpRequest near(peer.url("/near"));
    near.setHeader("X-Plex-Token", "secret");
    // The peer echoes the header it received, so this also shows that the token went along to the
    // redirected address.
    EXPECT_EQ(await(http.data(near)), "token secret"); // the same origin is followed
}

TEST(UrlWith, AddsQueryItems) {
    // A nullopt item is left out entirely, name included. A plus becomes %2B, since servers
    // commonly read a bare one as a space, and that holds for the "1+2" already in the URL too.
    // New items go after the old query and before the fragment, and a lone "?" is dropped.
    const struct {
        const char *url;
        std::vector<QueryItem> items;
        const char *expected;
    } rows[] = {
        {"http://h/p?a=1", {{"b", 2}, {"c", std::nullopt}, {"d", "x+y"}}, "http://h/p?a=1&b=2&d=x%2By"},
        {"http://h/p", {}, "http://h/p"},
        {"http://h/p?", {}, "http://h/p"},
        {"http://h/p", {{"t", true}, {"f", false}, {"n", qint64(-5)}}, "http://h/p?t=true&f=false&n=-5"},
        {"http://h/p", {{"q", "a b&c=d#e"}}, "http://h/p?q=a%20b%26c%3Dd%23e"},
        {"http://h/p", {{"q", QString::fromUtf8("é")}}, "http://h/p?q=%C3%A9"},
        {"http://h/p?x=1+2", {{"y", 3}}, "http://h/p?x=1%2B2&y=3"},
        {"http://h/p", {{"a", std::optional<int>(7)}, {"b", std::optional<int>()}}, "http://h/p?a=7"},
        {"http://h/p", {{"r", 1.5}, {"w", 2.0}}, "http://h/p?r=1.5&w=2.0"},
        {"http://h/p#frag", {{"a", 1}}, "http://h/p?a=1#frag"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(Url::with(QUrl(row.url), row.items).toString(QUrl::FullyEncoded), row.expected);
    }
    // What the server reads back.
    const QUrl u = Url::with(QUrl("http://h/p"), {{"d", "x+y"}, {"e", "a&b"}});
    const QUrlQuery q(u);
    EXPECT_EQ(q.queryItemValue("d", QUrl::FullyDecoded), "x+y");
    EXPECT_EQ(q.queryItemValue("e", QUrl::FullyDecoded), "a&b");
}

TEST(UrlDescribe, NeverShowsTheQuery) {
    EXPECT_EQ(Url::describe(QUrl("https://h.example:32400/library/sections?X-Plex-Token=s")),
              "h.example:32400/library/sections");
    // An IPv6 host keeps its brackets, and a port written in the URL is shown even if it is the
    // scheme's default. A URL without one, as below, gets none.
    EXPECT_EQ(Url::describe(QUrl("http://[::1]:80/a")), "[::1]:80/a");
    EXPECT_EQ(Url::describe(QUrl("http://h/")), "h/");
}

TEST(OfflineCacheTrim, RemovesOldestEntriesAboveTheBudget) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("http");
    OfflineCache a(dir, 1000);
    OfflineCache b(dir, 1000); // a second layer over the same directory shares the total
    QStringList files;
    // Files 0 and 2 are written through a and file 1 through b, yet each layer then reports all 3
    // * 300 = 900 bytes.
    for (int i = 0; i < 3; ++i) {
        HttpRequest r(QUrl("http://h/" + QString::number(i)));
        files << a.fileFor(r);
        (i % 2 ? b : a).write(files.last(), QByteArray(300, char('a' + i)));
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Sets the times a second apart, so the order of age does not hang on how fast the loop
        // ran. File 0 is the oldest.
        f.setFileTime(QDateTime::currentDateTime().addSecs(-100 + i), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(a.size(), 900);
    EXPECT_EQ(b.size(), 900);
    // Overwriting an entry counts its new size only.
    b.write(files[2], QByteArray(350, 'z'));
    // 900 - 300 + 350 = 950; adding the new size without taking off the old would give 1250.
    EXPECT_EQ(a.size(), 950);
    // Passing the budget removes the oldest until 3/4 of it is left.
    const QString fourth = a.fileFor(HttpRequest(QUrl("http://h/3")));
    // 950 + 300 = 1250 passes the budget of 1000, so trimming aims for 750. Without file 0 the
    // total is 950, without file 1 it is 650, and there it stops, which spares file 2 and the new
    // entry.
    b.write(fourth, QByteArray(300, 'd'));
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_FALSE(QFile::exists(files[1]));
    EXPECT_TRUE(QFile::exists(files[2]));
    EXPECT_TRUE(QFile::exists(fourth));
    EXPECT_EQ(a.size(), 650);
    EXPECT_EQ(*a.read(fourth), QByteArray(300, 'd'));
    EXPECT_FALSE(a.read(files[0]));
}

TEST(OfflineCacheTrim, CountsEntriesAlreadyOnDisk) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("http");
    {
        // This layer ends with the scope, so the later one meets an entry that it did not write
        // itself.
        OfflineCache first(dir, 1000);
        first.write(first.fileFor(HttpRequest(QUrl("http://h/0"))), QByteArray(400, 'a'));
    }
    QFile stray(QDir(dir).filePath("notes.txt")); // not an entry: never counted or removed
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write(QByteArray(5000, 'n'));
    stray.close();
    OfflineCache later(dir, 1000);
    EXPECT_EQ(later.size(), 400);
    // 400 + 700 = 1100 passes the budget, so the older entry has to go, and the 700 bytes left fit
    // under 750. Had the 5000-byte text file been counted, the size of 400 above would not hold.
    later.write(later.fileFor(HttpRequest(QUrl("http://h/1"))), QByteArray(700, 'b'));
    EXPECT_LE(later.size(), 750);
    EXPECT_TRUE(QFile::exists(stray.fileName()));
}

TEST(HttpTls, AnUntrustedCertificateIsNeverAccepted) {
    QTemporaryDir tmp;
    const QString key = tmp.filePath("key.pem"), cert = tmp.filePath("cert.pem");
    QProcess openssl;
    // Makes a self-signed certificate with the address in its subjectAltName. The name therefore
    // matches the URL, and the lack of trust is what remains as a reason to refuse.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                              "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(testutil::kHangMs));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    QFile certFile(cert), keyFile(key);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    QSslServer server;
    server.setSslConfiguration(tls);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        // One signal can stand for several waiting connections, so the queue is emptied. Each
        // socket is the context of its own handler, which ends with it.
        while (QTcpSocket *s = server.nextPendingConnection())
            QObject::connect(s, &QIODevice::readyRead, s, [s] {
                s->readAll();
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QUrl url("https://127.0.0.1:" + QString::number(server.serverPort()) + "/x");

    Http http(2, 2, tmp.filePath("http"));
    const auto e = thrown<TransportError>([&] { await(http.data(HttpRequest(url))); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), QNetworkReply::SslHandshakeFailedError);

    // The same server answers a client that trusts its certificate: the refusal above is the trust check.
    QNetworkAccessManager trusting;
    QNetworkRequest req(url);
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.setCaCertificates({certificate});
    req.setSslConfiguration(client);
    QNetworkReply *reply = trusting.get(req);
    ASSERT_TRUE(testutil::spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), "ok");
    reply->deleteLater();
}

// A body the reader refuses (a captive portal's page in place of a library page) is answered, but the
// good offline copy stays for the next time the network fails.
TEST_F(HttpTest, OnlyABodyTheReaderAcceptsIsKeptOffline) {
    const auto isJson = [](const QByteArray &b) { return b.startsWith('{'); };
    const struct {
        const char *what;
        QByteArray later;
        std::function<bool(const QByteArray &)> accept;
        QByteArray kept;
    } rows[] = {
        {"a portal's page refused", "<html>Sign in to the wifi</html>", isJson, R"({"good":1})"},
        {"a new page accepted", R"({"good":2})", isJson, R"({"good":2})"},
        {"no test keeps every body", "<html>Sign in to the wifi</html>", nullptr, "<html>Sign in to the wifi</html>"},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/page%1").arg(++n);
        HttpRequest r = get(path);
        r.accept = row.accept;
        serve(path, R"({"good":1})");
        EXPECT_EQ(fetchData(r), R"({"good":1})");
        serve(path, row.later);
        EXPECT_EQ(fetchData(r), row.later) << "the caller still gets the answer and refuses it itself";
        EXPECT_EQ(stored(r), row.kept);
        // With offline forced, the next fetch shows the body that the cache kept and not what the
        // peer now serves.
        http.forceCache = [] { return true; };
        EXPECT_EQ(fetchData(r), row.kept);
        // An empty function means not forced, so the next row's first fetch reaches the peer
        // again.
        http.forceCache = nullptr;
    }
}

// A compressed body is an answer only when its stream ends as it should: one cut short (with a length
// that says so, or by a close without one) or missing its check value fails as undecodable, is never
// kept offline, and the good copy answers in its place. "deflate" without the zlib header is read too.
TEST_F(HttpTest, ACompressedBodyCutShortOrMissingItsEndIsNoAnswer) {
    QByteArray page = R"({"items":[)";
    for (int i = 0; i < 2000; ++i)
        page += R"({"title":"Song )" + QByteArray::number(i) + R"("},)";
    // The empty object follows the comma after the last song, which keeps the page valid JSON.
    page += R"({}]})";
    const QByteArray whole = testutil::gzip(page);
    const QByteArray good = R"({"good":1})";
    const auto gzipped = [](QByteArray body) {
        return FakeResponse::json(std::move(body)).header("Content-Encoding", "gzip");
    };
    // qCompress puts a four-byte length before the zlib stream, and mid(4) takes it off.
    const QByteArray deflated = qCompress(page).mid(4); // a zlib stream, as "deflate" names it
    const QByteArray bare = testutil::rawDeflate(page); // what some servers and proxies send instead
    // chopped(8) removes the gzip trailer, a four-byte CRC-32 and a four-byte length, and
    // chopped(4) removes zlib's Adler-32. A bare stream has no trailer, so its sign of being whole
    // is that its final block ends exactly with the last byte.
    const struct {
        const char *what;
        std::function<FakeResponse()> answer;
        bool whole; // answered and kept; otherwise a failure, the good copy answering in its place
    } rows[] = {
        {"a whole gzip", [&] { return gzipped(whole); }, true},
        {"a whole deflate stream", [&] { return FakeResponse::json(deflated).header("Content-Encoding", "deflate"); },
         true},
        {"two gzip members one after the other",
         [&] { return gzipped(testutil::gzip(page.left(5000)) + testutil::gzip(page.mid(5000))); }, true},
        {"a gzip cut in half, its length saying so", [&] { return gzipped(whole.left(whole.size() / 2)); }, false},
        {"a gzip without its check value and length", [&] { return gzipped(whole.chopped(8)); }, false},
        {"a gzip cut short by a close, without a length",
         [&] {
             FakeResponse r = gzipped(whole.left(whole.size() / 2));
             r.noLength = true;
             return r;
         },
         false},
        {"a gzip followed by bytes that are no gzip", [&] { return gzipped(whole + "<html>"); }, false},
        {"a deflate stream without its check value",
         [&] { return FakeResponse::json(deflated.chopped(4)).header("Content-Encoding", "deflate"); }, false},
        {"a bare deflate stream, without the zlib header",
         [&] { return FakeResponse::json(bare).header("Content-Encoding", "deflate"); }, true},
        {"a bare deflate stream cut in half",
         [&] { return FakeResponse::json(bare.left(bare.size() / 2)).header("Content-Encoding", "deflate"); }, false},
        {"a bare deflate stream short of its last byte",
         [&] { return FakeResponse::json(bare.chopped(1)).header("Content-Encoding", "deflate"); }, false},
        {"a bare deflate stream followed by other bytes",
         [&] { return FakeResponse::json(bare + "<html>").header("Content-Encoding", "deflate"); }, false},
        {"a bare deflate stream sent as gzip", [&] { return gzipped(bare); }, false},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/z%1").arg(++n);
        const HttpRequest r = get(path);
        // Stores a good copy before the route changes, so a broken answer has something to fall
        // back on and something it could wrongly replace.
        serve(path, good);
        ASSERT_EQ(fetchData(r), good);
        peer.route("*", path, [&row](const FakeRequest &) { return row.answer(); });
        // Asked through session, which bypasses the cache, so a decoding failure comes through.
        // data would hide it behind the good copy, as the second fetch below shows.
        const auto failure = thrown<TransportError>([&] { await(http.session(r)); });
        if (row.whole) {
            // The streamed message is evaluated only when the check fails, and then failure holds
            // a value.
            EXPECT_FALSE(failure.has_value()) << failure->message().toStdString();
            EXPECT_EQ(fetchData(r), page);
            EXPECT_EQ(stored(r), page);
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(failure->message().startsWith(u"The server's answer could not be decoded."))
                << failure->message().toStdString();
            EXPECT_EQ(fetchData(r), good) << "the good copy answers offline";
            EXPECT_EQ(stored(r), good) << "a broken body is never kept";
        }
    }
}

// A body is taken in pieces as it arrives and joined, on the pool when it is large: every size arrives
// whole, with or without a stated length.
TEST_F(HttpTest, BodiesOfEverySizeArriveWhole) {
    QByteArray bytes(6 << 20, Qt::Uninitialized);
    // The bytes depend on their position, so a piece that is lost, doubled or out of place changes
    // the body. A constant fill would hide a swap.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    // 256 << 10 is 262144, so two of the sizes lie one byte below and one above it. Size 0 checks
    // that an empty body still counts as an answer, even when no length is stated.
    const qsizetype sizes[] = {0, 1, (256 << 10) - 1, (256 << 10) + 1, 6 << 20};
    int n = 0;
    for (const qsizetype size : sizes)
        for (const bool noLength : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (noLength ? " bytes without a length" : " bytes"));
            const QString path = QStringLiteral("/big%1").arg(++n);
            const QByteArray body = bytes.left(size);
            peer.route("GET", path, [body, noLength](const FakeRequest &) {
                FakeResponse r = FakeResponse::text(body);
                r.noLength = noLength;
                return r;
            });
            const HttpResponse answer = await(http.session(get(path)));
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body.size(), size);
            // EXPECT_EQ would print both bodies on a mismatch, up to 6 MiB each; this reports just
            // that they differ.
            EXPECT_TRUE(answer.body == body);
        }
}

// A request's own bound on its answer: one past it fails as too large, plain or compressed, and is never
// kept offline; one within it is taken.
TEST_F(HttpTest, ARequestsOwnBoundRefusesALargerAnswer) {
    const QByteArray big(300000, 'b');
    // The bound is inclusive: 300000 bytes pass a bound of 300000 and fail one of 299999. Repeated
    // bytes compress to far less than either bound, so the third row shows that the decoded size
    // is what counts.
    const struct {
        const char *what;
        qint64 maxBytes;
        bool gzip;
        bool taken;
    } rows[] = {
        {"within the bound", 300000, false, true},
        {"past the bound", 299999, false, false},
        {"past the bound once decoded", 299999, true, false},
        {"compressed, within the bound", 300000, true, true},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/bound%1").arg(++n);
        peer.route("GET", path, [&big, &row](const FakeRequest &) {
            return row.gzip ? FakeResponse::json(testutil::gzip(big)).header("Content-Encoding", "gzip")
                            : FakeResponse::json(big);
        });
        HttpRequest r = get(path);
        r.maxBytes = row.maxBytes;
        // Each row has a path of its own with nothing stored under it, so no cached copy can hide
        // the failure.
        const auto failure = thrown<TransportError>([&] { fetchData(r); });
        if (row.taken) {
            EXPECT_FALSE(failure.has_value());
            EXPECT_EQ(stored(r), big);
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(failure->message().startsWith(u"The server's answer is too large."))
                << failure->message().toStdString();
            EXPECT_EQ(stored(r), "<none>");
        }
    }
}

// A request still under way when its Http goes ends there, as cancelled: the coroutine awaiting it (and
// every one awaiting that) unwinds instead of waiting on a reply that went with the network manager.
TEST(HttpTeardown, ARequestUnderWayEndsCancelledWithItsHttp) {
    FakePeer peer;
    peer.route("GET", "/hole", [](const FakeRequest &) { return silence(); });
    // Held by pointer so that the test can destroy the Http while its request is still out.
    auto http = std::make_unique<Http>(0, 0, QString());
    std::exception_ptr error;
    bool done = false;
    auto fetch = [](Http &h, QUrl url, std::exception_ptr &e, bool &finished) -> QCoro::Task<> {
        try {
            co_await h.data(HttpRequest(url));
        } catch (...) {
            e = std::current_exception();
        }
        finished = true;
    };
    // The returned task is dropped, and the coroutine runs on without it. It writes to error and
    // done, which are declared outside it and outlast it.
    fetch(*http, peer.url("/hole"), error, done);
    // Waits until the peer has the request, so the teardown meets one that is truly under way and
    // not one still unsent.
    ASSERT_TRUE(testutil::spinUntil([&] { return !peer.requests().empty(); }, 60000));
    EXPECT_FALSE(done);
    http.reset();
    // No event-loop turn lies between the reset and this check, so the coroutine has to unwind
    // while the Http is being destroyed.
    EXPECT_TRUE(done);
    EXPECT_TRUE(thrown<CancelledError>([&] { std::rethrow_exception(error); }).has_value());
}

TEST_F(HttpTest, ATricklingAnswerEndsAtItsBoundsWhileTheSameServerStillAnswers) {
    // Short bounds through the layer's own knobs; the idle time-out (2 s) never fires, as bytes keep coming.
    http.setAnswerLimits({.deadlineMs = 1500, .minBytesPerSec = 1024, .rateWindowMs = 300});
    // One byte per 100 ms is about 10 bytes/s, far below the minimum of 1024, so the rate check
    // can end this answer well before the deadline of 1500 ms.
    peer.route("GET", "/trickle", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::json(QByteArray(100000, ' ') + "[]");
        r.trickleBytes = 1; // a byte now and then: each restarts the idle timer
        r.trickleEveryMs = 100;
        return r;
    });
    // This answer passes the rate check, which leaves the deadline as the bound that ends it.
    peer.route("GET", "/steady", [](const FakeRequest &) {
        FakeResponse r = FakeResponse::json(QByteArray(1000000, ' ') + "[]");
        r.trickleBytes = 2048; // 20 KiB/s: above the rate, but a whole answer of about 50 s
        r.trickleEveryMs = 100;
        return r;
    });
    serve("/plain", "answered");
    // As many as Qt opens connections to one host, and one more request behind them.
    std::vector<QCoro::Task<HttpResponse>> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(http.session(get("/trickle")));
    held.push_back(http.session(get("/steady")));
    // The six requests before it hold the connections, so this one gets its turn when one of them
    // is ended. Without the bounds it would wait behind them for most of a minute.
    QCoro::Task<HttpResponse> plain = http.session(get("/plain"));

    const HttpResponse answered = await(std::move(plain));
    EXPECT_EQ(answered.body, "answered");
    for (size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        const auto e = thrown<TransportError>([&] { await(std::move(held[i])); });
        ASSERT_TRUE(e);
        // Both bounds, rate and deadline, report as a time-out, just as a silent peer does.
        EXPECT_TRUE(e->timedOut());
    }
    EXPECT_EQ(http.answerLimits().deadlineMs, 1500);
}

TEST(HttpAnswerLimits, NoRequestIsHeldForAnHour) {
    // Reads the defaults, as nothing has set other limits on this object. The deadline may be at
    // most 15 minutes, 900000 ms, and a rate or window of zero would fail the test.
    const Http::AnswerLimits limits = Http(1, 2, {}).answerLimits();
    EXPECT_LE(limits.deadlineMs, 15 * 60 * 1000);
    EXPECT_GT(limits.minBytesPerSec, 0);
    EXPECT_GT(limits.rateWindowMs, 0);
}
