// Peak memory over answer size while one large answer is fetched and decoded by the real clients: the
// albums of a Jellyfin server through the library facade (a page of 1,000,000 albums, about 45 MB) and the
// stem server's index through the stem client (1,000,000 entries, about 42 MB), each also in a shape a
// real server answers (every field the clients read, a tenth as many records). The fake servers run in
// this process; each answer is taken by a child process of its own (the program runs itself), whose peak
// is reset just before the request. Printed: the growth of the peak, of what stays resident and of the heap
// in use while the decoded list is held (the list itself: the floor under the peak), each over the answer's
// size.
#include "Core/AppActivity.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "GeneratedStemIndex.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Stems/StemIndex.h"
#include "Stems/StemServer.h"
#include "support/FakeJellyfin.h"
#include "support/FakeStemServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

// Resident and peak resident set in kB, from /proc/self/status.
qint64 statusKb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak starts again from what is resident now.
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// A page of `albums` albums: bare (an id and a name: about 44 bytes each), or as a server lists them, with
// every field the client reads (about 490 bytes each).
QByteArray jellyfinPage(int albums, bool full) {
    QByteArray out = R"({"Items":[)";
    out.reserve(qsizetype(albums) * (full ? 500 : 45) + 64);
    for (int i = 0; i < albums; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray id = QByteArray::number(quint64(0x5eed00000000ULL) + quint64(i), 16).rightJustified(32, '0');
        if (i)
            out += ',';
        if (!full) {
            out += R"({"Id":")" + id.right(12) + R"(","Name":"Album )" + n + R"("})";
            continue;
        }
        const QByteArray artist = QByteArray::number(i / 10);
        const QByteArray artistId =
            QByteArray::number(quint64(0xa7000000ULL) + quint64(i / 10), 16).rightJustified(32, '0');
        out += R"({"Name":"Album )" + n + R"(","ServerId":"srv00000000000000000000000000001","Id":")" + id +
               R"(","SortName":"album )" + n + R"(","PremiereDate":"2001-05-15T00:00:00.0000000Z","ChildCount":12,)" +
               R"("ProductionYear":2001,"Path":"/music/Artist )" + artist + "/Album " + n +
               R"(","Genres":["Rock"],"Type":"MusicAlbum","AlbumArtist":"Artist )" + artist +
               R"(","AlbumArtists":[{"Name":"Artist )" + artist + R"(","Id":")" + artistId +
               R"("}],"ImageTags":{"Primary":"0123456789abcdef0123456789abcdef"},"LocationType":"FileSystem"})";
    }
    out += R"(],"TotalRecordCount":)" + QByteArray::number(albums) + R"(,"StartIndex":0})";
    return out;
}

// An index of `count` entries holding only a key and a source (about 44 bytes each).
QByteArray bareStemIndex(int count) {
    QByteArray out = R"({"version":1,"tracks":[)";
    out.reserve(qsizetype(count) * 45 + 64);
    for (int i = 0; i < count; ++i) {
        const QByteArray key = QByteArray::number(i).rightJustified(6, '0');
        if (i)
            out += ',';
        out += R"({"key":")" + key + R"(","source":"a)" + QByteArray::number(i % 100).rightJustified(2, '0') + '/' +
               key + R"(.flac"})";
    }
    out += "]}";
    return out;
}

// Runs the event loop until `task` ends, then hands its value to `take` (while the value is still held).
template <typename T>
void finish(QCoro::Task<T> task, const std::function<void(T &)> &take) {
    QEventLoop loop;
    bool done = false;
    auto drive = [&]() -> QCoro::Task<> {
        try {
            T value = co_await std::move(task);
            take(value);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
        }
        done = true;
        loop.quit();
    };
    QCoro::Task<> driving = drive();
    if (!done)
        loop.exec();
}

// Bytes the allocator has handed out and not had back, in every arena.
qint64 heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// Growth over `beforeKb` of the peak and of what stays resident once the allocator has handed back what
// it can, and over `beforeHeap` of the heap in use, each also over the answer's size.
void report(const QString &label, qint64 bytes, qint64 beforeKb, qint64 beforeHeap, qint64 kept) {
    const qint64 peak = statusKb("VmHWM:");
    const double live = double(heapInUse() - beforeHeap) / 1e6;
    malloc_trim(0);
    const qint64 now = statusKb("VmRSS:");
    const double mb = double(bytes) / 1e6, grew = double(peak - beforeKb) * 1024 / 1e6,
                 stays = double(now - beforeKb) * 1024 / 1e6;
    std::printf("%-34s %5.1f MB, %7lld kept: peak +%6.1f MB = %4.1f x, stays +%6.1f MB = %4.1f x, in use +%6.1f MB = "
                "%4.1f x\n",
                qPrintable(label), mb, static_cast<long long>(kept), grew, grew / mb, stays, stays / mb, live,
                live / mb);
    std::fflush(stdout);
}

