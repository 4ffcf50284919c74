/*
 * Runs a fake Plex server inside the test and checks its answers over HTTP. A test builds a peer,
 * attaches a library generated from a seed, sends requests to URLs the peer hands out, and
 * compares the JSON or status with what the fake reports directly. The peer is declared before the
 * fake that uses it, so it is destroyed after it. Expected counts follow from the shape of the
 * shared library, so changing that shape changes numbers throughout these tests.
 */
#include "support/FakePlex.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using testutil::fetch;

namespace {

// Section 1 has 3 artists with 2 albums each and 5 tracks per album, so 3 * 2 * 5 = 30 tracks;
// section 3 has 1 * 1 * 4 = 4. The tests below rely on these numbers.
FakePlex::Options library(quint32 seed = 7) {
    FakePlex::Options o;
    o.seed = seed;
    o.sections = {FakePlex::music("1", 3, 2, 5), FakePlex::other("2", "photo", "Photos"),
                  FakePlex::music("3", 1, 1, 4)};
    return o;
}

// A body that is not JSON, or has no MediaContainer, gives an empty object. Its numbers then read
// as 0 and its arrays as empty, so a check for zero items proves little without a status or total
// beside it.
QJsonObject containerOf(const testutil::Fetched &f) {
    return QJsonDocument::fromJson(f.body).object().value("MediaContainer").toObject();
}

// The list is taken by value, so putting the token in front leaves the caller's headers as they
// were.
QList<QPair<QByteArray, QByteArray>> auth(const FakePlex &plex, QList<QPair<QByteArray, QByteArray>> more = {}) {
    more.prepend({"X-Plex-Token", plex.options().token.toUtf8()});
    return more;
}

} // namespace

TEST(FakePlex, SameSeedSameLibrary) {
    FakePeer a, b, c;
    FakePlex one(a, library(7)), two(b, library(7)), three(c, library(8));
    EXPECT_EQ(one.trackKeys("1").size(), 30);
    EXPECT_EQ(one.trackKeys("3").size(), 4);
    EXPECT_EQ(one.item(one.trackKeys("1")[4]), two.item(two.trackKeys("1")[4]));
    // Only the titles are compared, so a difference in some other field would not be enough to
    // pass.
    EXPECT_NE(one.item(one.trackKeys("1")[4]).value("title"), three.item(three.trackKeys("1")[4]).value("title"));
}

TEST(FakePlex, PagesHonourHeadersAndReportTheTotal) {
    FakePeer peer;
    FakePlex plex(peer, library());
    const QUrl all = peer.url("/library/sections/1/all?type=10");
    struct Case {
        QByteArray start, size;
        int items;
    };
    // With an empty start no paging headers are sent and all 30 tracks come back. Start 25 with
    // size 10 leaves 30 - 25 = 5, and start 40 lies past the end, which is an empty page and not
    // an error. Size 0 fetches the total alone.
    for (const Case &c :
         {Case{"", "", 30}, Case{"0", "10", 10}, Case{"25", "10", 5}, Case{"40", "10", 0}, Case{"0", "0", 0}}) {
        QList<QPair<QByteArray, QByteArray>> h;
        if (!c.start.isEmpty())
            h = {{"X-Plex-Container-Start", c.start}, {"X-Plex-Container-Size", c.size}};
        const auto got = fetch(all, auth(plex, h));
        ASSERT_EQ(got.status, 200) << c.start.constData();
        const QJsonObject mc = containerOf(got);
        EXPECT_EQ(mc.value("size").toInt(), c.items);
        // The total stays 30 whatever the page holds, even when it is empty.
        EXPECT_EQ(mc.value("totalSize").toInt(), 30);
        EXPECT_EQ(mc.value("Metadata").toArray().size(), c.items);
    }
    const QJsonArray page =
        containerOf(fetch(all, auth(plex, {{"X-Plex-Container-Start", "5"}, {"X-Plex-Container-Size", "3"}})))
            .value("Metadata")
            .toArray();
    // The start counts from zero, so start 5 begins with the track at index 5. A const QJsonArray
    // gives an undefined value for a missing index, so an empty page fails here without crashing.
    EXPECT_EQ(page[0].toObject().value("ratingKey").toString(), plex.trackKeys("1")[5]);
}

TEST(FakePlex, AsksForTheTokenExceptForIdentity) {
    FakePeer peer;
    FakePlex plex(peer, library());
    EXPECT_EQ(fetch(peer.url("/library/sections")).status, 401);
    // The token is accepted as a query item as well as in the header.
    EXPECT_EQ(fetch(peer.url("/library/sections?X-Plex-Token=" + plex.options().token)).status, 200);
    const auto id = fetch(peer.url("/identity"));
    EXPECT_EQ(id.status, 200);
    EXPECT_EQ(containerOf(id).value("machineIdentifier").toString(), plex.options().machineId);
}

