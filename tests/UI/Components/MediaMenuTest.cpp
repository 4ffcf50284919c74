// The action menus over real parts: a Plex client on a fake Plex server, a stem server client on a fake
// stem server, stem playlists in a temp dir, the navigation state and its presenter on a hand-driven
// clock; the player and the library facts are the test's.
#include "UI/Components/menus/MediaMenu.h"
#include "Core/Http.h"
#include "Core/Settings.h"
#include "MenuRig.h"
#include "Playback/CustomPreset.h"
#include "Playback/MixPresets.h"
#include "Playback/StemPlaylists.h"
#include "Plex/MediaServer.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Plex/TaggedKey.h"
#include "Stems/StemServer.h"
#include "UI/Components/menus/Menus.h"
#include "UI/Components/services/App.h"
#include "support/FakeJellyfin.h"
#include "support/FakeLibraryFacts.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"
#include "support/FileText.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
using namespace menurig;

// The part of a menu action that can be compared: what the listener reads and whether it is marked
// destructive. What the action does when chosen is left out and is tested by running it.
struct Item {
    QString title;
    QString icon;
    bool destructive = false;
    bool operator==(const Item &) const = default;
};
// GoogleTest finds this by its name and argument type, so it has to stay in the same namespace as
// Item. Without it a failed comparison would print raw bytes instead of titles.
void PrintTo(const Item &i, std::ostream *os) {
    *os << '(' << i.title.toStdString() << ", " << i.icon.toStdString() << (i.destructive ? ", destructive)" : ")");
}
// An action without an icon becomes an item with an empty icon string, so leaving out the icon in
// an expected item means that none is set.
QList<Item> items(const QList<SheetAction> &actions) {
    QList<Item> out;
    for (const SheetAction &a : actions)
        out << Item{a.title, a.icon.value_or(QString()), a.destructive};
    return out;
}
const Item kNext{"Play Next", "text.line.first.and.arrowtriangle.forward"};
const Item kQueue{"Add to Queue", "text.line.last.and.arrowtriangle.forward"};
const Item kRemoveDl{"Remove Download", "trash", true};
// The ellipsis in these titles is the single character U+2026. A title spelled with three dots
// would not match, neither here nor where a test picks an action by its title.
const Item kAdd{"Add to Playlist\u2026", "text.badge.plus"};
const Item kStemNow{"Stem Now", "waveform"};
const Item kAlbum{"Go to Album", "square.stack"};
const Item kArtist{"Go to Artist", "music.mic"};
const Item kDownload{"Download", "arrow.down.circle"};
const Item kUpdate{"Update Download", "arrow.triangle.2.circlepath"};
const Item kCopy{"Copy to Stem Playlist\u2026", "doc.on.doc"};
const Item kRename{"Rename\u2026", "pencil"};
const Item kCover{"Change Cover\u2026", "photo"};
const Item kDelete{"Delete Playlist\u2026", "trash", true};
const Item kExtra{"Extra", "star"};

// Stands for an action that a page adds to a menu. Its title and icon match kExtra, so the tables
// can check where the menu places it.
SheetAction extraAction() {
    SheetAction a;
    a.title = QStringLiteral("Extra");
    a.icon = QStringLiteral("star");
    return a;
}

// Encodes a real JPEG, because the cover flow refuses bytes that are not a picture. The buffer
// writes straight into the returned array and must be opened before the image is saved.
QByteArray jpegBytes() {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return out;
}

} // namespace

// ---- menu tables