// The child: takes one answer from `url` and prints its figures.
int measure(const QString &kind, const QString &url, const QString &label, qint64 bytes) {
    AppActivity::setPhone(false); // the stem client's own loops wait; only the asked-for refresh runs
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings(tmp.filePath(QStringLiteral("prefs")), &secrets);
    Http http(6, 30, tmp.filePath(QStringLiteral("http"))); // with the offline copy, as library requests go
    std::unique_ptr<PlexClient> plex;
    std::unique_ptr<StemServer> stems;
    if (kind == u"jellyfin") {
        MediaServer s;
        s.id = QStringLiteral("j1");
        s.kind = MediaServer::Kind::jellyfin;
        s.name = QStringLiteral("Attic");
        s.url = url;
        s.token = QStringLiteral("jf-token");
        s.userId = QStringLiteral("u0000000000000000000000000000001");
        s.sections = {QStringLiteral("lib")};
        ServerList::setServers(settings, {s});
        plex = std::make_unique<PlexClient>(&http, &settings);
    } else {
        settings.setStemUrl(url);
        stems = std::make_unique<StemServer>(&http, &settings, tmp.path());
    }

    const qint64 before = statusKb("VmRSS:");
    const qint64 beforeHeap = heapInUse();
    if (!resetPeak())
        std::fprintf(stderr, "the peak could not be reset: it counts from the start\n");
    qint64 kept = -1;
    // What stays is measured while the decoded list is still held: the list the screen is handed, the
    // index the player asks.
    if (plex) {
        finish<QList<Album>>(plex->albums(QStringLiteral("titleSort")), [&](QList<Album> &albums) {
            kept = albums.size();
            report(label, bytes, before, beforeHeap, kept);
        });
    } else {
        auto refreshed = [&]() -> QCoro::Task<std::shared_ptr<StemIndex>> {
            co_await stems->refresh(true);
            co_return stems->index();
        };
        finish<std::shared_ptr<StemIndex>>(refreshed(), [&](std::shared_ptr<StemIndex> &index) {
            kept = index->entries().size();
            report(label, bytes, before, beforeHeap, kept);
        });
    }
    return kept > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == u"--one")
        return measure(args[2], args[3], args[4], args[5].toLongLong());

    struct Row {
        const char *kind;
        const char *label;
        std::function<QByteArray()> body;
    };
    const Row rows[] = {
        {"jellyfin", "Jellyfin page, 1,000,000 bare", [] { return jellyfinPage(1000000, false); }},
        {"jellyfin", "Jellyfin page, 100,000 full", [] { return jellyfinPage(100000, true); }},
        {"stemindex", "stem index, 1,000,000 bare", [] { return bareStemIndex(1000000); }},
        {"stemindex", "stem index, 100,000 with 4 stems", [] { return bench::stemIndexBody(100000); }},
    };
    int failed = 0;
    for (const Row &row : rows) {
        const QByteArray body = row.body();
        QString url;
        FakePeer peer;
        std::unique_ptr<FakeJellyfin> jellyfin;
        std::unique_ptr<FakeStemServer> stems;
        if (qstrcmp(row.kind, "jellyfin") == 0) {
            FakeJellyfin::Options o;
            o.sections = {FakeJellyfin::music(QStringLiteral("lib"), 1, 1, 1)};
            jellyfin = std::make_unique<FakeJellyfin>(peer, o);
            // The one page answers every album query, whatever it asked for.
            peer.route("GET", QStringLiteral("/Items"),
                       [body](const FakeRequest &) { return FakeResponse::json(body); });
            url = peer.base().toString();
        } else {
            stems = std::make_unique<FakeStemServer>();
            stems->setIndex(body);
            url = stems->address();
        }
        // The peers serve on their own threads while this one waits for the child.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QStringLiteral("--one"), QString::fromLatin1(row.kind), url,
                                                QString::fromLatin1(row.label), QString::number(body.size())});
        child.waitForFinished(-1);
        failed += child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0;
    }
    return failed == 0 ? 0 : 1;
}
