/*
 * Drives the car screens through a fake template host and a fake player, and checks which tabs,
 * rows, buttons and alerts come out of them. The fixture builds a CarScene over CarRig's library;
 * a test connects it to an interface controller, changes the home answer, the player or the clock
 * by hand, and reads the templates back from the controller. Library work is asynchronous, so
 * tests wait for a condition before they read a list, and pending tasks must end before a scene is
 * destroyed. Plain tests beside the fixture cover the adapter over the real PlaybackManager, the
 * button template and the letter tiles.
 */
#include "CarRig.h"

#include "FakePlayerForCar.h"
#include "Playback/MixPresets.h"
#include "Playback/PlaybackManager.h"
#include "System/CarAlertTemplate.h"
#include "System/CarScene.h"
#include "System/CarTabBarTemplate.h"
#include "System/PlaybackPlayerForCar.h"
#include "support/ManualDelays.h"

namespace {

// Asks the fake server through the Plex client, not through the library, so it returns songs even
// while rig.home is false.
QList<Track> allTracks(CarRig &rig) {
    return rig.run(rig.plex->tracksPage(0, 500, QStringLiteral("titleSort"))).tracks;
}

// The id is built from the title, so rows with different titles have different ids. An empty group
// stands for a row without a section header.
CarItem row(const QString &title, std::optional<QString> group) {
    CarItem r;
    r.id = "album:" + title;
    r.title = title;
    r.group = std::move(group);
    return r;
}

// Each test gets its own rig, player and controller, but CarNowPlayingTemplate::shared() is one
// object for the whole process, and what one test leaves in it is there for the next.
class CarSceneTest : public ::testing::Test {
protected:
    // This library gives two album rows with three songs in each, the counts that the row-tapping
    // test relies on.
    CarRig rig{{FakePlex::music("1", 2, 1, 3)}};
    FakePlayerForCar player;
    ManualDelays delays;
    // Callbacks the scene registered for a change of home. Nothing here removes them, so a second
    // connect or a new scene can add more; a test that calls homeListeners[0] does so after its
    // first connect.
    std::vector<std::function<void()>> homeListeners;
    // Empty until the scene first sets it, which tells "never called" apart from false.
    std::optional<bool> carFlag;
    CarInterfaceController ic;
    // Declared last, so it would also be destroyed first: it holds pointers to the library, the
    // player and the delays above.
    std::unique_ptr<CarScene> scene;

    // The limits are tabs, rows in a list and sections, in that order. The small defaults make
    // cutting visible with little data: four tabs become three, six rows become five.
    void make(CarLimits limits = {3, 5, 2}) {
        // The old scene's tasks must finish first, because the assignment below destroys that
        // scene.
        if (scene)
            EXPECT_TRUE(testutil::spinUntil([&] { return scene->pending() == 0; }));
        // The lambdas read rig.home when they are called, so a test can change the answer after
        // the scene is built.
        scene = std::make_unique<CarScene>(
            CarScene::Deps{.library = rig.library.get(),
                           .player = &player,
                           .reach = [this]() -> QCoro::Task<bool> { co_return rig.home; },
                           .lastHome = [this] { return rig.home; },
                           .onHomeChange = [this](std::function<void()> fn) { homeListeners.push_back(std::move(fn)); },
                           .setCar = [this](bool on) { carFlag = on; },
                           .limits = limits,
                           .delays = &delays});
    }
    void SetUp() override { make(); }
    void TearDown() override {
        // The library's tasks must end before the fake server and the library go.
        EXPECT_TRUE(testutil::spinUntil([&] { return scene->pending() == 0; }));
        // The scene goes while the rig is still alive, and the event round after it delivers what
        // was still queued before the members are destroyed.
        scene.reset();
        QCoreApplication::processEvents();
    }

