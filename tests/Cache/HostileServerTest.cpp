// Servers that lie about lengths, never end, trickle, redirect away or send undecodable bodies: each
// must end in a worded error within a bound of time and memory, and leave nothing cached.
#include "CacheFixture.h"
#include "Core/AppError.h"
#include "Core/Http.h"
#include "Core/HttpRequest.h"
#include "support/Gzip.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>

namespace {

// The most memory this process has held since the last reset (Linux), in bytes.
void resetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
qint64 peakMemory() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

struct Hostile : CacheFixture {
    void SetUp() override {
        CacheFixture::SetUp();
        cache->timing.paceWindowMs = 1000;
        cache->timing.minBytesPerSec = 1024;
        cache->timing.fetchDeadlineMs = 20000;
    }
    Http http{5, 5, tmp.filePath(QStringLiteral("offline"))};
    FakePeer elsewhere; // another origin: it must never be asked
};

// The first error a call raises, as the listener would read it; empty when it raised none.
QString failureOf(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}
} // namespace

TEST_F(Hostile, EveryHostileAnswerEndsInAWordedErrorWithinItsBounds) {
    enum Client { media, library };
    struct Row {
        const char *what;
        Client client;
        std::function<FakeResponse()> answer;
        const char *error; // the start of the error's text
        // Less than a client that let the server have its way would take; a hang otherwise (the error
        // and the bytes sent tell the rest).
        int withinMs;
        qint64 maxSent = 0; // bytes the server may have sent before the client gave up (0: any)
    };
    const QByteArray page = R"({"MediaContainer":{"size":1,"Metadata":[{"title":")";
    const QByteArray bomb = testutil::gzip(QByteArray(MB, 0), 256);
    QByteArray corrupt = testutil::gzip(QByteArray(MB, 'a'));
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    const Row rows[] = {
        {"a total near the largest 64-bit number", media,
         [] {
             FakeResponse r = FakeResponse::code(206);
             r.body = QByteArray(8 * B, 'x');
             r.header("Content-Range", "bytes 0-524287/9223372036854775807");
             return r;
         },
         "server stated an impossible length", testutil::kHangMs},
        {"a Content-Length near the largest 64-bit number", media,
         [] {
             FakeResponse r = FakeResponse::code(200);
             r.body = QByteArray(2 * B, 'x');
             r.header("Content-Length", "9223372036854775807");
             r.cutAfter = B;
             return r;
         },
         "server stated an impossible length", testutil::kHangMs},
        {"an endless 200 without a length", media,
         [] {
             FakeResponse r = FakeResponse::code(200);
             r.noLength = true;
             r.streamBytes = 512 * MB; // bounded, so the peer stops by itself
             return r;
         },
         "media too large for the cache", testutil::kHangMs, 256 * MB}, // half the stream: the client stopped
        {"one byte every 500 ms", media,
         [] {
             FakeResponse r = FakeResponse::code(206);
             r.body = QByteArray(8 * B, 'x');
             r.header("Content-Range", "bytes 0-524287/3000000");
             r.trickleBytes = 1;
             r.trickleEveryMs = 500;
             r.cutAfter = 40; // the peer gives up after 20 s
             return r;
         },
         "The request timed out.", 15000}, // the pace rule, not the 20 s deadline
        {"a redirect to another origin", media,
         [this] {
             return FakeResponse::code(302).header("Location",
                                                   elsewhere.url(QStringLiteral("/m?t=secret")).toEncoded());
         },
         "HTTP 302 fetching media from 127.0.0.1:", testutil::kHangMs},
        {"a gzip bomb", library, [&bomb] { return FakeResponse::json(bomb).header("Content-Encoding", "gzip"); },
         "The server's answer", testutil::kHangMs},
        {"a corrupt gzip", library,
         [&corrupt] { return FakeResponse::json(corrupt).header("Content-Encoding", "gzip"); },
         "The server's answer could not be decoded.", testutil::kHangMs},
        {"a 100 MB page", library,
         [&page] {
             FakeResponse r = FakeResponse::json(page);
             r.streamBytes = 100 * MB;
             return r;
         },
         "The server's answer is too large.", testutil::kHangMs, 32 * MB},
        {"an endless page without a length", library,
         [&page] {
             FakeResponse r = FakeResponse::json(page);
             r.noLength = true;
             r.streamBytes = 512 * MB;
             return r;
         },
         "The server's answer is too large.", testutil::kHangMs,
         256 * MB}, // half the stream: the client stopped; 64 MB read under a loaded CI takes over 10 s
    };
    limit = 8 * MB; // the cache's own bound
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/m") + QString::number(++n);
        peer.clearRequests();
        const qint64 sentBefore = peer.bytesSent();
        peer.route("*", path, [answer = row.answer](const FakeRequest &) { return answer(); });
        resetPeakMemory();
        const qint64 memoryBefore = peakMemory();
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (row.client == media) {
            auto r = open(path, path);
            error = failureOf([&] {
                char buf[16];
                r->readAt(0, buf, sizeof buf);
            });
            EXPECT_FALSE(r->isComplete());
            cache->release(r);
            EXPECT_FALSE(cache->isComplete(path));
        } else {
            const HttpRequest request(peer.url(path));
            error = failureOf([&] { testutil::await(http.data(request)); });
            EXPECT_FALSE(QFile::exists(http.cacheFile(request))) << "a failed answer is never kept offline";
        }
        EXPECT_TRUE(error.startsWith(QLatin1String(row.error))) << error.toStdString();
        EXPECT_LT(clock.elapsed(), row.withinMs);
        if (row.client == media) {
            EXPECT_LT(peakMemory() - memoryBefore, 64 * MB) << "memory stays bounded";
        }
        if (row.maxSent > 0) {
            EXPECT_LT(peer.bytesSent() - sentBefore, row.maxSent);
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << "the other origin was contacted";
}

TEST_F(Hostile, ARangeWhoseLastByteIsNotTheBodysIsRefused) {
    struct Row {
        const char *what;
        const char *contentRange;
        qint64 bodyBytes;
    };
    const Row rows[] = {
        {"a range naming one block over a body of eight", "bytes 0-65535/3000000", 8 * B},
        {"a range naming more than was asked", "bytes 0-1048575/3000000", 8 * B},
        {"a length shorter than the range it names", "bytes 0-524287/3000000", 4 * B},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/r") + QString::number(++n);
        peer.route("*", path, [row](const FakeRequest &) {
            FakeResponse r = FakeResponse::code(206);
            r.body = QByteArray(row.bodyBytes, 'x');
            r.header("Content-Range", row.contentRange);
            return r;
        });
        auto r = open(path, path);
        const QString error = failureOf([&] {
            char buf[16];
            r->readAt(0, buf, sizeof buf);
        });
        EXPECT_EQ(error, QStringLiteral("server sent the wrong range"));
        EXPECT_FALSE(r->isComplete());
        cache->release(r);
    }
}
