// The playlists screen's and the playlist pages' view models over real parts: a Plex client on a fake
// Plex server, stem playlists in a temp dir, the navigation state and its presenter.
#include "MenuRig.h"
#include "Playback/MixPresets.h"
#include "Playback/StemPlaylists.h"
#include "UI/Playlists/PlaylistPageModel.h"
#include "UI/Playlists/PlaylistsModel.h"
#include "UI/Playlists/StemPlaylistPageModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
using namespace menurig;

// Holds the arguments of the latest play call. The count in times is what shows that a call
// happened, or that none did.
struct Played {
    QList<Track> tracks;
    QList<Mix> mixes;
    int start = -1;
    bool shuffle = false;
    int times = 0;
};

// Adds to the menu rig the library calls the playlist models need, with counters on the loads and
// a recorder in place of real playback. The models it hands out keep pointers into it, so a test
// must declare the rig first and let it go last.
struct PlaylistRig : Rig {
    int listLoads = 0;
    int songLoads = 0;
    QString listFailure; // non-empty: the playlists fail with it
    Played played;

    PlaylistRig() : Rig({FakePlex::music(QStringLiteral("1"), 1, 1, 8)}) {}

    LibraryCalls calls() {
        LibraryCalls c;
        PlexClient *p = plex.get();
        // The lambda is no coroutine itself, so the counter goes up the moment a model asks and
        // not when the answer arrives. A test that waits for the counter must still give the
        // result time to land.
        c.playlists = [this, p](QString sort) -> QCoro::Task<QList<Playlist>> {
            ++listLoads;
            // Any non-empty text makes the load fail as not signed in. The load was counted just
            // before, so failed attempts show in listLoads too.
            if (!listFailure.isEmpty())
                return LibraryCalls::notSignedIn<QList<Playlist>>();
            return p->playlists(std::move(sort));
        };
        c.playlistTracks = [this, p](QString key) {
            ++songLoads;
            return p->playlistTracks(std::move(key));
        };
        c.route = [p](QString key) { return p->route(key); };
        // Replaces the whole record, so mixes from an earlier call cannot linger; the count is
        // carried over by reading the old value first.
        c.playTracks = [this](const QList<Track> &t, int start, bool shuffle) {
            played = {t, {}, start, shuffle, played.times + 1};
        };
        c.playMixes = [this](const QList<Track> &t, const QList<Mix> &m, int start, bool shuffle) {
            played = {t, m, start, shuffle, played.times + 1};
        };
        c.libraryKey = [] { return QStringLiteral("lib"); };
        return c;
    }
    // Returns a screen that has its dependencies but has not started, so no server list is fetched
    // until the test calls start. That leaves room to set a kind or a failure beforehand.
    std::unique_ptr<PlaylistsModel> screen() {
        auto m = std::make_unique<PlaylistsModel>(PlaylistsDeps{
            .calls = calls(), .settings = &settings, .player = &player, .stemPlaylists = &lists, .menu = [this](Ui *) {
                return menu();
            }});
        m->setUi(&ui());
        return m;
    }
    // Goes further than screen: the playlist is set before start, and the event loop runs until
    // the songs are loaded, so callers can use rows at once.
    std::unique_ptr<PlaylistPageModel> page(const QString &key) {
        auto m =
            std::make_unique<PlaylistPageModel>(PlaylistsDeps{.calls = calls(), .player = &player, .facts = &facts});
        m->setUi(&ui());
        m->setPlaylist(playlist(key));
        m->start();
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(spinUntil([&] { return m->load()->state() == ListLoad::Ok; }));
        return m;
    }
    QList<qint64> ids(const QString &key) const { return fake->playlistEntryIds(key); }
};

QStringList actionTitles(const QList<SheetAction> &a) { return titles(a); }

// ---- the playlists screen