    // Null until the scene has set a tab bar as root, so tests wait for it before using it after a
    // connect.
    CarTabBarTemplate *tabBar() { return qobject_cast<CarTabBarTemplate *>(ic.root()); }
    // For checks that nothing happens: there is no condition to wait for, so it runs a fixed
    // number of event rounds instead.
    void settle() {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
    // Waits until the list has left "Loading…".
    void loaded(CarListTemplate *t) {
        // The assertion leaves only this helper when it fails; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(testutil::spinUntil([&] { return t->emptyTitles() != QStringList{"Loading…"}; }));
    }
    // Flattens the sections into one list in display order; headers are left out.
    QStringList rowTexts(CarListTemplate *t) {
        QStringList out;
        for (const CarListSection &s : t->sections())
            for (CarListItem *i : s.items)
                out << i->text();
        return out;
    }
    // The uids start at 100, so a uid never equals a position in these short queues: "Song 3" sits
    // at 3 but has uid 103. Code that mixed up the two would pick nothing or the wrong song.
    QList<QueueItem> queueOf(int n) {
        QList<QueueItem> out;
        for (int i = 0; i < n; ++i) {
            QueueItem q;
            q.uid = 100 + i;
            q.track.ratingKey = QString::number(i);
            q.track.title = QStringLiteral("Song %1").arg(i);
            q.track.artist = QStringLiteral("Artist");
            out << q;
        }
        return out;
    }
};

} // namespace

TEST_F(CarSceneTest, AwayThenHomeRebuildsOnceAndAnEqualAnswerNever) {
    // Must be set before connecting, since the first root is built from this answer.
    rig.home = false;
    scene->connectCar(&ic);
    ASSERT_TRUE(testutil::spinUntil([&] { return scene->rootBuilds() == 1; }));
    EXPECT_EQ(carFlag, true);
    ASSERT_TRUE(tabBar());
    // Four tabs, three shown, all four kept.
    EXPECT_EQ(scene->tabIds(), (QStringList{"tab:downloads", "tab:playlists", "tab:albums", "tab:artists"}));
    // The tab limit of the default scene is 3, so "tab:artists" is kept in tabIds() but has no
    // template here.
    ASSERT_EQ(tabBar()->tabs().size(), 3);
    EXPECT_EQ(tabBar()->tabs()[0]->title(), "Downloads");
    EXPECT_EQ(tabBar()->tabs()[0]->tabImage(), "arrow.down.circle");
    EXPECT_EQ(tabBar()->tabs()[1]->tabImage(), "music.note.list");

    ASSERT_EQ(homeListeners.size(), 1u);
    rig.home = true;
    homeListeners[0]();
    ASSERT_TRUE(testutil::spinUntil([&] { return scene->rootBuilds() == 2; }));
    // Home puts the playlists first, where away it was the downloads. The changed order is what
    // calls for the second build.
    EXPECT_EQ(tabBar()->tabs()[0]->userInfo(), "tab:playlists");
    // The same answer again: the count must stay at 2 after the events have run.
    homeListeners[0]();
    settle();
    EXPECT_EQ(scene->rootBuilds(), 2);
}

TEST_F(CarSceneTest, EmptyAndFailureTexts) {
    scene->connectCar(&ic);
    ASSERT_TRUE(testutil::spinUntil([&] { return tabBar() != nullptr; }));
    // At home the order is playlists, albums, artists, downloads, so index 0 is the playlists.
    CarListTemplate *playlists = tabBar()->tabs()[0];
    loaded(playlists);
    EXPECT_EQ(playlists->emptyTitles(), QStringList{"Nothing here"});
    EXPECT_TRUE(playlists->emptySubtitles().isEmpty());
    EXPECT_EQ(playlists->rowCount(), 0);

    // The downloads tab (shown with a bigger tab limit).
    scene->disconnectCar();
    // Four tabs fit under a limit of 5, which brings the downloads, last at home, into view at
    // index 3.
    make({5, 500, 50});
    scene->connectCar(&ic);
    ASSERT_TRUE(testutil::spinUntil([&] { return tabBar() && tabBar()->tabs().size() == 4; }));
    CarListTemplate *downloads = tabBar()->tabs()[3];
    loaded(downloads);
    // The test never calls rig.download(), so there are no records to list.
    EXPECT_EQ(downloads->emptyTitles(), QStringList{"No downloads yet"});
    EXPECT_EQ(downloads->emptySubtitles(), QStringList{"Download music on your phone to play it anywhere"});

    // A failing server at home, then away.
    rig.peer.route("GET", "/library/sections/1/all", [](const FakeRequest &) { return FakeResponse::code(500); });
    const struct {
        bool home;
        const char *text;
    } failures[] = {{true, "Couldn't reach Plex"}, {false, "Not downloaded \u2013 connect to home Wi-Fi"}};
    for (const auto &f : failures) {
        rig.home = f.home;
        scene->disconnectCar();
        scene->connectCar(&ic);
        // One controller serves every connection, so the wait covers the home answer as well as
        // the tab bar.
        ASSERT_TRUE(testutil::spinUntil([&] { return scene->lastHome() == f.home && tabBar(); }));
        // Found by id, because the position depends on the answer: index 1 at home, index 2 away.
        CarListTemplate *albums = nullptr;
        for (CarListTemplate *t : tabBar()->tabs())
            if (t->userInfo() == "tab:albums")
                albums = t;
        ASSERT_TRUE(albums);
        loaded(albums);
        if (f.home)
            EXPECT_EQ(albums->emptyTitles(), QStringList{QString::fromUtf8(f.text)});
        else // away the albums come from the downloads: none, not a failure
            EXPECT_EQ(albums->emptyTitles(), QStringList{"Nothing here"});
    }
    // Away, a server list fails with the away text.
    rig.home = false;
    // Both playlist paths fail, so the result doesn't depend on which one the request uses.
    rig.peer.route("GET", "/playlists/all", [](const FakeRequest &) { return FakeResponse::code(500); });
    rig.peer.route("GET", "/playlists", [](const FakeRequest &) { return FakeResponse::code(500); });
    scene->disconnectCar();
    scene->connectCar(&ic);
    ASSERT_TRUE(testutil::spinUntil([&] { return tabBar() && tabBar()->tabs()[1]->userInfo() == "tab:playlists"; }));
    loaded(tabBar()->tabs()[1]);
    EXPECT_EQ(tabBar()->tabs()[1]->emptyTitles(), QStringList{"Not downloaded \u2013 connect to home Wi-Fi"});

    // No server at all.
    ServerList::setServers(*rig.settings, {});
    // Home again, so that the missing server decides the text and not the away state.
    rig.home = true;
    scene->disconnectCar();
    scene->connectCar(&ic);
    ASSERT_TRUE(testutil::spinUntil(
        [&] { return scene->lastHome() == true && tabBar() && tabBar()->tabs()[0]->userInfo() == "tab:playlists"; }));
    loaded(tabBar()->tabs()[0]);
    EXPECT_EQ(tabBar()->tabs()[0]->emptyTitles(), QStringList{"Sign in to Plex on your phone"});
}

// A section is a run of neighbouring rows with the same group, not all rows of that group. The
// limits then cut whole sections first come, first served, and rows across all sections.
TEST_F(CarSceneTest, SectionsUnderTheLimits) {
    const QList<CarItem> rows{row("1", "A"), row("2", "A"), row("3", "B"), row("4", "A")};
    // The items are the caller's until a template adopts them: these are shaped and let go.
    auto shape = [](const QList<CarListSection> &sections) {
        QStringList out;
        for (const CarListSection &s : sections) {
            // A row without a group yields an empty header, so such a section reads "=3".
            out << s.header + "=" + QString::number(s.items.size());
            qDeleteAll(s.items);
        }
        return out;
    };
    // The runs are A(1, 2), B(3), A(4). With two sections allowed the last run is dropped; row 4
    // doesn't join the first A.
    EXPECT_EQ(shape(scene->sections(rows)), (QStringList{"A=2", "B=1"}));
    // A third section is now allowed, so the second run of A appears under its own header.
    make({3, 5, 3});
    EXPECT_EQ(shape(scene->sections(rows)), (QStringList{"A=2", "B=1", "A=1"}));
    // Five rows in all, across sections.
    const QList<CarItem> many{row("1", {}), row("2", {}), row("3", {}), row("4", "X"), row("5", "X"), row("6", "X")};
    // Three rows without a group leave room for two of the three X rows: 3 + 2 = 5, and row 6 is
    // cut.
    EXPECT_EQ(shape(scene->sections(many)), (QStringList{"=3", "X=2"}));
}

TEST_F(CarSceneTest, ButtonsBySourceAndStems) {
    // Reduces each button to one word. Shuffle and repeat are told by their kind, the others by
    // their image name.
    auto kinds = [] {
        QStringList out;
        for (const CarNowPlayingButton &b : CarNowPlayingTemplate::shared().buttons())
            out << (b.kind == CarNowPlayingButton::Kind::image     ? b.image
                    : b.kind == CarNowPlayingButton::Kind::shuffle ? QStringLiteral("shuffle")
                                                                   : QStringLiteral("repeat"));
        return out;
    };
    // Set before connecting, so the first set of buttons already reflects the stems.
    player.stemsOn = true;
    player.stems = {"vocals", "drums"};
    scene->connectCar(&ic);
    EXPECT_EQ(kinds(), (QStringList{"mic.fill", "slider.vertical.3", "shuffle", "repeat"}));
    player.silent = true;
    player.shuffled = true;
    // The fields are plain values; the scene learns of them only through this call.
    player.changed();
    EXPECT_EQ(kinds(), (QStringList{"mic.slash.fill", "slider.vertical.3", "shuffle", "repeat"}));
    EXPECT_TRUE(CarNowPlayingTemplate::shared().buttons()[2].selected);
    // One stem leaves nothing to mix, so the mix button goes while the vocals button stays.
    player.stems = {"vocals"};
    player.changed();
    EXPECT_EQ(kinds(), (QStringList{"mic.slash.fill", "shuffle", "repeat"}));
    // Stem names alone aren't enough: with stems not playing, both stem buttons go although two
    // names are listed.
    player.stemsOn = false;
    player.stems = {"vocals", "drums"};
    player.changed();
    EXPECT_EQ(kinds(), (QStringList{"shuffle", "repeat"}));
    // No items were queued, so there is nothing to list as Up Next.
    EXPECT_FALSE(CarNowPlayingTemplate::shared().upNextEnabled());

    // Next mix says the preset's name, as the listener spells it: after Karaoke comes "A Cappella".
    player.settings = rig.settings.get();
    // With this setting the name is "Acapella"; without it, the same mix is called "A Cappella".
    rig.settings->setAcapella(true);
    player.mix = *MixPresets::karaoke().build(player.stems);
    player.stemsOn = true;
    player.changed();
    // Button 1 is the mix button again, since stems are on and there are two of them: vocals 0,
    // mix 1, shuffle 2, repeat 3.
    CarNowPlayingTemplate::shared().tapButton(1);
    EXPECT_TRUE(player.calls.contains("mix"));
    auto *alert = qobject_cast<CarAlertTemplate *>(ic.presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titles(), QStringList{"Acapella"});
    EXPECT_EQ(alert->actionTitle(), "OK");
}

// Every button over a player that tells the scene of each change before its command returns: the scene
// rebuilds the buttons, the tapped one among them, while its action runs.
TEST_F(CarSceneTest, EveryButtonActsWhileThePlayerRebuildsTheScreen) {
    player.settings = rig.settings.get();
    player.stemsOn = true;
    player.stems = {"vocals", "drums", "bass", "other"};
    player.items = queueOf(2);
    player.at = 0;
    scene->connectCar(&ic);
    auto &np = CarNowPlayingTemplate::shared();
    // Unlike the kinds above, shuffle and repeat show their selected state as "0" or "1", so a
    // press on them is visible.
    auto images = [&] {
        QStringList out;
        for (const CarNowPlayingButton &b : np.buttons())
            out << (b.kind == CarNowPlayingButton::Kind::image ? b.image : QString::number(b.selected));
        return out;
    };
    ASSERT_EQ(images(), (QStringList{"mic.fill", "slider.vertical.3", "0", "0"}));
    // The presses build on each other: each "after" is the state left by that press and those
    // before it, so the muted microphone from the first row stays in the rest.
    const struct {
        int button;
        const char *call;
        QStringList after;
    } presses[] = {
        {0, "vocals", {"mic.slash.fill", "slider.vertical.3", "0", "0"}},
        {1, "mix", {"mic.slash.fill", "slider.vertical.3", "0", "0"}},
        {2, "shuffle", {"mic.slash.fill", "slider.vertical.3", "1", "0"}},
        {3, "repeat", {"mic.slash.fill", "slider.vertical.3", "1", "1"}},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.call);
        // Cleared before each press, so the comparison proves that the tap sent exactly one
        // command.
        player.calls.clear();
        np.tapButton(press.button);
        EXPECT_EQ(player.calls, QStringList{press.call});
        EXPECT_EQ(images(), press.after);
    }
    // The next-mix button still says what it applied once the screen under it was rebuilt.
    auto *alert = qobject_cast<CarAlertTemplate *>(ic.presented());
    ASSERT_TRUE(alert);
    // The first preset after the full mix is Karaoke. Later presses of shuffle and repeat leave
    // the alert up.
    EXPECT_EQ(alert->titles(), QStringList{"Karaoke"});
}