TEST(FakePlex, SortsFiltersAndSearches) {
    FakePeer peer;
    FakePlex plex(peer, library());
    const auto sorted = containerOf(fetch(peer.url("/library/sections/1/all?type=8&sort=titleSort"), auth(plex)))
                            .value("Metadata")
                            .toArray();
    ASSERT_EQ(sorted.size(), 3);
    // Neighbours are compared without regard to case, and equal titles are allowed.
    for (int i = 1; i < sorted.size(); ++i)
        EXPECT_LE(QString::compare(sorted[i - 1].toObject().value("titleSort").toString(),
                                   sorted[i].toObject().value("titleSort").toString(), Qt::CaseInsensitive),
                  0);
    // The second artist is used, so a filter that was ignored would give all 6 albums, not 2.
    const QString artist = plex.artistKeys("1")[1];
    const auto albums = containerOf(fetch(peer.url("/library/sections/1/all?type=9&artist.id=" + artist), auth(plex)))
                            .value("Metadata")
                            .toArray();
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0].toObject().value("parentRatingKey").toString(), artist);

    // The title comes from section 3 while the search names no section. The hubs have a fixed
    // order here, with tracks at index 2 of 4.
    const QString title = plex.item(plex.trackKeys("3")[0]).value("title").toString();
    QUrlQuery q;
    q.addQueryItem("query", title);
    q.addQueryItem("limit", "12");
    const auto hubs =
        containerOf(fetch(peer.url("/hubs/search?" + q.query(QUrl::FullyEncoded)), auth(plex))).value("Hub").toArray();
    ASSERT_EQ(hubs.size(), 4);
    EXPECT_EQ(hubs[2].toObject().value("type").toString(), "track");
    EXPECT_GE(hubs[2].toObject().value("Metadata").toArray().size(), 1);
}

TEST(FakePlex, PlaylistEditsChangeState) {
    FakePeer peer;
    FakePlex plex(peer, library());
    const QStringList songs = plex.trackKeys("1");
    const QString key = plex.addPlaylist("Mix", {songs[0], songs[1], songs[2]});
    // Entry ids belong to the entries, not to their positions: ids[2] still means songs[2] after
    // it has been moved.
    const QList<qint64> ids = plex.playlistEntryIds(key);
    QNetworkAccessManager nam;
    // Sends one request and waits for it by running the event loop, without which the reply would
    // never finish. The status is 0 if no HTTP answer came, so it cannot match an expected code.
    auto send = [&](const QByteArray &verb, const QString &pathAndQuery) {
        QNetworkRequest r(peer.url(pathAndQuery));
        r.setRawHeader("X-Plex-Token", plex.options().token.toUtf8());
        QNetworkReply *reply = nam.sendCustomRequest(r, verb);
        testutil::spinUntil([&] { return reply->isFinished(); });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    // Without "after" the entry goes to the front: 0, 1, 2 becomes 2, 0, 1. The next move puts it
    // behind ids[1] and restores the first order.
    EXPECT_EQ(send("PUT", "/playlists/" + key + "/items/" + QString::number(ids[2]) + "/move"), 200);
    EXPECT_EQ(plex.playlistSongs(key), (QStringList{songs[2], songs[0], songs[1]}));
    EXPECT_EQ(send("PUT", "/playlists/" + key + "/items/" + QString::number(ids[2]) +
                              "/move?after=" + QString::number(ids[1])),
              200);
    EXPECT_EQ(plex.playlistSongs(key), (QStringList{songs[0], songs[1], songs[2]}));
    EXPECT_EQ(send("DELETE", "/playlists/" + key + "/items/" + QString::number(ids[0])), 200);
    // The entry is already gone, so deleting it a second time is a 404.
    EXPECT_EQ(send("DELETE", "/playlists/" + key + "/items/" + QString::number(ids[0])), 404);
    const QString uri =
        "server://" + plex.options().machineId + "/com.plexapp.plugins.library/library/metadata/" + songs[5];
    // The uri has slashes and a colon of its own, so it is percent-encoded to stay one query
    // value. The song is added at the end, after the two that remain.
    EXPECT_EQ(send("PUT", "/playlists/" + key + "/items?uri=" + QUrl::toPercentEncoding(uri)), 200);
    EXPECT_EQ(plex.playlistSongs(key), (QStringList{songs[1], songs[2], songs[5]}));
    // The machine in the uri is not this server, so the request is refused and the playlist stays
    // unchanged.
    EXPECT_EQ(send("PUT", "/playlists/" + key + "/items?uri=" +
                              QUrl::toPercentEncoding("server://other/com.plexapp.plugins.library/library/metadata/1")),
              400);
    EXPECT_EQ(send("PUT", "/playlists/" + key + "?title=Renamed"), 200);
    EXPECT_EQ(plex.playlistTitle(key), "Renamed");
    EXPECT_EQ(send("DELETE", "/playlists/" + key), 200);
    EXPECT_FALSE(plex.hasPlaylist(key));
}

TEST(FakePlex, AnEncodedSlashStaysInsideItsSegment) {
    FakePeer peer;
    FakePlex plex(peer, library());
    const QString album = plex.albumKeys("1")[0];
    EXPECT_EQ(fetch(peer.url("/library/metadata/" + album + "/children"), auth(plex)).status, 200);
    // The URL is built from encoded bytes so that %2F is sent as written. Decoding the path before
    // splitting it would turn this into the request above and answer 200.
    EXPECT_EQ(fetch(QUrl::fromEncoded(peer.url("").toEncoded() + "/library/metadata/" + album.toUtf8() + "%2Fchildren"),
                    auth(plex))
                  .status,
              404);
}
