#pragma once
// Listing pages as media servers answer them, for the listing benchmarks: real-shaped album and song items
// numbered by position, under a true total (a real library) or one no library has (a hostile server that
// answers full pages for ever), routed on a FakePeer as a Plex or a Jellyfin server. The peer's thread.
#include "Plex/MediaServer.h"
#include "support/FakePeer.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {

// What a hostile server claims: close to the largest 64-bit count.
constexpr qint64 endlessTotal = 9000000000000000000;

enum class Items { albums, songs };

inline QByteArray num(qint64 n) { return QByteArray::number(n); }

inline QByteArray plexItem(Items kind, qint64 n) {
    const QByteArray album = num(n / 12 + 1000000000), artist = num(n / 120 + 2000000000);
    if (kind == Items::albums)
        return R"({"ratingKey":")" + num(n) + R"(","key":"/library/metadata/)" + num(n) +
               R"(/children","type":"album","title":"Album )" + num(n) + R"(","titleSort":"Album )" + num(n) +
               R"(","parentTitle":"Artist )" + num(n / 10) + R"(","parentRatingKey":")" + artist +
               R"(","thumb":"/library/metadata/)" + num(n) +
               R"(/thumb/1700000000","year":2001,"leafCount":12,"addedAt":1700000000,"Genre":[{"tag":"Rock"}]})";
    return R"({"ratingKey":")" + num(n) + R"(","key":"/library/metadata/)" + num(n) +
           R"(","type":"track","title":"Song )" + num(n) + R"(","parentTitle":"Album )" + album +
           R"(","grandparentTitle":"Artist )" + artist + R"(","parentRatingKey":")" + album +
           R"(","grandparentRatingKey":")" + artist + R"(","index":)" + num(n % 12 + 1) +
           R"(,"parentIndex":1,"duration":)" + num(180000 + n % 120000) + R"(,"thumb":"/library/metadata/)" + album +
           R"(/thumb/1700000000","addedAt":1700000000,"Media":[{"id":)" + num(n) + R"(,"duration":)" +
           num(180000 + n % 120000) + R"(,"audioCodec":"flac","Part":[{"id":)" + num(n) + R"(,"key":"/library/parts/)" +
           num(n) + R"(/1700000000/file.flac","file":"/srv/music/Artist )" + artist + "/Album " + album + "/" +
           num(n % 12 + 1) + " Song " + num(n) + R"(.flac","size":31337000,"container":"flac"}]}]})";
}

inline QByteArray jellyfinId(qint64 n) { return QByteArray::number(n, 16).rightJustified(32, '0'); }

inline QByteArray jellyfinItem(Items kind, qint64 n) {
    const QByteArray album = jellyfinId(n / 12 + 1000000000), artist = jellyfinId(n / 120 + 2000000000);
    if (kind == Items::albums)
        return R"({"Id":")" + jellyfinId(n) + R"(","Name":"Album )" + num(n) + R"(","SortName":"album )" + num(n) +
               R"(","Type":"MusicAlbum","AlbumArtist":"Artist )" + num(n / 10) + R"(","AlbumArtists":[{"Id":")" +
               artist + R"(","Name":"Artist"}],"ProductionYear":2001,)" +
               R"("ChildCount":12,"ImageTags":{"Primary":"0123456789abcdef"},"Genres":["Rock"]})";
    return R"({"Id":")" + jellyfinId(n) + R"(","Name":"Song )" + num(n) + R"(","Type":"Audio","Album":"Album )" +
           num(n / 12) + R"(","AlbumId":")" + album + R"(","AlbumArtist":"Artist","AlbumArtists":[{"Id":")" + artist +
           R"(","Name":"Artist"}],"IndexNumber":)" + num(n % 12 + 1) + R"(,"RunTimeTicks":)" +
           num((180000 + n % 120000) * 10000) + R"(,"Path":"/srv/music/Artist/Album )" + num(n / 12) + "/" +
           num(n % 12 + 1) + " Song " + num(n) + R"(.flac","MediaSources":[{"Id":")" + jellyfinId(n) +
           R"(","Container":"flac","Size":31337000}]})";
}

// Answers every Plex section listing and every Jellyfin item listing on `peer` with pages of `kind`,
// `total` items in all as the pages claim; a page is as long as asked, cut at a true total.
inline void serveListing(FakePeer &peer, Items kind, qint64 total) {
    peer.route("GET", "*", [kind, total](const FakeRequest &r) {
        const bool jellyfin = r.path == u"/Items";
        const qint64 start = jellyfin ? r.query.queryItemValue("StartIndex").toLongLong()
                                      : r.header("X-Plex-Container-Start").toLongLong();
        const qint64 asked =
            jellyfin ? r.query.queryItemValue("Limit").toLongLong() : r.header("X-Plex-Container-Size").toLongLong();
        const qint64 count = std::clamp<qint64>(std::min(asked, total - start), 0, 5000);
        QByteArray items;
        items.reserve(count * 700);
        for (qint64 i = 0; i < count; ++i) {
            if (i)
                items += ',';
            items += jellyfin ? jellyfinItem(kind, start + i) : plexItem(kind, start + i);
        }
        if (jellyfin)
            return FakeResponse::json(R"({"Items":[)" + items + R"(],"TotalRecordCount":)" + num(total) + "}");
        if (!r.path.startsWith(u"/library/sections/"))
            return FakeResponse::code(404);
        return FakeResponse::json(R"({"MediaContainer":{"size":)" + num(count) + R"(,"totalSize":)" + num(total) +
                                  R"(,"Metadata":[)" + items + "]}}");
    });
}

} // namespace bench

#include <QFile>

namespace bench {

// A field of /proc/self/status in MB ("VmRSS:", "VmHWM:").
inline double statusMb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return double(line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong()) / 1024.0;
    return 0;
}

// The process's peak resident memory from now on: the kernel's high-water mark, set back to what is
// resident now.
struct PeakGrowth {
    double before = 0;
    PeakGrowth() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        before = statusMb("VmRSS:");
    }
    double mb() const { return statusMb("VmHWM:") - before; }
};

// The stored record of a Plex or Jellyfin server ("plex", "jellyfin") of one music section on `peer`.
inline MediaServer listedServer(const FakePeer &peer, const QString &kind) {
    MediaServer s;
    s.id = QStringLiteral("s1");
    s.name = QStringLiteral("Listed");
    s.kind = kind == u"jellyfin" ? MediaServer::Kind::jellyfin : MediaServer::Kind::plex;
    s.url = peer.base().toString();
    s.token = QStringLiteral("t");
    s.userId = QStringLiteral("u");
    s.sections = {QStringLiteral("1")};
    return s;
}

// What the GUI thread did in its longest stall.
template <typename Probe>
void printLongestStall(const Probe &probe) {
    const auto &gap = probe.longestGap();
    std::printf("  the longest stall: %.1f ms of the GUI thread's CPU (%.1f user, %.1f system), %ld page faults\n",
                gap.cpuMs, gap.usage.userMs, gap.usage.systemMs, gap.usage.minorFaults + gap.usage.majorFaults);
}

} // namespace bench