namespace {
// Counts what an action's captures saw while it ran (outside the action: it must not read a capture of its own).
bool tapping = false;
int goneWhileTapping = 0;
// Adds one when it is destroyed while the flag is set, that is, from inside the running action.
struct Capture {
    ~Capture() { goneWhileTapping += tapping; }
};
} // namespace

// A button whose action replaces the buttons keeps its captures until it has returned.
TEST(CarNowPlayingTemplate, AnActionThatReplacesTheButtonsKeepsItsCaptures) {
    auto &np = CarNowPlayingTemplate::shared();
    auto capture = std::make_shared<Capture>();
    np.updateButtons({CarNowPlayingButton{CarNowPlayingButton::Kind::image, "x", false, [capture] {
                                              tapping = true;
                                              CarNowPlayingTemplate::shared().updateButtons({});
                                              tapping = false;
                                          }}});
    // Drops the test's own reference, which leaves the button's action as the owner. Otherwise the
    // capture would outlive the action whatever the template did, and the count would prove
    // nothing.
    capture.reset();
    // If replacing the buttons destroyed the running action, its capture would die with tapping
    // still true and the count would be 1.
    np.tapButton(0);
    EXPECT_EQ(goneWhileTapping, 0);
    EXPECT_TRUE(np.buttons().isEmpty());
}