TEST(PlaylistsModel, NewPlaylistEntries) {
    struct Case {
        const char *name;
        int queued;
        int current; // -1: nothing current
        QStringList want;
    };
    // Each entry depends on its own condition. The queue entry needs a non-empty queue and shows
    // its length; the song entry needs a current song. Without one, the queue entry still stays.
    const Case cases[] = {
        {"empty queue, nothing playing", 0, -1, {"Empty Playlist\u2026"}},
        {"three queued, one current",
         3,
         1,
         {"Empty Playlist\u2026", "New Playlist from Queue (3)", "New Playlist with \u201CSong q1\u201D"}},
        {"three queued, none current", 3, -1, {"Empty Playlist\u2026", "New Playlist from Queue (3)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlaylistRig r;
        QList<Track> q;
        for (int i = 0; i < c.queued; ++i)
            q << song(QStringLiteral("q%1").arg(i));
        if (!q.isEmpty())
            r.player.insert(0, q, std::nullopt);
        // Set after the insert, since the index refers to the filled queue and an insert might
        // choose one itself. Rows count from 0, so index 1 is "Song q1".
        r.player.setIndex(c.current);
        auto m = r.screen();
        EXPECT_EQ(actionTitles(m->newEntries()), c.want);
        // These two do not depend on the queue, so the same list is expected in all three cases.
        EXPECT_EQ(actionTitles(m->newStemEntries()),
                  (QStringList{"Empty Stem Playlist\u2026", "Copy from Plex Playlist\u2026"}));
    }
}

TEST(PlaylistsModel, StoredKind) {
    // Whatever is not a known kind falls back to Plex: a missing value, an unknown word, or a
    // number where text belongs.
    const std::pair<QJsonValue, int> cases[] = {
        {QJsonValue(), PlaylistsModel::Plex},
        {QStringLiteral("x"), PlaylistsModel::Plex},
        {QStringLiteral("Stem"), PlaylistsModel::Stem},
        {QStringLiteral("Plex"), PlaylistsModel::Plex},
        {7, PlaylistsModel::Plex},
    };
    for (const auto &[stored, want] : cases) {
        PlaylistRig r;
        // A null case stands for nothing stored, so the key is left out altogether and not written
        // as null.
        if (!stored.isUndefined() && !stored.isNull())
            r.settings.setValue(PlaylistsModel::kindKey, stored);
        EXPECT_EQ(r.screen()->kind(), want);
    }
}

TEST(PlaylistsModel, LoadsOnEditsNotOnKind) {
    PlaylistRig r;
    r.fake->addPlaylist(QStringLiteral("Beta"), r.sectionSongs().mid(0, 2));
    r.fake->addPlaylist(QStringLiteral("Alpha"), r.sectionSongs().mid(0, 1), true);
    // Not started yet, so the tester below sees the model from its empty state through the first
    // fill.
    auto m = r.screen();
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m->start();
    ASSERT_TRUE(spinUntil([&] { return m->count() == 2; }));
    // Alpha was added second but comes first, as the list is in title order.
    EXPECT_EQ(m->data(m->index(0), PlaylistsModel::TitleRole).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(m->data(m->index(0), PlaylistsModel::CountTextRole).toString(), QStringLiteral("1 song"));
    EXPECT_TRUE(m->data(m->index(0), PlaylistsModel::SmartRole).toBool());
    EXPECT_EQ(r.listLoads, 1);
    // Going to Stem and back must reuse the loaded list. Both switches are stored, which is why
    // the setting reads Plex at the end.
    m->setKind(PlaylistsModel::Stem);
    m->setKind(PlaylistsModel::Plex);
    // An unwanted load cannot be waited for, so the event loop gets 50 ms in which one would show
    // up in the counter.
    testutil::spinFor(50);
    EXPECT_EQ(r.listLoads, 1);
    EXPECT_EQ(r.settings.value(PlaylistsModel::kindKey).toString(), QStringLiteral("Plex"));
    // A rename elsewhere counts an edit: the list loads again.
    r.ui().setPlaylistEdits(r.ui().playlistEdits() + 1);
    ASSERT_TRUE(spinUntil([&] { return r.listLoads == 2; }));
    // A failed reload keeps the list without a word.
    r.listFailure = QStringLiteral("down");
    m->load()->retry();
    ASSERT_TRUE(spinUntil([&] { return r.listLoads == 3; }));
    // The counter reaches 3 when the request is made. The failure arrives later, and this wait
    // lets the model deal with it before its state is read.
    testutil::spinFor(50);
    EXPECT_EQ(m->load()->state(), ListLoad::Ok);
    EXPECT_EQ(m->count(), 2);
}

TEST(PlaylistsModel, RandomShufflesATitleList) {
    PlaylistRig r;
    for (const char *t : {"Cee", "Ay", "Bee"})
        r.fake->addPlaylist(QString::fromLatin1(t), r.sectionSongs().mid(0, 1));
    QStringList sorts;
    LibraryCalls c = r.calls();
    // Copied out before the member is replaced. A wrapper that called c.playlists through c would
    // end up calling itself.
    auto fetch = c.playlists;
    c.playlists = [&sorts, fetch](QString sort) {
        sorts << sort;
        return fetch(sort);
    };
    // Built by hand because screen would use the rig's plain calls, without the wrapper that
    // records the sort.
    PlaylistsModel m(PlaylistsDeps{
        .calls = c, .settings = &r.settings, .player = &r.player, .stemPlaylists = &r.lists, .menu = [&r](Ui *) {
            return r.menu();
        }});
    m.setUi(&r.ui());
    int shuffles = 0;
    // Reversing in place of a random shuffle makes the outcome predictable and still different
    // from the order fetched.
    m.setShuffle([&shuffles](QList<Playlist> &l) {
        ++shuffles;
        std::reverse(l.begin(), l.end());
    });
    // Random is taken to be the last option, and the assertion after this checks it, so an option
    // added behind it fails here and not in a puzzling way further down.
    const int random = int(SortOption::table(QStringLiteral("playlists")).size()) - 1;
    ASSERT_TRUE(SortOption::table(QStringLiteral("playlists")).at(random).isRandom());
    // Picked before start, so the first load already uses it and exactly one shuffle is expected.
    m.sort()->pick(random);
    m.start();
    ASSERT_TRUE(spinUntil([&] { return m.count() == 3; }));
    // The server is not asked for a random order. It gets a title sort, and the model shuffles the
    // answer: Ay, Bee, Cee turns into Cee, Bee, Ay.
    EXPECT_EQ(sorts.last(), QStringLiteral("titleSort"));
    EXPECT_EQ(shuffles, 1);
    EXPECT_EQ(m.playlists().first().title, QStringLiteral("Cee")); // the title order, reversed by the shuffle
    // Picking Random again fetches and shuffles again.
    m.sort()->pick(random);
    ASSERT_TRUE(spinUntil([&] { return shuffles == 2; }));
    EXPECT_EQ(sorts.last(), QStringLiteral("titleSort"));
}

TEST(PlaylistsModel, CopyFromPlexToasts) {
    {
        PlaylistRig r;
        auto m = r.screen();
        // Works on a screen that was never started, so it fetches the playlists itself and does
        // not rely on the loaded list.
        m->copyFromPlex();
        EXPECT_TRUE(r.toasted(QStringLiteral("No Plex playlists to copy")));
        EXPECT_FALSE(r.overlays().actions().active());
    }
    {
        PlaylistRig r;
        r.listFailure = QStringLiteral("down");
        auto m = r.screen();
        // A failed fetch and an empty answer are told apart: each has its own toast.
        m->copyFromPlex();
        EXPECT_TRUE(r.toasted(QStringLiteral("Couldn't load playlists")));
    }
    {
        PlaylistRig r;
        r.fake->addPlaylist(QStringLiteral("Road"), r.sectionSongs().mid(0, 2));
        auto m = r.screen();
        m->copyFromPlex();
        // The sheet opens after the fetch has answered, so it has to be waited for.
        ASSERT_TRUE(r.waitActions());
        EXPECT_EQ(r.overlays().actions().title, QStringLiteral("Copy from Plex"));
        EXPECT_EQ(titles(r.overlays().actions().items), QStringList{QStringLiteral("Road")});
    }
}

TEST(PlaylistsModel, StemListFollowsTheStoreAndTheSort) {
    PlaylistRig r;
    // Never started: the stem list comes from the local store and follows its changes directly,
    // without a load.
    auto m = r.screen();
    StemPlaylistListModel *stems = m->stems();
    QAbstractItemModelTester tester(stems, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(stems->count(), 0);
    // Compared character by character, "Mix 10" would come before "Mix 2". Reading the digits as a
    // number puts the later one, b, first.
    const StemPlaylist a = r.lists.create(QStringLiteral("Mix 10"), {song("a")}, {});
    const StemPlaylist b = r.lists.create(QStringLiteral("Mix 2"), {song("b"), song("c")}, {});
    ASSERT_EQ(stems->count(), 2);
    EXPECT_EQ(stems->listId(0), b.id); // title order, the number read as a number
    r.lists.rename(b.id, QStringLiteral("Mix 3"));
    EXPECT_EQ(stems->data(stems->index(0), StemPlaylistListModel::TitleRole).toString(), QStringLiteral("Mix 3"));
    EXPECT_EQ(stems->data(stems->index(0), StemPlaylistListModel::CountTextRole).toString(), QStringLiteral("2 songs"));
    // A new stem sort moves the seed.
    const qint64 seed = stems->seed();
    m->stemSort()->pick(3);
    ASSERT_TRUE(spinUntil([&] { return stems->seed() == seed + 1; }));
    EXPECT_EQ(stems->listId(0), b.id); // most songs first
    EXPECT_EQ(stems->listId(1), a.id);
}

// ---- the server playlist page

TEST(PlaylistPage, RemovingOneOfTwoEntriesOfASong) {
    PlaylistRig r;
    const QStringList songs = r.sectionSongs();
    // The first and last rows are the same song, so the song's key cannot tell them apart. Only
    // the entry id the server gives each row can.
    const QString key = r.fake->addPlaylist(QStringLiteral("Dup"), {songs[0], songs[1], songs[0]});
    auto p = r.page(key);
    ASSERT_EQ(p->count(), 3);
    // Nine characters cover the count and the dot. The duration after them comes from the fake
    // server's songs and is left out.
    EXPECT_EQ(p->summary().left(9), QStringLiteral("3 songs \u00B7"));
    const QList<qint64> before = r.ids(key);
    const QList<SheetAction> remove = p->removeAction(2);
    ASSERT_EQ(titles(remove), QStringList{QStringLiteral("Remove from Playlist")});
    EXPECT_TRUE(remove.first().destructive);
    const int loads = r.songLoads;
    remove.first().run();
    // Waits for both the extra load and the shorter list, since the counter alone rises before the
    // new rows are in.
    ASSERT_TRUE(spinUntil([&] { return r.songLoads == loads + 1 && p->count() == 2; }));
    // The first two ids remain, so it was the third entry that went and not the other entry of the
    // same song.
    EXPECT_EQ(r.ids(key), before.mid(0, 2));
}

TEST(PlaylistPage, SmartIsReadOnly) {
    PlaylistRig r;
    const QString key = r.fake->addPlaylist(QStringLiteral("Rules"), r.sectionSongs().mid(0, 3), true);
    auto p = r.page(key);
    ASSERT_EQ(p->count(), 3);
    EXPECT_TRUE(p->removeAction(0).isEmpty());
    EXPECT_TRUE(p->editAction().isEmpty());
    // Builds the menu as the page would, passing its edit action, so that the absence of "Edit
    // Songs" follows from that action being empty.
    const QStringList menu = titles(r.menu().playlist(p->shown(), p->editAction()));
    for (const char *absent : {"Rename\u2026", "Change Cover\u2026", "Edit Songs"})
        EXPECT_FALSE(menu.contains(QString::fromUtf8(absent))) << absent;
    EXPECT_TRUE(menu.contains(QStringLiteral("Delete Playlist\u2026")));
    // Leaving out the action is not enough: a direct call must be ignored as well.
    p->beginEdit();
    EXPECT_FALSE(p->editing());
}

TEST(PlaylistPage, LastRowOfAGreatListQueuesAll) {
    PlaylistRig r;
    LibraryCalls c = r.calls();
    // Answers with 1500 made-up songs in place of the fake server. The lambda captures nothing, so
    // the coroutine depends on no state that could be gone when it runs.
    c.playlistTracks = [](QString) -> QCoro::Task<QList<Track>> {
        QList<Track> out;
        for (int i = 0; i < 1500; ++i) {
            Track t = song(QStringLiteral("t%1").arg(i));
            t.playlistItemId = i + 1;
            out << t;
        }
        co_return out;
    };
    PlaylistPageModel p(PlaylistsDeps{.calls = c, .player = &r.player, .facts = &r.facts});
    Playlist pl;
    pl.ratingKey = QStringLiteral("s1~big");
    pl.title = QStringLiteral("Big");
    p.setPlaylist(pl);
    p.start();
    ASSERT_TRUE(spinUntil([&] { return p.count() == 1500; }));
    // Row 1499 is the last of 1500. The whole list is queued and the start is the row's own index,
    // so the queue is neither cut to a window nor begun at the tapped song.
    p.playRow(1499);
    EXPECT_EQ(r.played.tracks.size(), 1500);
    EXPECT_EQ(r.played.start, 1499);
    EXPECT_FALSE(r.played.shuffle);
}

TEST(PlaylistPage, EditingBarTitle) {
    PlaylistRig r;
    const QString key = r.fake->addPlaylist(QStringLiteral("Four"), r.sectionSongs().mid(0, 4));
    auto p = r.page(key);
    EXPECT_FALSE(p->showBarTitle());
    p->beginEdit();
    EXPECT_TRUE(p->editing());
    EXPECT_TRUE(p->showBarTitle());
    // In the split layout the bar title stays hidden even while editing.
    r.ui().setSplit(true);
    EXPECT_FALSE(p->showBarTitle());
}

TEST(PlaylistPage, SaveSendsTheEditThenReloads) {
    struct Case {
        const char *name;
        int failAt; // -1: none
        int sends;  // calls that reach the server
    };
    // Saving stops at the first failure, so the server gets failAt + 1 calls: a failure at index 1
    // means two were sent.
    const Case cases[] = {{"all three moves", -1, 3}, {"second move fails", 1, 2}, {"first fails", 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlaylistRig r;
        const QString key = r.fake->addPlaylist(QStringLiteral("Four"), r.sectionSongs().mid(0, 4));
        int sent = 0;
        r.peer.route("*", QStringLiteral("/playlists/*"), [&](const FakeRequest &req) {
            // Reads pass through uncounted because the method is tested first. The count is
            // compared before it goes up, so failAt counts from 0 and -1 matches no call. A
            // failing request does not reach the fake server, whose playlist stays as it was.
            if ((req.method == "PUT" || req.method == "DELETE") && sent++ == c.failAt)
                return FakeResponse::code(500);
            return r.fake->answer(req);
        });
        auto p = r.page(key);
        const QList<qint64> start = r.ids(key);
        p->beginEdit();
        // A, B, C, D reversed: D to the top, then C and B after it.
        p->edit()->move({3}, 0);
        // The list is now D, A, B, C, so row 3 is C; placing it at row 1 gives D, C, A, B. The
        // last move takes B from row 3 to row 2, which gives D, C, B, A.
        p->edit()->move({3}, 1);
        p->edit()->move({3}, 2);
        const int loads = r.songLoads;
        p->commit();
        // The commit returns before its calls are answered, and the page stays in the saving state
        // until then.
        EXPECT_TRUE(p->saving());
        // Editing ends and the songs load again in the failing cases too, so the page does not
        // keep an order the server refused.
        ASSERT_TRUE(spinUntil([&] { return !p->editing() && r.songLoads == loads + 1; }));
        EXPECT_FALSE(p->saving());
        EXPECT_EQ(sent, c.sends);
        const QList<qint64> now = r.ids(key);
        if (c.failAt < 0) {
            EXPECT_EQ(now, (QList<qint64>{start[3], start[2], start[1], start[0]}));
        } else {
            bool failed = false;
            // Only the start of the toast is compared, as the rest carries the error's own text.
            for (const QString &t : r.toasts)
                failed |= t.startsWith(QStringLiteral("Couldn't save: "));
            EXPECT_TRUE(failed);
            // The moves before the failure stay done.
            EXPECT_EQ(now.mid(0, c.failAt), (QList<qint64>{start[3], start[2]}.mid(0, c.failAt)));
        }
        // The page shows what the server holds.
        ASSERT_TRUE(spinUntil([&] { return p->count() == 4 && p->track(0).playlistItemId == now[0]; }));
    }
}

TEST(PlaylistPage, DoneWithoutChangesSendsNothing) {
    PlaylistRig r;
    const QString key = r.fake->addPlaylist(QStringLiteral("Two"), r.sectionSongs().mid(0, 2));
    int sent = 0;
    r.peer.route("*", QStringLiteral("/playlists/*"), [&](const FakeRequest &req) {
        if (req.method == "PUT" || req.method == "DELETE")
            ++sent;
        return r.fake->answer(req);
    });
    auto p = r.page(key);
    p->beginEdit();
    const int loads = r.songLoads;
    p->commit();
    // Even without calls to send, committing ends the edit and loads the songs once more.
    ASSERT_TRUE(spinUntil([&] { return !p->editing() && r.songLoads == loads + 1; }));
    EXPECT_EQ(sent, 0);
}

// ---- the stem playlist page

TEST(StemPlaylistPage, PlaysEditsAndStores) {
    PlaylistRig r;
    Track a = song(QStringLiteral("a")), b = song(QStringLiteral("b")), c = song(QStringLiteral("c"));
    // One minute each, which makes the "3 minutes" in the summary.
    a.durationMs = b.durationMs = c.durationMs = 60000;
    const StemPlaylist made = r.lists.create(QStringLiteral("Night"), {a, b, c}, {});
    Mix quiet;
    quiet.insert(QStringLiteral("vocals"), StemSetting{0.2f, true, false});
    // The mix belongs to an entry, named by its uid, and not to a song or a row. That lets it
    // follow the entry when rows move.
    r.lists.setMix(made.id, made.items.at(1).uid, quiet);
    StemPlaylistPageModel p(PlaylistsDeps{.calls = r.calls(),
                                          .settings = &r.settings,
                                          .player = &r.player,
                                          .facts = &r.facts,
                                          .stemPlaylists = &r.lists});
    p.setUi(&r.ui());
    // Fills the page at once from the local store; neither start nor a wait is needed.
    p.setListId(made.id);
    ASSERT_EQ(p.count(), 3);
    EXPECT_EQ(p.summary(), QStringLiteral("3 songs \u00B7 3 minutes"));
    p.playRow(2);
    ASSERT_EQ(r.played.times, 1);
    EXPECT_EQ(r.played.tracks, (QList<Track>{a, b, c}));
    ASSERT_EQ(r.played.mixes.size(), 3);
    // Mixes run parallel to the tracks, so index 1 is the one set for b.
    EXPECT_EQ(r.played.mixes.at(1), quiet);
    EXPECT_EQ(r.played.start, 2);

    // Leaving while editing keeps the stored order.
    p.beginEdit();
    // These work on the edit's own copy: A, B, C becomes C, A, B, then removing row 1 takes A out
    // and leaves C, B.
    p.edit()->move({2}, 0);
    p.edit()->remove({1});
    EXPECT_EQ(p.summary(), QStringLiteral("3 songs \u00B7 3 minutes")); // the stored entries
    EXPECT_EQ(r.lists.list(made.id)->items.size(), 3);

    // "Done" stores the working copy: C, B.
    p.commit();
    EXPECT_FALSE(p.editing());
    // Copied, so the checks below do not depend on what later changes do to the store's own entry.
    const StemPlaylist stored = *r.lists.list(made.id);
    ASSERT_EQ(stored.items.size(), 2);
    EXPECT_EQ(stored.items.at(0).track.ratingKey, c.ratingKey);
    EXPECT_EQ(stored.items.at(1).track.ratingKey, b.ratingKey);
    // B kept its mix through the edit, so storing the working copy writes whole entries and not
    // just the songs.
    EXPECT_EQ(stored.items.at(1).mix, quiet);
    EXPECT_EQ(p.count(), 2);

    r.lists.deletePlaylist(made.id);
    // The open page notices by itself that its list was deleted from the store.
    EXPECT_TRUE(p.gone());
}

TEST(StemPlaylistPage, LeavingWhileEditingKeepsTheStore) {
    PlaylistRig r;
    const StemPlaylist made = r.lists.create(QStringLiteral("Keep"), {song("a"), song("b")}, {});
    // Writes out the new playlist first. Otherwise the flush after the edit would write it then
    // and raise the count for a reason that has nothing to do with the page.
    r.lists.flush();
    const int writes = r.lists.writes();
    {
        StemPlaylistPageModel p(PlaylistsDeps{.calls = r.calls(),
                                              .settings = &r.settings,
                                              .player = &r.player,
                                              .facts = &r.facts,
                                              .stemPlaylists = &r.lists});
        p.setListId(made.id);
        // The block ends with the edit still open and no commit, so the page is destroyed in the
        // middle of editing.
        p.beginEdit();
        p.edit()->move({1}, 0);
        p.edit()->remove({0});
    }
    // Forces out anything still waiting, so a change the page had left in the store would show up
    // in the count.
    r.lists.flush();
    EXPECT_EQ(r.lists.writes(), writes);
    EXPECT_EQ(r.lists.list(made.id)->items, made.items);
}

// A preset's name changing (the "acapella" spelling) renames the mix under each row it names, in place.
TEST(StemPlaylistPage, ARenamedPresetRenamesTheRowsMixes) {
    PlaylistRig r;
    const StemPlaylist made = r.lists.create(QStringLiteral("Voices"), {song("a"), song("b")}, {});
    // The mix is built from the preset itself, over all stems, so the row's mix equals the
    // preset's and is shown under its name.
    std::optional<Mix> voices;
    for (const MixPreset &preset : MixPresets::all())
        if (preset.name == u"A Cappella")
            voices = preset.build(StemPlaylists::allStems());
    ASSERT_TRUE(voices);
    r.lists.setMix(made.id, made.items.at(1).uid, *voices);
    StemPlaylistPageModel p(PlaylistsDeps{.calls = r.calls(),
                                          .settings = &r.settings,
                                          .player = &r.player,
                                          .facts = &r.facts,
                                          .stemPlaylists = &r.lists});
    QAbstractItemModelTester tester(&p, QAbstractItemModelTester::FailureReportingMode::Fatal);
    p.setListId(made.id);
    const auto line = [&](int row) { return p.index(row).data(TrackListModel::SubtitleRole).toString(); };
    ASSERT_TRUE(line(1).endsWith(QStringLiteral(" \u00B7 A Cappella"))) << line(1).toStdString();
    // Attached after the list was set, so the signals of the first fill are not counted.
    QSignalSpy resets(&p, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&p, &QAbstractItemModel::dataChanged);
    r.settings.setAcapella(true);
    ASSERT_TRUE(spinUntil([&] { return changed.count() > 0; }));
    EXPECT_TRUE(line(1).endsWith(QStringLiteral(" \u00B7 Acapella"))) << line(1).toStdString();
    // Row 0 was given no mix and reads Full Mix, a name the setting does not touch.
    EXPECT_TRUE(line(0).endsWith(QStringLiteral(" \u00B7 Full Mix")));
    // A reset would make an attached view rebuild all its rows; a change to one row's text must
    // arrive as dataChanged.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changed.count(), 1); // only the row whose mix is named after the preset
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    // Argument 2 of dataChanged lists the changed roles. Naming the subtitle alone spares a view
    // from reading the row's other roles again.
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{TrackListModel::SubtitleRole});
}

TEST(StemPlaylistPage, EmptyPlaylist) {
    PlaylistRig r;
    const StemPlaylist made = r.lists.create(QStringLiteral("Blank"), {}, {});
    StemPlaylistPageModel p(PlaylistsDeps{.calls = r.calls(),
                                          .settings = &r.settings,
                                          .player = &r.player,
                                          .facts = &r.facts,
                                          .stemPlaylists = &r.lists});
    p.setListId(made.id);
    // A playlist without songs still exists, so it must not be taken for a deleted one.
    EXPECT_FALSE(p.gone());
    // With no songs to count, the summary falls back to the kind of list in place of "0 songs".
    EXPECT_EQ(p.summary(), QStringLiteral("Stem Playlist"));
    EXPECT_TRUE(p.editAction().isEmpty());
    // Must do nothing, and so not replace what is playing with an empty queue.
    p.play();
    EXPECT_EQ(r.played.times, 0);
}

} // namespace
