// The add-to-playlist sheet's model over a Plex client on a fake Plex server, stem playlists in a temp
// dir and the presenter on a hand-driven clock.
#include "UI/Components/add-to-playlist/AddToPlaylistModel.h"
#include "MenuRig.h"
#include "Playback/MixPresets.h"

#include <QAbstractItemModelTester>

namespace {
using namespace menurig;

// In the order of the chips, so the tests below can count on "Instrumental" being at 1 and "No
// Drums" at 3.
const QStringList kPresets{"Full Mix", "Instrumental", "A Cappella", "No Drums", "Rhythm", "No Guitar", "No Bass"};

// Members are destroyed from the last to the first: the tester goes before the model it watches,
// and the model before the rig whose services it points to.
struct Sheet {
    Rig r;
    std::unique_ptr<AddToPlaylistModel> m;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // The presenter gets its request before the model exists, so the model must pick up a sheet
    // that is already open. The tester is attached before setOverlays(), which lets it watch the
    // rows being filled, and it ends the run on a broken model signal.
    void open(const QList<Track> &tracks, const QString &title = {}, const std::optional<QString> &skip = {}) {
        r.overlays().addToPlaylist(tracks, title, skip);
        m = std::make_unique<AddToPlaylistModel>(
            AddToPlaylistModel::Services{&r.player, r.plex.get(), &r.lists, &r.settings});
        tester =
            std::make_unique<QAbstractItemModelTester>(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m->setOverlays(&r.overlays());
    }
    bool loaded() {
        return spinUntil([&] { return !m->loading(); });
    }
    QStringList column(int role) const {
        QStringList out;
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->index(i).data(role).toString();
        return out;
    }
    QStringList chips() const { return titles(m->chips()->items()); }
    // The fake server's bare song key gets the rig's server tag, which makes it a song the server
    // playlists accept.
    Track server(int i) { return song(r.tag(r.sectionSongs()[i])); }
};
} // namespace

TEST(AddToPlaylist, ChipsFollowThePlayerAndKeepTheChoice) {
    Sheet s;
    // The mix that the chip row calls "Instrumental".
    const Mix karaoke = *MixPresets::karaoke().build(StemPlaylists::allStems());
    s.r.player.setCurrent(QStringLiteral("k"));
    s.r.player.setLiveMix(karaoke);
    s.r.player.setSavedMix(QStringLiteral("k"), Mix{});
    s.open({song("k")});
    // Song k is playing and has a saved mix, so two chips come before the seven presets, and the
    // live mix is the first choice.
    EXPECT_EQ(s.chips(), QStringList({"Now: Instrumental", "Saved: Full Mix"}) + kPresets);
    EXPECT_EQ(s.m->mixIndex(), 0);

    // The choice follows its chip when the "Now:" chip goes.
    s.m->chooseMix(int(s.chips().indexOf(QStringLiteral("No Drums"))));
    // "No Drums" is at 3 among the presets, and the two chips in front move it to 5. When "Now:"
    // goes, it must be found again at 4; an index left at 5 would mean "Rhythm".
    EXPECT_EQ(s.m->mixIndex(), 5);
    s.r.player.setCurrent(QStringLiteral("other"));
    EXPECT_EQ(s.chips().size(), 8);
    EXPECT_EQ(s.chips().at(s.m->mixIndex()), QStringLiteral("No Drums"));

    // A chosen chip that goes falls back to the first; never past the end.
    s.m->chooseMix(0);
    EXPECT_EQ(s.chips().front(), QStringLiteral("Saved: Full Mix"));
    // Removes the very chip that is chosen. The choice then falls on "Full Mix", the new first
    // chip.
    s.r.player.setSavedMix(QStringLiteral("k"), std::nullopt);
    EXPECT_EQ(s.chips(), kPresets);
    EXPECT_EQ(s.m->mixIndex(), 0);
    // An index beyond the seven chips leaves the first one chosen.
    s.m->chooseMix(99);
    EXPECT_EQ(s.m->mixIndex(), 0);

    Sheet two;
    two.r.player.setCurrent(QStringLiteral("k"));
    two.open({song("k"), song("j")}, QStringLiteral("Both"));
    // With more than one song there is no "Now:" chip, although k is the current song.
    EXPECT_EQ(two.chips(), kPresets);
    EXPECT_EQ(two.m->headerTitle(), QStringLiteral("2 songs"));
    EXPECT_EQ(two.m->headerSubtitle(), QStringLiteral("Both"));
}

TEST(AddToPlaylist, HeaderAndRows) {
    Sheet s;
    const QStringList songs = s.r.sectionSongs();
    s.r.fake->addPlaylist(QStringLiteral("A one"), songs.mid(0, 1));
    const QString from = s.r.fake->addPlaylist(QStringLiteral("B from"), songs.mid(0, 2));
    s.r.fake->addPlaylist(QStringLiteral("C smart"), songs.mid(0, 2), true);
    s.r.fake->addPlaylist(QStringLiteral("D empty"), {});
    s.r.lists.create(QStringLiteral("Stem one"), {song("x")}, {});
    // The playlist the songs come from is passed as the one to skip.
    s.open({s.server(0)}, {}, s.r.tag(from));
    EXPECT_EQ(s.m->headerTitle(), s.server(0).title);
    EXPECT_EQ(s.m->headerSubtitle(), s.server(0).artist);
    ASSERT_TRUE(s.loaded());
    // "B from" is missing as the skipped source and "C smart" because it is a smart playlist. An
    // empty playlist is a valid target and stays.
    EXPECT_EQ(s.column(AddToPlaylistModel::TitleRole), (QStringList{"A one", "D empty"}));
    EXPECT_EQ(s.column(AddToPlaylistModel::SubtitleRole), (QStringList{"1 song", "0 songs"}));
    EXPECT_EQ(s.column(AddToPlaylistModel::PlaceholderRole).front(), QStringLiteral("music.note.list"));
    s.m->setKind(AddToPlaylistModel::Stem);
    EXPECT_EQ(s.column(AddToPlaylistModel::TitleRole), QStringList{"Stem one"});
    EXPECT_EQ(s.column(AddToPlaylistModel::SubtitleRole), QStringList{"1 song"});

    // A sheet without songs must still open: the header counts zero, and no first song is read for
    // the picture.
    Sheet none;
    none.open({});
    EXPECT_EQ(none.m->headerTitle(), QStringLiteral("0 songs"));
    EXPECT_TRUE(none.m->headerThumb().isEmpty());
}

TEST(AddToPlaylist, AddingToAServerPlaylist) {
    Sheet s;
    const QString key = s.r.fake->addPlaylist(QStringLiteral("Road"), {});
    s.r.fake->addPlaylist(QStringLiteral("Sea"), {});
    // The stem song in the middle is unknown to the server. The two around it must still be added,
    // in their order.
    s.open({s.server(0), song(QStringLiteral("stem:abc")), s.server(1)}, QStringLiteral("Album"));
    ASSERT_TRUE(s.loaded());
    ASSERT_EQ(s.m->rowCount(), 2);
    // Creating is made possible first, so that canCreate() turning false below can be put down to
    // the running addition.
    s.m->setNaming(true);
    s.m->setName(QStringLiteral("New"));
    EXPECT_TRUE(s.m->canCreate());

    s.m->choose(0);
    // While it runs: its row spins, nothing else can start.
    EXPECT_EQ(s.m->busy(), s.r.tag(key));
    EXPECT_TRUE(s.m->index(0).data(AddToPlaylistModel::BusyRole).toBool());
    EXPECT_FALSE(s.m->index(1).data(AddToPlaylistModel::BusyRole).toBool());
    EXPECT_FALSE(s.m->canCreate());
    // Both calls come while the first addition runs and must do nothing: later there is one toast,
    // and there are still two playlists.
    s.m->choose(1);
    s.m->create();
    ASSERT_TRUE(s.r.toasted(QStringLiteral("Added to Road")));
    EXPECT_EQ(s.r.toasts, QStringList{"Added to Road|checkmark"});
    EXPECT_FALSE(s.r.overlays().addToPlaylist().active());
    // The second server song follows the first directly; the stem song left no trace.
    EXPECT_EQ(s.r.fake->playlistSongs(key), (QStringList{s.r.sectionSongs()[0], s.r.sectionSongs()[1]}));
    EXPECT_EQ(s.r.fake->playlistKeys().size(), 2);
}

TEST(AddToPlaylist, AFailedAdditionKeepsTheSheet) {
    Sheet s;
    const QString key = s.r.fake->addPlaylist(QStringLiteral("Road"), {});
    // The tag before the tilde names a server other than the playlist's.
    s.open({song(QStringLiteral("s9~1"))});
    ASSERT_TRUE(s.loaded());
    s.m->choose(0);
    ASSERT_TRUE(s.r.toasted(QStringLiteral("Couldn't add: Those songs are on a different server than this playlist")));
    // With busy cleared and the sheet still open, the user can pick another playlist at once.
    EXPECT_TRUE(s.m->busy().isEmpty());
    EXPECT_TRUE(s.r.overlays().addToPlaylist().active());
    EXPECT_TRUE(s.r.fake->playlistSongs(key).isEmpty());
}

TEST(AddToPlaylist, CreatingTrimsAndTheKindPersists) {
    Sheet s;
    s.open({s.server(0)});
    ASSERT_TRUE(s.loaded());
    s.m->setNaming(true);
    // Blanks alone are no name. A real name is trimmed when it is used: "  Road  " reaches the
    // server as "Road".
    s.m->setName(QStringLiteral("   \t"));
    EXPECT_FALSE(s.m->canCreate());
    s.m->setName(QStringLiteral("  Road  "));
    EXPECT_TRUE(s.m->canCreate());
    s.m->create();
    // A new playlist has no row or key yet, so this fixed word marks the running creation.
    EXPECT_EQ(s.m->busy(), QStringLiteral("new"));
    ASSERT_TRUE(s.r.toasted(QStringLiteral("Created \u201CRoad\u201D")));
    ASSERT_EQ(s.r.fake->playlistKeys().size(), 1);
    EXPECT_EQ(s.r.fake->playlistTitle(s.r.fake->playlistKeys().front()), QStringLiteral("Road"));
    EXPECT_FALSE(s.r.overlays().addToPlaylist().active());

    // Stem kind: switching clears the field; the chosen mix goes with every song.
    Sheet t;
    t.open({song("a"), song("b")});
    t.m->setNaming(true);
    t.m->setName(QStringLiteral("Typed"));
    t.m->setKind(AddToPlaylistModel::Stem);
    // A half-typed name belongs to the kind it was typed for, so the switch closes the field and
    // empties it.
    EXPECT_FALSE(t.m->naming());
    EXPECT_TRUE(t.m->name().isEmpty());
    EXPECT_EQ(t.r.settings.value(AddToPlaylistModel::kindKey).toString(), QStringLiteral("Stem"));
    // Two songs mean no chips before the presets, so index 1 is "Instrumental".
    t.m->chooseMix(1);
    t.m->setName(QStringLiteral(" Mine "));
    t.m->create();
    ASSERT_TRUE(t.r.toasted(QStringLiteral("Created \u201CMine\u201D")));
    ASSERT_EQ(t.r.lists.lists().size(), 1);
    const StemPlaylist made = t.r.lists.lists().front();
    EXPECT_EQ(made.title, QStringLiteral("Mine"));
    ASSERT_EQ(made.items.size(), 2);
    // Stem playlists store mixes in normalized form, so the expected mix must be normalized before
    // the comparison. The second song is checked to show that the mix is not given to the first
    // one alone.
    EXPECT_EQ(made.items[1].mix, MixPresets::normalized(*MixPresets::karaoke().build(StemPlaylists::allStems())));

    // The next sheet opens with the stem kind; a stem row adds at the end.
    t.r.overlays().addToPlaylist({song("c")}, {}, std::nullopt);
    // A new model over the same settings, as when the sheet is opened again. It has to read the
    // stored kind by itself.
    AddToPlaylistModel next(AddToPlaylistModel::Services{&t.r.player, t.r.plex.get(), &t.r.lists, &t.r.settings});
    next.setOverlays(&t.r.overlays());
    EXPECT_EQ(next.kind(), AddToPlaylistModel::Stem);
    ASSERT_EQ(next.rowCount(), 1);
    next.choose(0);
    // Two songs from before and the new one. The count is right without a wait, since adding to a
    // stem playlist does not go through the server.
    EXPECT_EQ(t.r.lists.lists().front().items.size(), 3);
    EXPECT_TRUE(t.r.toasted(QStringLiteral("Added to Mine")));
}

TEST(AddToPlaylist, SongsNoServerKnowsCannotMakeAServerPlaylist) {
    Sheet s;
    s.r.fake->addPlaylist(QStringLiteral("Road"), {});
    s.open({song(QStringLiteral("stem:a")), song(QStringLiteral("stem:b"))});
    // Known from the song ids alone, so the message is there at once and no playlists are loaded,
    // though the server has one.
    EXPECT_EQ(s.m->message(), AddToPlaylistModel::notInPlex());
    EXPECT_FALSE(s.m->loading());
    EXPECT_EQ(s.m->rowCount(), 0);
    s.m->setNaming(true);
    s.m->setName(QStringLiteral("Road 2"));
    EXPECT_FALSE(s.m->canCreate());
    s.m->create();
    // create() must have been ignored. The wait gives a request sent by mistake time to reach the
    // fake server before its playlists are counted.
    testutil::spinFor(100);
    EXPECT_EQ(s.r.fake->playlistKeys().size(), 1);
    EXPECT_TRUE(s.r.toasts.isEmpty());
    EXPECT_TRUE(s.r.overlays().addToPlaylist().active());
    // Stem playlists can take these songs, so the message goes with the switch.
    s.m->setKind(AddToPlaylistModel::Stem);
    EXPECT_TRUE(s.m->message().isEmpty());
}