TEST(PlaybackPlayerForCar, NamesTheNextMixAsTheListenerSpellsIt) {
    CarRig rig({FakePlex::music("1", 1, 1, 1)});
    const QStringList stems{"vocals", "drums", "bass"};
    // The mix is built from the same stem names that are passed on, so it can be recognised as the
    // current preset.
    const Mix karaoke = *MixPresets::karaoke().build(stems);
    EXPECT_EQ(PlaybackPlayerForCar::nextMixName(*rig.settings, stems, karaoke), "A Cappella");
    rig.settings->setAcapella(true);
    EXPECT_EQ(PlaybackPlayerForCar::nextMixName(*rig.settings, stems, karaoke), "Acapella");
    EXPECT_EQ(PlaybackPlayerForCar::nextMixName(*rig.settings, stems, {}), "Karaoke"); // after the full mix
}

TEST(PlaybackPlayerForCar, MapsTheProgramsPlayer) {
    CarRig rig({FakePlex::music("1", 1, 1, 4)});
    const QList<Track> songs = allTracks(rig);
    ASSERT_EQ(songs.size(), 4);
    PlaybackManager &pm = *rig.player;
    PlaybackPlayerForCar car(&pm, nullptr, rig.settings.get());
    // Counts changes without a fixed number, since one command may notify more than once.
    int heard = 0;
    QStringList messages;
    const QUuid listener = car.addListener([&] { ++heard; });
    const QUuid messagesId = car.addMessageListener([&](const QString &m) { messages << m; });
    EXPECT_TRUE(car.hasListener(listener));
    EXPECT_TRUE(car.hasListener(messagesId));

    // A request's shuffle flag reaches the player; so does its start.
    car.playTracks(songs, 2, false);
    // With shuffle off the given start is also the queue position, so index 2 can be checked
    // exactly.
    EXPECT_FALSE(car.shuffle());
    EXPECT_EQ(car.index(), 2);
    EXPECT_EQ(car.queue(), pm.queue());
    EXPECT_TRUE(car.playing());
    EXPECT_GT(heard, 0);
    car.playTracks(songs, 0, true);
    EXPECT_TRUE(car.shuffle());
    EXPECT_TRUE(pm.shuffle());
    // Shuffling may reorder the songs, so only the count is compared here.
    EXPECT_EQ(car.queue().size(), 4);

    // An Up Next row plays its item by uid; a uid that left the queue plays nothing.
    const QueueItem third = pm.queue()[2];
    // The item was copied out of the queue first; its uid leads back to position 2 whatever song
    // shuffling put there.
    EXPECT_TRUE(car.playItem(third.uid));
    EXPECT_EQ(pm.index(), 2);
    EXPECT_FALSE(car.playItem(987654));
    // A failed lookup must leave the current item alone.
    EXPECT_EQ(pm.index(), 2);

    // Modes, transport and times.
    EXPECT_FALSE(car.repeatOn());
    car.cycleRepeat();
    EXPECT_TRUE(car.repeatOn());
    // Shuffle was on from the second playTracks call, so one toggle turns it off.
    car.toggleShuffle();
    EXPECT_FALSE(pm.shuffle());
    // The queue is read again because turning shuffle off may have changed its order. Starting at
    // position 0 makes the skip land on 1.
    ASSERT_TRUE(car.playItem(pm.queue()[0].uid));
    car.skip(true);
    EXPECT_EQ(pm.index(), 1);
    EXPECT_TRUE(car.playing());
    car.togglePlay();
    EXPECT_FALSE(pm.playWhenReady());
    EXPECT_FALSE(car.playing());
    // Times are compared with the manager's own values, as the adapter only passes them on.
    EXPECT_EQ(car.durationMs(), pm.durationMs());
    EXPECT_EQ(car.positionMs(), pm.positionMs());
    EXPECT_FALSE(car.playsStems()); // nothing opened from stems
    EXPECT_EQ(car.stemNames(), pm.stemNames());

    car.report(QStringLiteral("That isn't available offline"));
    EXPECT_EQ(messages, QStringList{"That isn't available offline"});
    // Change and message listeners have separate remove calls, each with the id its own add
    // returned.
    car.removeListener(listener);
    car.removeMessageListener(messagesId);
    EXPECT_FALSE(car.hasListener(listener));
    EXPECT_FALSE(car.hasListener(messagesId));
}

