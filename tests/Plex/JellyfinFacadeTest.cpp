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

TEST(JellyfinFacade, JellyfinAndPlexServeAsOneLibrary) {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{tmp.filePath("settings"), &secrets};
    Http http{6, 30, tmp.filePath("http")};
    PlexClient facade{&http, &settings};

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
    j.id = "s0000j1";
    j.kind = MediaServer::Kind::jellyfin;
    j.url = jellyPeer.base().toString();
    j.token = jo.token;
    j.userId = jo.userId;
    j.sections = {"v1"};
    ServerList::setServers(settings, {p, j});

    const QList<Artist> artists = await(facade.artists("titleSort"));
    EXPECT_EQ(artists.size(), 5);
    int fromJellyfin = 0;
    for (const Artist &a : artists)
        fromJellyfin += a.ratingKey.startsWith("s0000j1~") ? 1 : 0;
    EXPECT_EQ(fromJellyfin, 3);

    const QString album = jelly.albumIds("v1").at(1);
    const QList<Track> tracks = await(facade.albumTracks("s0000j1~" + album));
    ASSERT_EQ(tracks.size(), 4);
    EXPECT_EQ(tracks[0].ratingKey, "s0000j1~" + jelly.albumTrackIds(album).at(0));
    EXPECT_EQ(tracks[0].partKey, tracks[0].ratingKey);
    const auto stream = await(facade.streamUrl(tracks[0]));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->port(), jellyPeer.port());
    EXPECT_EQ(stream->path(), "/Audio/" + jelly.albumTrackIds(album).at(0) + "/stream");
}
