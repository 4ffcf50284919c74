// A Jellyfin server beside a Plex server behind the facade: joined lists, routed keys, tagged results.
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "support/FakeJellyfin.h"
#include "support/FakePlex.h"
#include "support/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using testutil::await;

namespace {

// Members are built in this order and torn down in reverse: the temporary directory must exist
// before the settings and the HTTP cache take paths inside it, and the facade, which holds
// pointers to both, goes first at the end.
struct JellyfinFacade : ::testing::Test {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{tmp.filePath("settings"), &secrets};
    Http http{6, 30, tmp.filePath("http")};
    PlexClient facade{&http, &settings};
};

} // namespace

TEST_F(JellyfinFacade, JellyfinAndPlexServeAsOneLibrary) {
    FakePeer plexPeer;
    FakePlex::Options po;
    po.sections = {FakePlex::music("1", 2, 1, 3)};
    FakePlex plex(plexPeer, po);
    FakePeer jellyPeer;
    FakeJellyfin::Options jo;
    jo.sections = {FakeJellyfin::music("v1", 3, 1, 4)};
    FakeJellyfin jelly(jellyPeer, jo);

    MediaServer p;
    p.kind = MediaServer::Kind::plex;
    p.url = plexPeer.base().toString();
    p.token = po.token;
    p.sections = {"1"};
    MediaServer j;
    // This id is the tag: keys the facade hands out for this server read "s0000j1~" plus the
    // server's own id.
    j.id = "s0000j1";
    j.kind = MediaServer::Kind::jellyfin;
    j.url = jellyPeer.base().toString();
    j.token = jo.token;
    j.userId = jo.userId;
    j.sections = {"v1"};
    ServerList::setServers(settings, {p, j});

    const QList<Artist> artists = await(facade.artists("titleSort"));
    // Two artists from Plex plus three from Jellyfin make five, so neither server's list replaces
    // the other's.
    EXPECT_EQ(artists.size(), 5);
    int fromJellyfin = 0;
    for (const Artist &a : artists)
        fromJellyfin += a.ratingKey.startsWith("s0000j1~") ? 1 : 0;
    EXPECT_EQ(fromJellyfin, 3);

    const QString album = jelly.albumIds("v1").at(1);
    // The tagged album key picks the server, which is asked for its bare album id; the tracks that
    // come back carry the tag again, on the part key as well as on the rating key.
    const QList<Track> tracks = await(facade.albumTracks("s0000j1~" + album));
    ASSERT_EQ(tracks.size(), 4);
    EXPECT_EQ(tracks[0].ratingKey, "s0000j1~" + jelly.albumTrackIds(album).at(0));
    EXPECT_EQ(tracks[0].partKey, tracks[0].ratingKey);
    const auto stream = await(facade.streamUrl(tracks[0]));
    ASSERT_TRUE(stream);
    // The port tells which of the two loopback servers the address belongs to, and the path must
    // hold the bare id, since the server doesn't know the tag.
    EXPECT_EQ(stream->port(), jellyPeer.port());
    EXPECT_EQ(stream->path(), "/Audio/" + jelly.albumTrackIds(album).at(0) + "/stream");
}

// The facade rebuilds its clients whenever the stored servers change, mid-song too: the new client of
// the same server goes on with the session the old one started (one start, one id, one stop), and a
// song after the rebuild ends the one before it.
TEST_F(JellyfinFacade, APlaySessionOutlivesAClientRebuild) {
    FakePeer jellyPeer;
    FakeJellyfin::Options jo;
    jo.sections = {FakeJellyfin::music("v1", 1, 1, 2)};
    FakeJellyfin jelly(jellyPeer, jo);
    MediaServer j = jelly.server("s0000j1");
    ServerList::setServers(settings, {j});
    const QStringList ids = jelly.trackIds("v1");

    // Reported as the player does: through the client the song's key routes to, the part still tagged.
    const auto report = [&](int song, const QString &state, qint64 ms) {
        Track t;
        t.ratingKey = "s0000j1~" + ids[song];
        t.partKey = t.ratingKey;
        const auto routed = facade.route(t.ratingKey);
        EXPECT_TRUE(routed);
        t.ratingKey = routed->second;
        await(routed->first->timeline(t, state, ms));
        // The caller only compares this pointer to see whether the client changed; it isn't
        // dereferenced, as a rebuild may have released the client.
        return routed->first.get();
    };
    const MediaSource *before = report(0, "playing", 1000);
    // Changing the display name alone is enough to make the facade build a new client for the same
    // server id.
    j.name = "Attic upstairs";
    ServerList::setServers(settings, {j});
    EXPECT_NE(report(0, "playing", 2000), before) << "the client was rebuilt";
    report(0, "paused", 2500);
    j.name = "Attic";
    ServerList::setServers(settings, {j});
    report(1, "playing", 0);
    report(1, "stopped", 400);

    const auto reports = jelly.progress();
    QStringList paths;
    for (const auto &[path, body] : reports)
        paths << path + " " + body.value("ItemId").toString();
    // Five calls give six reports: the start of the second song first sends a stop for the first
    // one, which nobody stopped explicitly.
    const QStringList expected{"/Sessions/Playing " + ids[0],          "/Sessions/Playing/Progress " + ids[0],
                               "/Sessions/Playing/Progress " + ids[0], "/Sessions/Playing/Stopped " + ids[0],
                               "/Sessions/Playing " + ids[1],          "/Sessions/Playing/Stopped " + ids[1]};
    EXPECT_EQ(paths.join('\n').toStdString(), expected.join('\n').toStdString());
    ASSERT_EQ(reports.size(), 6);
    const QString first = reports[0].second.value("PlaySessionId").toString();
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(reports[i].second.value("PlaySessionId").toString(), first) << i;
    EXPECT_NE(reports[4].second.value("PlaySessionId").toString(), first);
    EXPECT_EQ(reports[5].second.value("PlaySessionId"), reports[4].second.value("PlaySessionId"));
    // The implied stop uses the last position heard, 2500 ms, and a tick is 100 ns: 2500 x 10000 =
    // 25000000.
    EXPECT_EQ(reports[3].second.value("PositionTicks").toInteger(), 25000000);
    // The part was passed in tagged, so equality with the bare item id shows that the tag was
    // taken off before sending.
    for (const auto &[path, body] : reports)
        EXPECT_EQ(body.value("MediaSourceId"), body.value("ItemId")) << path.toStdString();
}