TEST_F(CarSceneTest, UpNextListsFromTheCurrentItemAndPlaysByUid) {
    player.items = queueOf(10);
    player.at = 3;
    scene->connectCar(&ic);
    EXPECT_TRUE(CarNowPlayingTemplate::shared().upNextEnabled());
    EXPECT_EQ(CarNowPlayingTemplate::shared().songTitle(), "Song 3");
    CarNowPlayingTemplate::shared().tapUpNext();
    auto *list = qobject_cast<CarListTemplate *>(ic.top());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Up Next");
    // Position 3 is the first row and the row limit is 5, so songs 3 to 7 are listed and 8 and 9
    // are cut.
    EXPECT_EQ(rowTexts(list), (QStringList{"Song 3", "Song 4", "Song 5", "Song 6", "Song 7"}));
    EXPECT_TRUE(list->sections()[0].items[0]->playing());
    EXPECT_FALSE(list->sections()[0].items[1]->playing());

    // The queue changes under the list: the tapped row still plays its own song...
    player.items.removeAt(4); // "Song 4" leaves; "Song 5" moves up
    const int depth = ic.depth();
    // Row 2 was built for uid 105. Counting from the current item would give position 3 + 2 = 5,
    // which now holds "Song 6".
    list->sections()[0].items[2]->select(); // "Song 5"
    EXPECT_EQ(player.calls.last(), "item Song 5");
    // A pick closes the Up Next list, so the stack is one shorter.
    EXPECT_EQ(ic.depth(), depth - 1);
    // ...and a row whose song left plays nothing, but the list still pops.
    CarNowPlayingTemplate::shared().tapUpNext();
    auto *again = qobject_cast<CarListTemplate *>(ic.top());
    ASSERT_TRUE(again);
    // Takes away the item that the first row stands for while the list is still open.
    player.items.removeAt(3);
    again->sections()[0].items[0]->select();
    EXPECT_EQ(player.calls.last(), "item gone");
    EXPECT_NE(ic.top(), again);
}