TEST(MediaMenu, SongMenus) {
    // The index, stem and download fields describe the library before the menu is built. The last
    // three inputs before the expected list are a download made on its own, leave to offer the
    // go-to actions, and an action added by the caller.
    struct Case {
        const char *name;
        Track track;
        bool indexEmpty;
        QSet<QString> withStems;
        std::optional<StemState> state;
        bool loose;
        bool allowGoTo;
        bool extra;
        QList<Item> want;
    };
    Track noPart = song("t1");
    // The only difference from the plain song is the missing part file, which is enough to drop
    // Stem Now from the menu.
    noPart.partFile.reset();
    // The stem action needs an index that is not empty, a part file and a song without stems.
    // Stemming and queued songs keep the place but change the title, and a failed song is offered
    // Stem Now again. Each go-to action needs its own key and leave to show it.
    const Case cases[] = {
        {"no stem state",
         song("t1"),
         false,
         {},
         std::nullopt,
         false,
         true,
         false,
         {kNext, kQueue, kAdd, kStemNow, kAlbum, kArtist}},
        {"stemming",
         song("t1"),
         false,
         {},
         StemState::stemming,
         false,
         true,
         false,
         {kNext, kQueue, kAdd, {"Stemming\u2026", "waveform"}, kAlbum, kArtist}},
        {"queued",
         song("t1"),
         false,
         {},
         StemState::queued,
         false,
         true,
         false,
         {kNext, kQueue, kAdd, {"Queued for Stems", "waveform"}, kAlbum, kArtist}},
        {"failed",
         song("t1"),
         false,
         {},
         StemState::failed,
         false,
         true,
         false,
         {kNext, kQueue, kAdd, kStemNow, kAlbum, kArtist}},
        {"has stems",
         song("t1"),
         false,
         {"t1"},
         std::nullopt,
         false,
         true,
         false,
         {kNext, kQueue, kAdd, kAlbum, kArtist}},
        {"no part file", noPart, false, {}, std::nullopt, false, true, false, {kNext, kQueue, kAdd, kAlbum, kArtist}},
        {"empty index", song("t1"), true, {}, std::nullopt, false, true, false, {kNext, kQueue, kAdd, kAlbum, kArtist}},
        {"loose download",
         song("t1"),
         true,
         {},
         std::nullopt,
         true,
         true,
         false,
         {kNext, kQueue, kRemoveDl, kAdd, kAlbum, kArtist}},
        {"no album or artist key",
         song("t1", {}, {}),
         true,
         {},
         std::nullopt,
         false,
         true,
         false,
         {kNext, kQueue, kAdd}},
        {"album key only",
         song("t1", "al", {}),
         true,
         {},
         std::nullopt,
         false,
         true,
         false,
         {kNext, kQueue, kAdd, kAlbum}},
        {"go-to not allowed, extra last",
         song("t1"),
         true,
         {},
         std::nullopt,
         false,
         false,
         true,
         {kNext, kQueue, kAdd, kExtra}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        // The facts come first because the menu call returns a finished list of actions; a fact
        // set afterwards would not change that list.
        r.facts.setIndex(c.indexEmpty, c.withStems);
        r.facts.setState(c.track.ratingKey, c.state);
        if (c.loose)
            r.facts.loose << DownloadRecord::make(c.track);
        const auto got =
            r.menu().track(c.track, c.extra ? QList<SheetAction>{extraAction()} : QList<SheetAction>{}, c.allowGoTo);
        EXPECT_EQ(items(got), c.want);
    }
}

TEST(MediaMenu, AlbumAndArtistMenus) {
    struct Case {
        const char *name;
        bool ready;
        std::optional<Coverage> coverage;
        bool group;
        bool allowGoTo;
        QList<Item> want;
    };
    // Stem Now goes away only when coverage is ready, lists the item and leaves no song without
    // stems; 0 of 0 counts as that. Coverage of 3 of 3 that is not ready yet still leaves the
    // action in.
    const Case cases[] = {
        {"coverage not ready", false, Coverage{3, 3}, false, true, {kNext, kQueue, kDownload, kAdd, kStemNow, kArtist}},
        {"not listed", true, std::nullopt, false, true, {kNext, kQueue, kDownload, kAdd, kStemNow, kArtist}},
        {"some stemmed", true, Coverage{3, 2}, false, true, {kNext, kQueue, kDownload, kAdd, kStemNow, kArtist}},
        {"all stemmed", true, Coverage{3, 3}, false, true, {kNext, kQueue, kDownload, kAdd, kArtist}},
        {"total 0", true, Coverage{0, 0}, false, false, {kNext, kQueue, kDownload, kAdd}},
        {"downloaded", true, Coverage{3, 3}, true, false, {kNext, kQueue, kUpdate, kRemoveDl, kAdd}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const Album a = r.album();
        const Artist ar = r.artist();
        QHash<QString, Coverage> albums, artists;
        if (c.coverage) {
            albums.insert(a.ratingKey, *c.coverage);
            artists.insert(ar.ratingKey, *c.coverage);
        }
        r.facts.setCoverage(c.ready, albums, artists);
        if (c.group) {
            // The menu only looks for a group under this id, so an empty group will do. The id is
            // made from the kind as well as the key, which is why the album and the artist each
            // need an entry.
            r.facts.groups.insert(DownloadGroup::idOf(DownloadGroup::Kind::album, a.ratingKey), {});
            r.facts.groups.insert(DownloadGroup::idOf(DownloadGroup::Kind::artist, ar.ratingKey), {});
        }
        EXPECT_EQ(items(r.menu().album(a, {}, c.allowGoTo)), c.want);
        // One table serves both menus: the artist's menu is the album's without Go to Artist,
        // which would lead to the page's own artist.
        QList<Item> artistWant = c.want;
        artistWant.removeAll(kArtist);
        EXPECT_EQ(items(r.menu().artist(ar)), artistWant);
    }
}

TEST(MediaMenu, PlaylistMenus) {
    Rig r;
    const QStringList songs = r.sectionSongs();
    const Playlist plain = r.playlist(r.fake->addPlaylist(QStringLiteral("Mine"), songs.mid(0, 2)));
    // The last argument makes this a smart playlist, whose menu lacks Rename and Change Cover.
    // Delete stays at the very end in both menus, after any action the caller adds.
    const Playlist smart = r.playlist(r.fake->addPlaylist(QStringLiteral("Rules"), songs.mid(0, 2), true));
    EXPECT_EQ(items(r.menu().playlist(plain, {extraAction()})),
              (QList<Item>{kNext, kQueue, kDownload, kAdd, kStemNow, kCopy, kRename, kCover, kExtra, kDelete}));
    EXPECT_EQ(items(r.menu().playlist(smart)), (QList<Item>{kNext, kQueue, kDownload, kAdd, kStemNow, kCopy, kDelete}));

    // With no entries there is nothing to play, download, copy or set a mix for, so those actions
    // are left out and just the list's own edits remain after the caller's action.
    const StemPlaylist empty = r.lists.create(QStringLiteral("Empty"), {}, {});
    EXPECT_EQ(items(r.menu().stemPlaylist(empty, {extraAction()})),
              (QList<Item>{kExtra, kRename, kCover, {"Delete Stem Playlist", "trash", true}}));
    const StemPlaylist full = r.lists.create(QStringLiteral("Full"), {song("t1"), song("t2")}, {});
    EXPECT_EQ(items(r.menu().stemPlaylist(full, {extraAction()})),
              (QList<Item>{kExtra,
                           kNext,
                           kQueue,
                           kDownload,
                           kRename,
                           kCover,
                           {"Set Mix for All Songs\u2026", "slider.horizontal.3"},
                           {"Copy to Plex Playlist\u2026", "doc.on.doc"},
                           {"Delete Stem Playlist", "trash", true}}));
    EXPECT_EQ(items(r.menu().stemItem(full.items.front(), full.id)),
              (QList<Item>{kNext,
                           kQueue,
                           {"Change Mix\u2026", "slider.horizontal.3"},
                           {"Remove from Stem Playlist", "minus.circle", true}}));
}

// ---- queue flows

TEST(MediaMenu, QueueActionsInsertWhereTheQueueIsWhenTheSongsArrive) {
    Rig r;
    const Album a = r.album();
    // The album's songs are fetched from the fake server first, so the insert happens some time
    // after the action ran. The test waits for the toast before it reads the queue.
    r.run(r.menu().album(a), QStringLiteral("Play Next"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Playing Next")));
    EXPECT_EQ(r.toasts.last(), QStringLiteral("Playing Next|text.line.first.and.arrowtriangle.forward"));
    EXPECT_EQ(r.player.inserts, QList<int>{0});
    ASSERT_EQ(r.player.queuedTracks().size(), 3);
    // The client puts the server's tag on each key, while the fake server deals in plain keys. The
    // rig's tag() bridges the two for the comparison.
    EXPECT_EQ(r.player.queuedTracks().front().ratingKey, r.tag(r.fake->albumTrackKeys(r.fake->albumKeys("1")[0])[0]));

    // With song 1 current, Play Next inserts at 2. The queue then holds four songs, so Add to
    // Queue inserts at 4, the end.
    r.player.setIndex(1);
    r.run(r.menu().track(song("x")), QStringLiteral("Play Next"));
    // The wait is for the second insert, because the Playing Next toast is already in the list
    // from the album.
    ASSERT_TRUE(spinUntil([&] { return r.player.inserts.size() == 2; }));
    EXPECT_EQ(r.player.inserts.last(), 2);
    r.run(r.menu().track(song("y")), QStringLiteral("Add to Queue"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Added to Queue")));
    EXPECT_EQ(r.player.inserts.last(), 4);
    EXPECT_EQ(r.player.queuedTracks().last().ratingKey, QStringLiteral("y"));
    // A song queued from the library has no mix of its own, which the queue stores as an absent
    // value and not as an empty mix.
    EXPECT_FALSE(r.player.queuedMixes().last().has_value());

    // A stem playlist's entries carry their own mixes into the queue.
    const Mix karaoke = *MixPresets::karaoke().build(StemPlaylists::allStems());
    const StemPlaylist list = r.lists.create(QStringLiteral("L"), {song("z")}, karaoke);
    r.run(r.menu().stemPlaylist(list), QStringLiteral("Add to Queue"));
    // Three album songs, "x", "y" and now "z" make six. The check follows the action without a
    // wait, since a stem playlist already holds its songs and has nothing to fetch.
    ASSERT_EQ(r.player.queuedTracks().size(), 6);
    EXPECT_EQ(r.player.queuedMixes().last(), std::optional<Mix>(list.items.front().mix));
}

TEST(MediaMenu, EmptyAndFailingSongListsOnlyToast) {
    Rig r;
    const Playlist empty = r.playlist(r.fake->addPlaylist(QStringLiteral("Nothing"), {}));
    for (const QString &title :
         {QStringLiteral("Play Next"), QStringLiteral("Download"), QStringLiteral("Add to Playlist\u2026")}) {
        SCOPED_TRACE(title.toStdString());
        // The toasts of the last round must go, or the wait below could be met by an old Nothing
        // to add.
        r.toasts.clear();
        r.run(r.menu().playlist(empty), title);
        ASSERT_TRUE(r.toasted(QStringLiteral("Nothing to add")));
        EXPECT_EQ(r.toasts.last(), QStringLiteral("Nothing to add|info.circle"));
    }
    // None of the three actions may leave anything behind: no queued song, no download group and
    // no open playlist chooser.
    EXPECT_TRUE(r.player.queuedTracks().isEmpty());
    EXPECT_TRUE(r.facts.groups.isEmpty());
    EXPECT_FALSE(r.overlays().addToPlaylist().active());

    // An album no server knows.
    Album ghost;
    ghost.ratingKey = QStringLiteral("nowhere~1");
    r.run(r.menu().album(ghost), QStringLiteral("Add to Queue"));
    // The toast joins the action's own opening words to the reason given by the failed request.
    ASSERT_TRUE(r.toasted(QStringLiteral("Couldn't load songs: Not signed in to a music server")));
}

// ---- downloads

TEST(MediaMenu, DownloadsAskOnlyForLargeArtistsAndPlaylists) {
    // Section 1 has one artist with 4 albums of 5 songs, 20 in all; section 2 has 3 albums of 7,
    // so 21; section 3 is one album of 25. They stand on either side of the limit for artists and
    // above it for an album.
    Rig r({FakePlex::music(QStringLiteral("1"), 1, 4, 5), FakePlex::music(QStringLiteral("2"), 1, 3, 7),
           FakePlex::music(QStringLiteral("3"), 1, 1, 25)});
    struct Case {
        const char *name;
        std::function<QList<SheetAction>(Rig &)> menu;
        int songs;
        bool asks;
        QString title;
    };
    const QStringList many = r.sectionSongs(QStringLiteral("3"));
    // An artist is asked about from 21 songs and a playlist from 51. An album of 25 goes straight
    // ahead although it is past the artists' limit. The 25 songs are repeated to fill the
    // playlists, and the repeats count.
    const Case cases[] = {
        {"artist of 20", [](Rig &r) { return r.menu().artist(r.artist(QStringLiteral("1"))); }, 20, false, {}},
        {"artist of 21", [](Rig &r) { return r.menu().artist(r.artist(QStringLiteral("2"))); }, 21, true,
         QStringLiteral("Download 21 songs?")},
        {"album of 25", [](Rig &r) { return r.menu().album(r.album(0, QStringLiteral("3"))); }, 25, false, {}},
        {"playlist of 50",
         [&](Rig &r) { return r.menu().playlist(r.playlist(r.fake->addPlaylist("P50", (many + many).mid(0, 50)))); },
         50,
         false,
         {}},
        {"playlist of 51",
         [&](Rig &r) {
             return r.menu().playlist(r.playlist(r.fake->addPlaylist("P51", (many + many + many).mid(0, 51))));
         },
         51, true, QStringLiteral("Download 51 songs?")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One rig serves all the cases. A group left from an earlier case would be counted again
        // below, and for the same item it would turn Download into Update Download.
        r.facts.groups.clear();
        r.facts.downloads.clear();
        r.toasts.clear();
        r.run(c.menu(r), QStringLiteral("Download"));
        if (c.asks) {
            ASSERT_TRUE(r.waitConfirm());
            EXPECT_EQ(r.overlays().confirm().title, c.title);
            EXPECT_FALSE(r.overlays().confirm().destructive);
            EXPECT_EQ(r.overlays().confirm().button, QStringLiteral("Download"));
            // While the question is open nothing has been handed to the downloads; that starts
            // when it is accepted.
            EXPECT_TRUE(r.facts.downloads.isEmpty());
            r.overlays().acceptConfirm();
        }
        ASSERT_TRUE(r.toasted(QStringLiteral("Downloading")));
        ASSERT_EQ(r.facts.downloads.size(), 1);
        EXPECT_EQ(r.facts.downloads.front().size(), c.songs);
        EXPECT_EQ(r.facts.groups.size(), 1);
    }
    // The confirmation's message names the artist in typographic quotes.
    r.facts.groups.clear();
    const Artist big = r.artist(QStringLiteral("2"));
    r.run(r.menu().artist(big), QStringLiteral("Download"));
    ASSERT_TRUE(r.waitConfirm());
    EXPECT_EQ(r.overlays().confirm().message,
              QStringLiteral("\u201C") + big.title +
                  QStringLiteral("\u201D will play without your server, stems and all."));
    // Turning the question down must leave no group, or the menu would offer to update a download
    // that does not exist.
    r.overlays().dismissConfirm();
    EXPECT_TRUE(r.facts.groups.isEmpty());
}

TEST(MediaMenu, AStoredGroupOffersUpdateAndRemove) {
    Rig r;
    const Album a = r.album();
    r.run(r.menu().album(a), QStringLiteral("Download"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Downloading")));
    const QString id = DownloadGroup::idOf(DownloadGroup::Kind::album, a.ratingKey);
    ASSERT_TRUE(r.facts.groups.contains(id));
    // The group keeps the names and the song keys with it, so it can be shown and compared without
    // asking the server.
    const DownloadGroup stored = r.facts.groups.value(id);
    EXPECT_EQ(stored.title, a.title);
    EXPECT_EQ(stored.subtitle, a.artist);
    EXPECT_EQ(stored.trackKeys.size(), 3);

    const auto menu = r.menu().album(a);
    // The two actions take the place of Download, right after the two queue actions.
    EXPECT_EQ(titles(menu).mid(2, 2), (QStringList{"Update Download", "Remove Download"}));
    r.run(menu, QStringLiteral("Update Download"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Download Updated")));
    // An update stores the group anew but keeps the time it was first added, so a list sorted by
    // that time would not be reshuffled.
    EXPECT_EQ(r.facts.groups.value(id).added, stored.added);

    // The same list of actions is used again after the update: its actions look up the group by id
    // when they run and do not need to be rebuilt.
    r.run(menu, QStringLiteral("Remove Download"));
    ASSERT_TRUE(r.waitConfirm());
    EXPECT_EQ(r.overlays().confirm().title, QStringLiteral("Remove Download?"));
    EXPECT_EQ(r.overlays().confirm().message, QStringLiteral("\u201C") + a.title + QStringLiteral(" \u2014 ") +
                                                  a.artist +
                                                  QStringLiteral("\u201D will no longer be available offline."));
    EXPECT_TRUE(r.overlays().confirm().destructive);
    r.overlays().acceptConfirm();
    // Removal is by group id, once the question has been accepted. The album's next menu is back
    // to offering Download.
    EXPECT_EQ(r.facts.removedGroups, QStringList{id});
    EXPECT_EQ(items(r.menu().album(a)).at(2), kDownload);

    // A song downloaded on its own goes at once.
    const Track t = song("loose");
    r.facts.loose << DownloadRecord::make(t);
    r.run(r.menu().track(t), QStringLiteral("Remove Download"));
    // There is no wait and no question here, in contrast to the group above: a single song can be
    // fetched again easily.
    ASSERT_EQ(r.facts.removed.size(), 1);
    EXPECT_EQ(r.facts.removed.front().front().ratingKey, QStringLiteral("loose"));
    EXPECT_FALSE(r.overlays().confirm().active());
}

// ---- Stem Now

TEST(MediaMenu, StemNowToastsByCount) {
    Rig r({FakePlex::music(QStringLiteral("1"), 1, 1, 12), FakePlex::music(QStringLiteral("2"), 1, 1, 1)});
    const Album twelve = r.album(0, QStringLiteral("1"));
    const Album one = r.album(0, QStringLiteral("2"));
    r.run(r.menu().album(twelve), QStringLiteral("Stem Now"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Stemming 12 songs next")));
    EXPECT_EQ(r.toasts.last(), QStringLiteral("Stemming 12 songs next|waveform"));
    // The whole album goes out in one request with 12 songs, not in one request per song.
    ASSERT_EQ(r.stemFake.stemRequests().size(), 1);
    EXPECT_EQ(r.stemFake.stemRequests().front().size(), 12);

    r.run(r.menu().album(one), QStringLiteral("Stem Now"));
    // A single song has its own wording without a number.
    ASSERT_TRUE(r.toasted(QStringLiteral("Stemming next")));

    // Every song of the album has stems in the stored index: nothing is sent.
    const QList<Track> tracks = await(r.plex->albumTracks(twelve.ratingKey));
    QJsonArray entries;
    for (const Track &t : tracks) {
        // The index names songs by their path below the music folder, so the server's own prefix
        // is cut off. The duration is turned from milliseconds into seconds.
        const QString source = t.partFile->mid(QStringLiteral("/srv/music/1/").size());
        entries.append(QJsonObject{{"key", source}, {"source", source}, {"duration", double(t.durationMs) / 1000.0}});
    }
    const QByteArray index = QJsonDocument(QJsonObject{{"version", 1}, {"tracks", entries}}).toJson();
    testutil::writeFile(r.dir.filePath(QStringLiteral("stem_index.json")), index);
    // The server answers the same index: its first refresh may land before the menu asks.
    r.stemFake.setIndex(index);
    // The index file has to be written before this, as the new client loads it from the directory.
    // Replacing the rig's client also means that the menu must be asked for again afterwards.
    r.stems = std::make_unique<StemServer>(&r.http, &r.settings, r.dir.path());
    // Makes sure that the stored index is loaded and matches a song. Without this, a failure below
    // could not be told from an index that was not read.
    ASSERT_TRUE(r.stems->find(tracks.front()).has_value());
    r.run(r.menu().album(twelve), QStringLiteral("Stem Now"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Already has stems")));
    EXPECT_EQ(r.toasts.last(), QStringLiteral("Already has stems|info.circle"));
    // Still the two requests from before: songs that all have stems cause no traffic.
    EXPECT_EQ(r.stemFake.stemRequests().size(), 2);

    // A 404 means that the server does not know the request, so the listener is told that it needs
    // updating instead of being shown a status code.
    r.stemFake.setStemReply(404);
    r.run(r.menu().album(one), QStringLiteral("Stem Now"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Couldn't queue: velquist needs updating for Stem Now")));
    EXPECT_EQ(r.toasts.last().section(u'|', 1), QStringLiteral("exclamationmark.triangle"));
}

// ---- server playlist edits

TEST(MediaMenu, RenameCoverAndDeleteChangeTheServer) {
    Rig r;
    const QString key = r.fake->addPlaylist(QStringLiteral("Old"), r.sectionSongs().mid(0, 2));
    const Playlist p = r.playlist(key);
    QList<Playlist> changed;
    int deleted = 0;
    // Built once and used for the rest of the test. The actions go on working from the playlist as
    // it was here, so its title stays "Old" for them even after the rename.
    const auto menu = r.menu().playlist(
        p, {}, [&](const Playlist &c) { changed << c; }, [&] { ++deleted; });

    r.run(menu, QStringLiteral("Rename\u2026"));
    ASSERT_TRUE(r.waitPrompt());
    EXPECT_EQ(r.overlays().prompt().title, QStringLiteral("Rename Playlist"));
    EXPECT_EQ(r.overlays().prompt().initial, QStringLiteral("Old"));
    // The spaces around the name are there to be trimmed: the server and the callback both get
    // "New".
    r.overlays().acceptPrompt(QStringLiteral("  New  "));
    ASSERT_TRUE(spinUntil([&] { return changed.size() == 1; }));
    EXPECT_EQ(r.fake->playlistTitle(key), QStringLiteral("New"));
    // The counter of server playlist edits goes up by one with each change that the server took. A
    // failed one must leave it alone, as the later steps check.
    EXPECT_EQ(r.ui().playlistEdits(), 1);
    Playlist want = p;
    want.title = QStringLiteral("New");
    // The callback gets the playlist with the new title and otherwise unchanged. A rename that
    // works shows no toast, since the new name is already in view.
    EXPECT_EQ(changed.front(), want);
    EXPECT_TRUE(r.toasts.isEmpty());

    r.run(menu, QStringLiteral("Change Cover\u2026"));
    ASSERT_TRUE(r.cropShown());
    // Stands for the listener finishing the cropper; the flow goes on with these bytes as if they
    // had been cut from a photo.
    r.overlays().cropDone(jpegBytes());
    ASSERT_TRUE(r.toasted(QStringLiteral("Cover updated")));
    EXPECT_FALSE(r.fake->playlistPoster(key).isEmpty());
    EXPECT_EQ(r.ui().playlistEdits(), 2);
    ASSERT_EQ(changed.size(), 2);
    // This is the title from when the menu was made, not "New": the cover change fills in a copy
    // of that older playlist.
    EXPECT_EQ(changed[1].title, p.title);

    // The server lists the playlist no longer: the old thumb stays.
    r.peer.route("GET", QStringLiteral("/playlists"), [](const FakeRequest &) {
        return FakeResponse::json(R"({"MediaContainer":{"size":0,"Metadata":[]}})");
    });
    r.toasts.clear();
    r.run(menu, QStringLiteral("Change Cover\u2026"));
    ASSERT_TRUE(r.cropShown());
    r.overlays().cropDone(jpegBytes());
    ASSERT_TRUE(r.toasted(QStringLiteral("Cover updated"))) << r.toasts.join(u", ").toStdString();
    // The upload itself worked, so the callback still runs and the toast still reports success.
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[2].thumb, p.thumb);

    // Not a picture.
    r.run(menu, QStringLiteral("Change Cover\u2026"));
    ASSERT_TRUE(r.cropShown());
    r.overlays().cropDone(QByteArray("not a picture"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Couldn't use that photo")));
    // The bytes are turned down before anything changes, so the count stays at 3: one rename and
    // two covers.
    EXPECT_EQ(r.ui().playlistEdits(), 3);

    r.run(menu, QStringLiteral("Delete Playlist\u2026"));
    ASSERT_TRUE(r.waitConfirm());
    EXPECT_EQ(r.overlays().confirm().title, QStringLiteral("Delete \u201COld\u201D?"));
    EXPECT_EQ(r.overlays().confirm().message, QStringLiteral("This removes it from the server for every app."));
    EXPECT_TRUE(r.overlays().confirm().destructive);
    r.overlays().acceptConfirm();
    ASSERT_TRUE(r.toasted(QStringLiteral("Deleted \u201COld\u201D")));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(r.fake->hasPlaylist(key));
    // Four edits in all: the rename, two covers and this delete.
    EXPECT_EQ(r.ui().playlistEdits(), 4);

    // Gone from the server: a second delete fails and changes nothing.
    r.run(menu, QStringLiteral("Delete Playlist\u2026"));
    ASSERT_TRUE(r.waitConfirm());
    r.overlays().acceptConfirm();
    // Just the opening words are compared, because the rest of the toast is the reason given by
    // the failed request.
    ASSERT_TRUE(spinUntil([&] { return r.toasts.last().startsWith(QStringLiteral("Couldn't delete: ")); }));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(r.ui().playlistEdits(), 4);
}

// A Jellyfin server keeps playlist covers to its administrators: "Change Cover…" is offered only where
// the upload can work, once the playlist list has read the listener's rights.
TEST(MediaMenu, ChangeCoverOnlyWhereTheServerTakesIt) {
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "administrator" : "ordinary user");
        Rig r;
        FakePeer jfPeer;
        FakeJellyfin::Options j;
        j.sections = {FakeJellyfin::music(QStringLiteral("aaaaaa01"), 1, 1, 2)};
        j.administrator = admin;
        FakeJellyfin jf(jfPeer, j);
        // Replaces the rig's server list, so the Jellyfin server is the only one and the playlist
        // listing below can come from nowhere else.
        ServerList::setServers(r.settings, {jf.server(QStringLiteral("j1"))});
        const QString key = jf.addPlaylist(QStringLiteral("Mix"), jf.trackIds(QStringLiteral("aaaaaa01")));
        // This has to come before the menu is built: reading the playlists is also what tells the
        // client whether the listener is an administrator.
        const QList<Playlist> listed = await(r.plex->playlists(QStringLiteral("titleSort")));
        ASSERT_EQ(listed.size(), 1);
        const QList<Item> menu = items(r.menu().playlist(listed[0]));
        EXPECT_TRUE(menu.contains(kRename));
        // Rename is offered to both kinds of user, so a missing cover action is down to the rights
        // and not to a playlist that cannot be edited.
        EXPECT_EQ(menu.contains(kCover), admin);
        if (!admin)
            continue;
        r.run(r.menu().playlist(listed[0]), QStringLiteral("Change Cover\u2026"));
        ASSERT_TRUE(r.cropShown());
        r.overlays().cropDone(jpegBytes());
        ASSERT_TRUE(r.toasted(QStringLiteral("Cover updated")));
        EXPECT_FALSE(jf.playlistImage(key).isEmpty());
    }
}

TEST(MediaMenu, CopyToStemsToastsTheCount) {
    Rig r({FakePlex::music(QStringLiteral("1"), 1, 1, 12)});
    const QStringList songs = r.sectionSongs();
    // One song checks the singular wording and twelve the plural.
    for (int n : {1, 12}) {
        SCOPED_TRACE(n);
        const Playlist p = r.playlist(r.fake->addPlaylist(QStringLiteral("List %1").arg(n), songs.mid(0, n)));
        QList<StemPlaylist> made;
        r.menu().copyToStems(p, [&](const StemPlaylist &l) { made << l; });
        ASSERT_TRUE(r.waitPrompt());
        EXPECT_EQ(r.overlays().prompt().title, QStringLiteral("Copy to Stem Playlist"));
        EXPECT_EQ(r.overlays().prompt().initial, p.title);
        EXPECT_EQ(r.overlays().prompt().button, QStringLiteral("Next"));
        // Naming is the first of two steps, which is why the button says Next. The copy is made
        // after a mix has been chosen as well.
        r.overlays().acceptPrompt(QStringLiteral("Copy"));
        ASSERT_TRUE(r.waitActions());
        EXPECT_EQ(r.overlays().actions().title, QStringLiteral("Choose a Mix"));
        r.chooseAction(QStringLiteral("Instrumental"));
        const QString want = n == 1 ? QStringLiteral("Copied 1 song") : QStringLiteral("Copied 12 songs");
        ASSERT_TRUE(r.toasted(want));
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made.front().items.size(), n);
        EXPECT_EQ(made.front().title, QStringLiteral("Copy"));
        // "Instrumental" is the title of the karaoke preset. Entries keep the normalized form of a
        // mix, so the expected mix is normalized before the two are compared.
        EXPECT_EQ(made.front().items.front().mix,
                  MixPresets::normalized(*MixPresets::karaoke().build(StemPlaylists::allStems())));
        // The counter is about playlists on a server; a stem playlist made on the device leaves it
        // alone.
        EXPECT_EQ(r.ui().playlistEdits(), 0);
    }
}

// ---- making playlists

TEST(MediaMenu, NewPlaylistSendsOnlyServerSongs) {
    Rig r;
    const QStringList songs = r.sectionSongs();
    // Two songs tagged for the rig's server with a "stem:" song between them. That one has no
    // server to be sent to and is skipped without stopping the rest.
    QList<Track> mixed{song(r.tag(songs[0])), song(QStringLiteral("stem:abc")), song(r.tag(songs[2]))};
    int created = 0;
    r.menu().newPlaylist(mixed, [&] { ++created; });
    ASSERT_TRUE(r.waitPrompt());
    EXPECT_EQ(r.overlays().prompt().message, QStringLiteral("Name it; you can add more songs later."));
    EXPECT_EQ(r.overlays().prompt().placeholder, QStringLiteral("Playlist name"));
    // The keys are noted before the name is accepted, so the new playlist can be found by taking
    // these away from the later list.
    const QStringList before = r.fake->playlistKeys();
    r.overlays().acceptPrompt(QStringLiteral("Made"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Created \u201CMade\u201D")));
    EXPECT_EQ(created, 1);
    QStringList after = r.fake->playlistKeys();
    for (const QString &k : before)
        after.removeAll(k);
    ASSERT_EQ(after.size(), 1);
    // The two server songs arrive in their original order, and without the tag the client uses in
    // its own keys.
    EXPECT_EQ(r.fake->playlistSongs(after.front()), (QStringList{songs[0], songs[2]}));

    // None of the songs is on a server: nothing is made, and the listener is told so.
    r.toasts.clear();
    r.menu().newPlaylist({song(QStringLiteral("stem:a")), song(QStringLiteral("stem:b"))}, [&] { ++created; });
    // The refusal comes straight away, without asking for a name first that would then be of no
    // use.
    ASSERT_TRUE(r.toasted(QStringLiteral("Couldn't create: these songs aren't on a server")));
    EXPECT_EQ(r.toasts.last().section(u'|', 1), QStringLiteral("exclamationmark.triangle"));
    r.later();
    EXPECT_FALSE(r.overlays().prompt().active());
    EXPECT_EQ(created, 1);
    // The one extra playlist is "Made" from the first half of the test.
    EXPECT_EQ(r.fake->playlistKeys().size(), before.size() + 1);
}

TEST(MediaMenu, NewEmptyPlaylistAsksWhichServer) {
    Rig r;
    FakePeer peer2;
    FakePlex::Options o2;
    o2.machineId = QStringLiteral("second0123456789");
    o2.sections = {FakePlex::music(QStringLiteral("7"), 1, 1, 1)};
    FakePlex fake2(peer2, o2);
    MediaServer second;
    // Describes the second fake to the client. The id is the client's own, and the section must be
    // one that the fake has. No name is set, and the chooser below lists it as "Server".
    second.id = QStringLiteral("s2");
    second.kind = MediaServer::Kind::plex;
    second.url = peer2.base().toString() + u'/';
    second.token = o2.token;
    second.sections = {QStringLiteral("7")};
    // Added after the rig's own server instead of replacing it; the question of which server to
    // use comes up because there are two.
    ServerList::setServers(r.settings, ServerList::servers(r.settings) + QList<MediaServer>{second});

    int created = 0;
    r.menu().newEmptyPlaylist([&] { ++created; });
    ASSERT_TRUE(r.waitActions());
    EXPECT_EQ(r.overlays().actions().title, QStringLiteral("Which Server?"));
    EXPECT_EQ(titles(r.overlays().actions().items), (QStringList{"Home", "Server"}));
    EXPECT_FALSE(r.overlays().actions().items.front().icon.has_value());
    r.chooseAction(QStringLiteral("Server"));
    ASSERT_TRUE(r.waitPrompt());
    EXPECT_EQ(r.overlays().prompt().message, QStringLiteral("Add songs later with \u201CAdd to Playlist\u201D."));
    r.overlays().acceptPrompt(QStringLiteral("Fresh"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Created \u201CFresh\u201D")));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(r.ui().playlistEdits(), 1);
    // The playlist went to the chosen server and the other stayed empty, so the choice was carried
    // through the name prompt.
    EXPECT_EQ(fake2.playlistKeys().size(), 1);
    EXPECT_TRUE(r.fake->playlistKeys().isEmpty());

    // No usable server: the prompt, then the not-signed-in message.
    ServerList::setServers(r.settings, {});
    r.menu().newEmptyPlaylist([&] { ++created; });
    ASSERT_TRUE(r.waitPrompt());
    r.overlays().acceptPrompt(QStringLiteral("Lost"));
    ASSERT_TRUE(r.toasted(QStringLiteral("Couldn't create: Not signed in to a music server")));
    // The callback is for a playlist that was made, so the failed attempt leaves the count at 1.
    EXPECT_EQ(created, 1);
}

TEST(MediaMenu, NewStemPlaylist) {
    Rig r;
    QList<StemPlaylist> made;
    r.menu().newStemPlaylist({}, [&](const StemPlaylist &l) { made << l; });
    ASSERT_TRUE(r.waitPrompt());
    r.overlays().acceptPrompt(QStringLiteral("Blank"));
    // Without songs there is no mix to choose, so the list is made as soon as the name is accepted
    // and no chooser or toast follows.
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.front().items.isEmpty());
    r.later();
    EXPECT_FALSE(r.overlays().actions().active());
    EXPECT_TRUE(r.toasts.isEmpty());

    r.menu().newStemPlaylist({song("a"), song("b")}, [&](const StemPlaylist &l) { made << l; });
    ASSERT_TRUE(r.waitPrompt());
    r.overlays().acceptPrompt(QStringLiteral("Two"));
    ASSERT_TRUE(r.waitActions());
    r.chooseAction(QStringLiteral("No Drums"));
    // With songs the name leads on to the mix chooser, and the list is made and announced once a
    // mix is picked.
    ASSERT_TRUE(r.toasted(QStringLiteral("Created \u201CTwo\u201D")));
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[1].items.size(), 2);
}

// ---- the mix chooser, stem playlist edits

TEST(MediaMenu, MixChooserOrder) {
    Rig r;
    // A preset of the listener's own. The chooser lists it ahead of the built-in ones.
    CustomPreset::add(r.settings, QStringLiteral("Mine"),
                      Mix{{QStringLiteral("vocals"), StemSetting{0.3f, false, false}}});
    const QStringList presets{"Full Mix", "Instrumental", "A Cappella", "No Drums", "Rhythm", "No Guitar", "No Bass"};
    struct Case {
        const char *name;
        QList<Track> tracks;
        bool playing, saved;
        QStringList first;
    };
    const Mix live = *MixPresets::karaoke().build(StemPlaylists::allStems());
    // The current and saved mixes belong to one song, so two songs get neither even though both
    // mixes are set. The names in brackets come from the mixes: the live one is the karaoke
    // preset, and an empty saved mix is Full Mix.
    const Case cases[] = {
        {"two songs", {song("k"), song("j")}, true, true, {}},
        {"playing with a saved mix",
         {song("k")},
         true,
         true,
         {"Current Mix (Instrumental)", "This Song\u2019s Mix (Full Mix)"}},
        {"saved only", {song("k")}, false, true, {"This Song\u2019s Mix (Full Mix)"}},
        {"neither", {song("k")}, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        r.player.setCurrent(c.playing ? QStringLiteral("k") : QString());
        r.player.setLiveMix(live);
        r.player.setSavedMix(QStringLiteral("k"), c.saved ? std::optional<Mix>(Mix{}) : std::nullopt);
        // A marker that no choice can produce. If it is still there at the end, the callback was
        // not called.
        Mix chosen{{QStringLiteral("none"), {}}};
        r.menu().chooseMix(c.tracks, [&](const Mix &m) { chosen = m; });
        ASSERT_TRUE(r.waitActions());
        EXPECT_EQ(titles(r.overlays().actions().items), c.first + QStringList{"Mine"} + presets);
        if (c.playing && c.tracks.size() == 1) {
            EXPECT_EQ(r.overlays().actions().items[0].icon, std::optional<QString>(QStringLiteral("play.circle")));
            r.overlays().chooseAction(0);
            // The first row hands over the mix that is playing right now and not a preset of the
            // same name.
            EXPECT_EQ(chosen, live);
        } else {
            r.overlays().dismissActions();
            // Dismissing the chooser must not report a mix, so the marker is still in place.
            EXPECT_EQ(chosen.firstKey(), QStringLiteral("none"));
        }
    }
}

TEST(MediaMenu, SetMixForAllKeepsTheEntriesAsTheyAreNow) {
    Rig r;
    const Mix karaoke = *MixPresets::karaoke().build(StemPlaylists::allStems());
    const StemPlaylist list = r.lists.create(QStringLiteral("L"), {song("a"), song("b"), song("c")}, karaoke);
    const auto menu = r.menu().stemPlaylist(list);
    r.run(menu, QStringLiteral("Set Mix for All Songs\u2026"));
    ASSERT_TRUE(r.waitActions());
    // While the chooser is open an entry is added.
    r.lists.add(list.id, {song("d")}, karaoke);
    // "Full Mix" is stored as an empty mix, which the last loop below looks for. The choice
    // applies to the list as it is now, so the entry added meanwhile is kept and gets the mix too.
    r.chooseAction(QStringLiteral("Full Mix"));
    const StemPlaylist now = *r.lists.list(list.id);
    ASSERT_EQ(now.items.size(), 4);
    for (int i = 0; i < 3; ++i) {
        // Entries keep their uid and song, so the mix was changed in place. Rebuilding the list
        // from the menu's older copy would have lost "d".
        EXPECT_EQ(now.items[i].uid, list.items[i].uid);
        EXPECT_EQ(now.items[i].track, list.items[i].track);
    }
    EXPECT_EQ(now.items[3].track.ratingKey, QStringLiteral("d"));
    for (const StemPlaylistItem &item : now.items)
        EXPECT_TRUE(item.mix.isEmpty());
}

TEST(MediaMenu, CoverChooserOffersTwentyArtworks) {
    Rig r;
    QList<Track> tracks;
    for (int i = 0; i < 25; ++i) {
        Track t = song(QStringLiteral("t%1").arg(i));
        t.album = QStringLiteral("Album %1").arg(i);
        t.thumb = QStringLiteral("/thumb/%1").arg(i);
        tracks << t;
    }
    // Song 3 has no artwork and song 5 repeats that of song 4, so neither can appear as a choice
    // of its own.
    tracks[3].thumb.reset();
    tracks[5].thumb = tracks[4].thumb; // shares an earlier song's artwork
    const StemPlaylist list = r.lists.create(QStringLiteral("Many"), tracks, {});
    r.lists.setArt(list.id, QStringLiteral("/thumb/2"));
    // The list is read again because the copy returned by create() was made before the cover was
    // set, and the checkmark depends on that cover.
    r.run(r.menu().stemPlaylist(*r.lists.list(list.id)), QStringLiteral("Change Cover\u2026"));
    ASSERT_TRUE(r.waitActions());
    const QList<SheetAction> shown = r.overlays().actions().items;
    EXPECT_EQ(r.overlays().actions().title, QStringLiteral("Choose a Cover"));
    // Two fixed actions and at most twenty artworks. With songs 3 and 5 left out, twenty distinct
    // ones reach from Album 0 to Album 21, so the last three albums are cut off.
    ASSERT_EQ(shown.size(), 22);
    EXPECT_EQ(items(shown.mid(0, 2)),
              (QList<Item>{{"Choose from Photos\u2026", "photo.on.rectangle"}, {"Automatic", "wand.and.stars"}}));
    QStringList albums = titles(shown.mid(2));
    EXPECT_EQ(albums.front(), QStringLiteral("Album 0"));
    EXPECT_FALSE(albums.contains(QStringLiteral("Album 3")));
    EXPECT_FALSE(albums.contains(QStringLiteral("Album 5")));
    EXPECT_EQ(albums.back(), QStringLiteral("Album 21"));
    // The checkmark marks the cover in use, which was set to the artwork of song 2 above.
    for (const SheetAction &a : shown.mid(2))
        EXPECT_EQ(a.icon, std::optional<QString>(a.title == QStringLiteral("Album 2") ? "checkmark" : "photo"));
    r.chooseAction(QStringLiteral("Album 7"));
    EXPECT_EQ(r.lists.list(list.id)->artThumb, std::optional<QString>(QStringLiteral("/thumb/7")));
    r.run(r.menu().stemPlaylist(*r.lists.list(list.id)), QStringLiteral("Change Cover\u2026"));
    ASSERT_TRUE(r.waitActions());
    r.chooseAction(QStringLiteral("Automatic"));
    // Automatic is stored as no chosen cover at all.
    EXPECT_FALSE(r.lists.list(list.id)->artThumb.has_value());
}

TEST(MediaMenu, StemPlaylistEditsAndEntries) {
    Rig r;
    const StemPlaylist list = r.lists.create(QStringLiteral("L"), {song("a"), song("b")}, {});
    // A page is pushed so that the delete at the end has something to leave; the depth is noted to
    // measure that.
    r.ui().push(Route::of(Route::Kind::Downloads));
    const int depth = r.ui().depth(r.ui().tab());

    r.run(r.menu().stemPlaylist(list), QStringLiteral("Rename\u2026"));
    ASSERT_TRUE(r.waitPrompt());
    EXPECT_EQ(r.overlays().prompt().title, QStringLiteral("Rename Stem Playlist"));
    r.overlays().acceptPrompt(QStringLiteral("Renamed"));
    EXPECT_EQ(r.lists.list(list.id)->title, QStringLiteral("Renamed"));

    const StemPlaylistItem first = list.items.front();
    r.run(r.menu().stemItem(first, list.id), QStringLiteral("Change Mix\u2026"));
    ASSERT_TRUE(r.waitActions());
    r.chooseAction(QStringLiteral("No Bass"));
    EXPECT_FALSE(r.lists.list(list.id)->items.front().mix.isEmpty());
    // The entry was copied before its mix changed, yet its menu still finds it in the list. The
    // removal happens at once, without a question.
    r.run(r.menu().stemItem(first, list.id), QStringLiteral("Remove from Stem Playlist"));
    ASSERT_EQ(r.lists.list(list.id)->items.size(), 1);
    EXPECT_FALSE(r.overlays().confirm().active());

    // The last argument says that the menu belongs to the list's own page, so deleting also goes
    // back one page. The older copy is used here, which is why the question still says "L" after
    // the rename.
    r.run(r.menu().stemPlaylist(list, {}, true), QStringLiteral("Delete Stem Playlist"));
    ASSERT_TRUE(r.waitConfirm());
    EXPECT_EQ(r.overlays().confirm().title, QStringLiteral("Delete \u201CL\u201D?"));
    EXPECT_EQ(r.overlays().confirm().message, QStringLiteral("Stem playlists are only on this device."));
    r.overlays().acceptConfirm();
    EXPECT_FALSE(r.lists.list(list.id).has_value());
    EXPECT_EQ(r.ui().depth(r.ui().tab()), depth - 1);
    // None of these edits shows a toast; the listener sees the result in the list itself.
    EXPECT_TRUE(r.toasts.isEmpty());
}

// A page makes its bar's menu as it is pushed, before it is in a window and has the window's navigation
// state: the menu asks and tells through the state it has when it opens.
TEST(Menus, AMenuMadeBeforeThePageHasAWindowUsesTheStateItHasWhenItOpens) {
    Rig r;
    // The services point at the rig's own parts and do not own them, so the rig is declared first
    // and outlives the app.
    App::Services s;
    s.stemPlaylists = &r.lists;
    s.plex = r.plex.get();
    s.settings = &r.settings;
    App app(std::move(s));
    const StemPlaylist list = r.lists.create(QStringLiteral("L"), {song("a")}, {});
    r.ui().push(Route::of(Route::Kind::Downloads));
    const int depth = r.ui().depth(r.ui().tab());
    // Does what opening a menu and tapping a row does: refresh() brings the rows up to date, then
    // the row with this title is triggered. A title that is not found is reported as a failure
    // instead of passing unnoticed.
    const auto run = [](SheetActionModel &menu, const QString &title) {
        menu.refresh(); // as it opens
        for (int i = 0; i < menu.count(); ++i)
            if (menu.index(i).data(SheetActionModel::TitleRole).toString() == title)
                return menu.trigger(i);
        ADD_FAILURE() << "no action " << title.toStdString();
    };

    const Artist a = r.artist();
    Menus menus; // no navigation state yet
    // The caller owns the returned model. Both models are declared after the object that made
    // them, so they are destroyed before it.
    const std::unique_ptr<SheetActionModel> menu(menus.stemPlaylist(list.id, true));
    const std::unique_ptr<SheetActionModel> artist(menus.artist(a.ratingKey, a.title));
    ASSERT_TRUE(menu && artist);
    menus.setUi(&r.ui()); // the page is shown

    run(*menu, QStringLiteral("Rename\u2026"));
    ASSERT_TRUE(r.waitPrompt());
    EXPECT_EQ(r.overlays().prompt().title, QStringLiteral("Rename Stem Playlist"));
    r.overlays().dismissPrompt();

    run(*artist, QStringLiteral("Add to Playlist\u2026"));
    EXPECT_TRUE(spinUntil([&] { return r.overlays().addToPlaylist().active(); }));
    // The chooser shows the title that was passed in when the menu was made, alongside the songs
    // fetched by the artist's key.
    EXPECT_EQ(r.overlays().addToPlaylist().title, a.title);
    r.overlays().dismissAddToPlaylist();

    // The same model is used a second time, and its refresh() reads the list anew. The flag given
    // when it was made sends the listener back from the page after the delete.
    run(*menu, QStringLiteral("Delete Stem Playlist"));
    ASSERT_TRUE(r.waitConfirm());
    r.overlays().acceptConfirm();
    EXPECT_FALSE(r.lists.list(list.id).has_value());
    EXPECT_EQ(r.ui().depth(r.ui().tab()), depth - 1); // left the page
}