// Traced in the manual clock: the first alert starts at 0 and would end at 4000, the second starts
// at 3000 and ends at 7000. The checks fall at 4500 and 7100.
TEST_F(CarSceneTest, ASecondMessageReplacesTheFirstForItsOwnFourSeconds) {
    scene->connectCar(&ic);
    player.report("First");
    auto *first = qobject_cast<CarAlertTemplate *>(ic.presented());
    ASSERT_TRUE(first);
    delays.advance(3000);
    player.report("Second");
    auto *second = qobject_cast<CarAlertTemplate *>(ic.presented());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->titles(), QStringList{"Second"});
    delays.advance(1500); // the first one's time is up: the second stays
    // The first alert's timer must close only its own alert, not whatever is presented when it
    // fires.
    EXPECT_EQ(ic.presented(), second);
    delays.advance(2600);
    EXPECT_EQ(ic.presented(), nullptr);
}

TEST_F(CarSceneTest, TappingARowPlaysAndShowsNowPlayingOnce) {
    scene->connectCar(&ic);
    ASSERT_TRUE(testutil::spinUntil([&] { return tabBar() != nullptr; }));
    // At home the albums are the second tab.
    CarListTemplate *albums = tabBar()->tabs()[1];
    ASSERT_EQ(albums->userInfo(), "tab:albums");
    loaded(albums);
    ASSERT_EQ(albums->rowCount(), 2);
    CarListItem *albumRow = albums->sections()[0].items[0];
    EXPECT_TRUE(albumRow->disclosure());
    albumRow->select();
    // The album list is pushed at once and fills later, so it can be read here but its rows need a
    // wait.
    auto *album = qobject_cast<CarListTemplate *>(ic.top());
    ASSERT_TRUE(album);
    EXPECT_EQ(album->title(), albumRow->text());
    loaded(album);
    ASSERT_EQ(album->rowCount(), 3);
    CarListItem *song = album->sections()[0].items[1];
    // Disclosure marks rows that open another list; a song plays instead.
    EXPECT_FALSE(song->disclosure());
    bool done = false;
    // One connection serves all three taps below, so done must be reset before each of them.
    QObject::connect(song, &CarListItem::selected, [&] { done = true; });
    song->select();
    ASSERT_TRUE(testutil::spinUntil([&] { return done; }));
    // The whole album becomes the queue, starting at the tapped row: three songs, from index 1.
    EXPECT_EQ(player.calls.last(), "play 3 from 1");
    EXPECT_EQ(ic.top(), &CarNowPlayingTemplate::shared());
    const int depth = ic.depth();
    done = false;
    song->select();
    ASSERT_TRUE(testutil::spinUntil([&] { return done; }));
    // Now Playing is already on top, so a second tap must not push it again.
    EXPECT_EQ(ic.depth(), depth);

    // A pick that finds nothing says so.
    rig.home = false;
    // Every song is marked as not playable offline, which leaves the pick with nothing to play.
    for (const Track &t : allTracks(rig))
        rig.offlineMissing.insert(t.ratingKey);
    done = false;
    song->select();
    ASSERT_TRUE(testutil::spinUntil([&] { return done; }));
    auto *alert = qobject_cast<CarAlertTemplate *>(ic.presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titles(), QStringList{"That isn't available offline"});
}

TEST_F(CarSceneTest, DisconnectRemovesBothCallbacksAndTheCarFlag) {
    scene->connectCar(&ic);
    // Both ids are held while connected; disconnecting needs them to remove the two callbacks.
    ASSERT_TRUE(scene->listenerId() && scene->messageId());
    EXPECT_EQ(player.listeners.size(), 1);
    EXPECT_EQ(player.messages.size(), 1);
    // The template is shared, so an observer left on it would outlast this scene.
    EXPECT_EQ(CarNowPlayingTemplate::shared().observerCount(), 1);
    scene->disconnectCar();
    EXPECT_TRUE(player.listeners.isEmpty());
    EXPECT_TRUE(player.messages.isEmpty());
    EXPECT_EQ(carFlag, false);
    EXPECT_EQ(CarNowPlayingTemplate::shared().observerCount(), 0);
    EXPECT_FALSE(scene->listenerId() || scene->messageId());
    player.report("After"); // no alert without a car
    EXPECT_EQ(ic.presented(), nullptr);
}

TEST(CarTiles, KeyAndDrawing) {
    // An empty name has no first letter and falls back to "#".
    EXPECT_EQ(CarScene::tileKey(""), "#");
    // Upper-casing keeps the accent: the key is "Ä", not "A".
    EXPECT_EQ(CarScene::tileKey("ärger"), "Ä");
    EXPECT_EQ(CarScene::tileKey("b"), "B");
    const QImage tile = CarScene::letterTile("a", 2.0);
    // At scale 2.0 the image is 240 pixels wide, so the tile's own side is 120.
    EXPECT_EQ(tile.width(), 240);
    // A pixel near the corner, away from the letter, shows the background colour.
    EXPECT_EQ(tile.pixelColor(2, 2), QColor(44, 44, 46));
    // Some white of the letter in the middle.
    bool white = false;
    // Searches the middle half, from a quarter of the width (60) to three quarters (180). Both
    // loops stop at the first bright pixel, since a later dark one would set the flag back to
    // false.
    for (int x = 60; x < 180 && !white; ++x)
        for (int y = 60; y < 180 && !white; ++y)
            white = tile.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(white);
}
