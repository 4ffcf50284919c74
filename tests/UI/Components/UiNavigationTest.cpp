/*
 * Drives a fresh UiRig through taps, pushes, split changes and layout writes, then checks the tab,
 * path, deck and cover that result. Each tab keeps its own path, and pushes go to the selected
 * tab, which is Library when a rig with the default layout starts. The table runs a case's steps
 * before its check on the same rig, so the check sees only the end state. The later tests cover
 * the signals behind those changes, where an equal write must be silent, and the Route values that
 * fill the paths, which are compared and hashed as whole values.
 */
#include "UiRig.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Gives the bar as one comma-separated text, the same form the layouts are written in, so a
// mismatch prints readably.
QString names(const QList<Tab::Value> &tabs) { return Tab::encode(tabs); }
// Builds an expected path from kinds alone. Routes that carry an argument, such as a genre page,
// need their own factory and would not equal these.
QList<Route> routes(std::initializer_list<Route::Kind> kinds) {
    QList<Route> out;
    for (auto k : kinds)
        out << Route::of(k);
    return out;
}
} // namespace

TEST(UiNavigation, Table) {
    // The layout reaches the rig before the steps run. Steps and check take the rig by reference
    // and capture nothing, so all state of a case lives in its rig.
    struct Case {
        const char *name;
        QString layout;
        std::function<void(UiRig &)> steps;
        std::function<void(UiRig &)> check;
    };
    // Layout cases show how the bar is cut. Six stored tabs become five, and Settings is kept by
    // giving up the tab before it: Library, Songs, Albums, Artists, Search, Settings loses Search.
    const Case cases[] = {
        {"re-tap empties the path",
         {},
         [](UiRig &r) {
             // Two routes are pushed so that the re-tap is seen to empty the whole path, where pop
             // would take off only the last.
             r.ui().push(Route::of(Route::Albums));
             r.ui().push(Route::genrePage("Jazz"));
             // Library is already selected, which makes this a re-tap instead of a change of tab.
             r.ui().selectTab(Tab::Library);
         },
         [](UiRig &r) {
             EXPECT_TRUE(r.ui().path(Tab::Library).isEmpty());
             EXPECT_EQ(r.ui().tabValue(), Tab::Library);
         }},
        {"a tap on another tab keeps both paths",
         {},
         [](UiRig &r) {
             r.ui().push(Route::of(Route::Albums));
             r.ui().selectTab(Tab::Search);
             // Pushed after the change of tab, so it lands on Search's path and Library keeps its
             // single Albums entry.
             r.ui().push(Route::of(Route::Songs));
         },
         [](UiRig &r) {
             EXPECT_EQ(r.ui().path(Tab::Library), routes({Route::Albums}));
             EXPECT_EQ(r.ui().path(Tab::Search), routes({Route::Songs}));
             EXPECT_EQ(r.ui().tabValue(), Tab::Search);
         }},
        {"a tap while the deck is selected only leaves it",
         {},
         [](UiRig &r) {
             // The deck tab needs both a current item and split, so this has to be in place for
             // the two assertions below.
             r.player.setCurrent(QStringLiteral("k1"));
             r.ui().push(Route::of(Route::Albums));
             r.ui().setSplit(true);
             // A failed ASSERT inside a lambda returns from the lambda only; the case's check
             // still runs afterwards.
             ASSERT_TRUE(r.ui().hasDeckTab());
             ASSERT_TRUE(r.ui().deck());
             // Library is the tab under the deck, yet this does not count as a re-tap: it
             // deselects the deck and Albums stays on the path.
             r.ui().selectTab(Tab::Library);
         },
         [](UiRig &r) {
             EXPECT_FALSE(r.ui().deck());
             EXPECT_EQ(r.ui().path(Tab::Library), routes({Route::Albums}));
         }},
        {"showInSettings twice pushes once",
         {},
         [](UiRig &r) {
             r.ui().showInSettings(Route::of(Route::Storage));
             // Storage is already on the Settings path, so the second call adds nothing.
             // showInLibrary differs: it pushes again each time.
             r.ui().showInSettings(Route::of(Route::Storage));
         },
         [](UiRig &r) {
             EXPECT_EQ(r.ui().tabValue(), Tab::Settings);
             EXPECT_EQ(r.ui().path(Tab::Settings), routes({Route::Storage}));
         }},
        {"showInLibrary twice pushes twice",
         {},
         [](UiRig &r) {
             r.ui().selectTab(Tab::Search);
             // Search is selected at this point, so the call has to change the tab as well as
             // push.
             r.ui().showInLibrary(Route::of(Route::Albums));
             r.ui().showInLibrary(Route::of(Route::Albums));
         },
         [](UiRig &r) {
             EXPECT_EQ(r.ui().tabValue(), Tab::Library);
             EXPECT_EQ(r.ui().path(Tab::Library), routes({Route::Albums, Route::Albums}));
         }},
        {"showInLibrary closes the cover and leaves the deck",
         {},
         [](UiRig &r) {
             // The open cover holds overlay level 1, and closing it must give the level back,
             // which is why the check reads both.
             r.ui().setNowPlayingOpen(true);
             r.ui().showInLibrary(Route::of(Route::Songs));
         },
         [](UiRig &r) {
             EXPECT_FALSE(r.ui().nowPlayingOpen());
             EXPECT_EQ(r.overlays().level(), 0);
             EXPECT_FALSE(r.ui().deck());
         }},
        {"home without Library is the bar's first tab", QStringLiteral("Songs,Search,Settings"),
         [](UiRig &r) {
             // Moves the selection onto a tab this layout has. Settings is chosen next so that
             // showInLibrary must really travel to reach Songs.
             r.ui().ensureValidTab();
             r.ui().selectTab(Tab::Settings);
             r.ui().showInLibrary(Route::of(Route::Genres));
         },
         [](UiRig &r) {
             EXPECT_EQ(r.ui().tabValue(), Tab::Songs);
             EXPECT_EQ(r.ui().path(Tab::Songs), routes({Route::Genres}));
         }},
        {"pop on an empty path changes nothing",
         {},
         [](UiRig &r) { r.ui().pop(); },
         [](UiRig &r) { EXPECT_TRUE(r.ui().path(Tab::Library).isEmpty()); }},
        {"pop removes the last route only",
         {},
         [](UiRig &r) {
             r.ui().push(Route::of(Route::Albums));
             r.ui().push(Route::of(Route::Songs));
             r.ui().pop();
         },
         [](UiRig &r) { EXPECT_EQ(r.ui().path(Tab::Library), routes({Route::Albums})); }},
        {"openDownloads with the tab selects it",
         {},
         [](UiRig &r) { r.ui().openDownloads(); },
         [](UiRig &r) {
             EXPECT_EQ(r.ui().tabValue(), Tab::Downloads);
             EXPECT_TRUE(r.ui().path(Tab::Library).isEmpty());
         }},
        {"openDownloads without the tab pushes it", QStringLiteral("Library,Search,Settings"),
         [](UiRig &r) { r.ui().openDownloads(); },
         [](UiRig &r) {
             EXPECT_EQ(r.ui().tabValue(), Tab::Library);
             EXPECT_EQ(r.ui().path(Tab::Library), routes({Route::Downloads}));
         }},
        {"openNowPlaying is ignored while split",
         {},
         [](UiRig &r) {
             // Split shows the player in the deck, so a request for the cover leaves both the open
             // flag and the overlay level untouched.
             r.ui().setSplit(true);
             r.ui().openNowPlaying();
         },
         [](UiRig &r) {
             EXPECT_FALSE(r.ui().nowPlayingOpen());
             EXPECT_EQ(r.overlays().level(), 0);
         }},
        {"openNowPlaying opens the cover at level 1",
         {},
         [](UiRig &r) { r.ui().openNowPlaying(); },
         [](UiRig &r) {
             EXPECT_TRUE(r.ui().nowPlayingOpen());
             EXPECT_EQ(r.overlays().level(), 1);
         }},
        {"split closes the cover, level 0; karaoke shows the lyrics",
         {},
         [](UiRig &r) {
             // Karaoke is on before the split begins, because the deck page is picked when split
             // is entered: Lyrics with karaoke, Stems without.
             r.player.setKaraoke(true);
             r.ui().openNowPlaying();
             r.ui().setSplit(true);
         },
         [](UiRig &r) {
             EXPECT_FALSE(r.ui().nowPlayingOpen());
             EXPECT_EQ(r.overlays().level(), 0);
             EXPECT_EQ(r.ui().deckPageValue(), DeckPage::Lyrics);
         }},
        {"leaving split leaves the lyrics for the stems",
         {},
         [](UiRig &r) {
             r.player.setKaraoke(true);
             r.ui().setSplit(true);
             // Karaoke is still on here, so it is the end of split alone that moves the page from
             // Lyrics to Stems.
             r.ui().setSplit(false);
         },
         [](UiRig &r) { EXPECT_EQ(r.ui().deckPageValue(), DeckPage::Stems); }},
        {"split without karaoke never stays on the lyrics",
         {},
         [](UiRig &r) {
             // Asks for Lyrics beforehand to show that entering split without karaoke overrides a
             // page chosen earlier.
             r.ui().showDeck(DeckPage::Lyrics);
             r.ui().setSplit(true);
         },
         [](UiRig &r) { EXPECT_EQ(r.ui().deckPageValue(), DeckPage::Stems); }},
        {"deck bar of five drops the last tab but Settings", QStringLiteral("Library,Songs,Albums,Search,Settings"),
         [](UiRig &r) {
             // With a current item, split adds the deck to the bar and leaves room for four tabs.
             // Of five, Search goes, being the last one before Settings.
             r.player.setCurrent(QStringLiteral("k"));
             r.ui().setSplit(true);
         },
         [](UiRig &r) { EXPECT_EQ(names(r.ui().tabs()), "Library,Songs,Albums,Settings"); }},
        {"deck bar of three stays", QStringLiteral("Library,Search,Settings"),
         [](UiRig &r) {
             // Three tabs fit beside the deck, so nothing is dropped.
             r.player.setCurrent(QStringLiteral("k"));
             r.ui().setSplit(true);
         },
         [](UiRig &r) { EXPECT_EQ(names(r.ui().tabs()), "Library,Search,Settings"); }},
        {"no deck without a current item", QStringLiteral("Library,Songs,Albums,Search,Settings"),
         [](UiRig &r) { r.ui().setSplit(true); },
         [](UiRig &r) {
             // Split alone gives no deck tab, so the bar keeps all five of its places.
             EXPECT_FALSE(r.ui().hasDeckTab());
             EXPECT_EQ(names(r.ui().tabs()), "Library,Songs,Albums,Search,Settings");
         }},
        {"Settings stored sixth stays reachable", QStringLiteral("Library,Songs,Albums,Artists,Search,Settings"),
         [](UiRig &) {}, [](UiRig &r) { EXPECT_EQ(names(r.ui().tabs()), "Library,Songs,Albums,Artists,Settings"); }},
        {"ensureValidTab moves to the first tab when the tab left the bar",
         {},
         [](UiRig &r) {
             r.ui().selectTab(Tab::Downloads);
             // Written after Downloads was selected, so the selected tab vanishes from the bar and
             // ensureValidTab must fall back to Songs, the first one.
             r.settings.setTabLayout(QStringLiteral("Songs,Settings"));
             r.ui().ensureValidTab();
         },
         [](UiRig &r) { EXPECT_EQ(r.ui().tabValue(), Tab::Songs); }},
        {"ensureValidTab keeps a tab in the bar",
         {},
         [](UiRig &r) {
             r.ui().selectTab(Tab::Search);
             r.ui().ensureValidTab();
         },
         [](UiRig &r) { EXPECT_EQ(r.ui().tabValue(), Tab::Search); }},
    };
    for (const Case &c : cases) {
        // Names the running case in any failure, as all cases share the same check lines.
        SCOPED_TRACE(c.name);
        UiRig rig(c.layout);
        c.steps(rig);
        c.check(rig);
    }
}

TEST(UiNavigation, EqualWritesAreSilent) {
    UiRig rig;
    Ui &ui = rig.ui();
    // Signals are given as text so one loop can attach to all of them. The text must match the
    // signature, as in pathChanged(int): an invalid spy records nothing and its count stays 0.
    const char *signalNames[] = {
        SIGNAL(tabChanged()),           SIGNAL(nowPlayingOpenChanged()), SIGNAL(splitChanged()),
        SIGNAL(unfoldedChanged()),      SIGNAL(deckChanged()),           SIGNAL(deckPageChanged()),
        SIGNAL(playlistEditsChanged()), SIGNAL(awayChanged()),           SIGNAL(tabsChanged()),
        SIGNAL(hasDeckTabChanged()),    SIGNAL(foldedChanged()),         SIGNAL(pathChanged(int))};
    // Held by pointer because a QSignalSpy cannot be copied into a vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char *s : signalNames)
        spies.push_back(std::make_unique<QSignalSpy>(&ui, s));
    QSignalSpy level(&rig.overlays(), &Overlays::levelChanged);
    // Each write below holds the value already there.
    ui.selectTab(Tab::Library); // re-tap of an empty path
    ui.setNowPlayingOpen(false);
    ui.setSplit(false);
    ui.setUnfolded(false);
    // The deck flag starts true even though there is no deck tab yet; hasDeckTab is a separate
    // question.
    ui.setDeck(true);
    ui.showDeck(DeckPage::Stems);
    ui.setPlaylistEdits(0);
    ui.setAway(false);
    ui.ensureValidTab();
    ui.pop();
    ui.setPath(Tab::Songs, {});
    // Spells out the bar the rig already has, so the settings write must not reach the screens as
    // a change of tabs.
    rig.settings.setTabLayout(QStringLiteral("Library,Playlists,Search,Downloads,Settings"));
    for (size_t i = 0; i < spies.size(); ++i)
        EXPECT_EQ(spies[i]->count(), 0) << signalNames[i];
    EXPECT_EQ(level.count(), 0);

    // And a real change is heard once.
    QSignalSpy tab(&ui, &Ui::tabChanged);
    QSignalSpy path(&ui, &Ui::pathChanged);
    ui.selectTab(Tab::Search);
    ui.push(Route::of(Route::Songs));
    EXPECT_EQ(tab.count(), 1);
    ASSERT_EQ(path.count(), 1);
    // The signal carries the tab whose path changed, here the one selected just before the push.
    EXPECT_EQ(path.at(0).at(0).toInt(), int(Tab::Search));
}

TEST(Route, IdentityCoversEveryValue) {
    Album sparse{QStringLiteral("s1~42"), QStringLiteral("Blue"), QStringLiteral("Ann"), {}, {}, {}, {}, {}, {}};
    Album fuller = sparse;
    // The two albums now differ only in these details, not in their id.
    fuller.year = 1999;
    fuller.thumb = QStringLiteral("s1~/thumb/42");
    const Route a = Route::albumPage(sparse), b = Route::albumPage(fuller);
    // Equality covers the whole album, so the same id with a different year or thumb is another
    // route.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Route::albumPage(sparse));
    EXPECT_EQ(qHash(a), qHash(Route::albumPage(sparse)));
    // A hash may collide in general; this pair shows that the extra details take part in it.
    EXPECT_NE(qHash(a), qHash(b));
    EXPECT_NE(Route::eqFilterPage("p", "f1"), Route::eqFilterPage("p", "f2"));
    // The same text under two kinds must stay two routes.
    EXPECT_NE(Route::server("new-plex"), Route::genrePage("new-plex"));
    EXPECT_NE(Route::of(Route::Songs), Route::of(Route::RecentlyAdded));
    // Adding or removing a kind means changing this number too.
    EXPECT_EQ(Route::kindCount, 29);
    // A label is the kind's name followed by its arguments, with a middle dot between the parts.
    EXPECT_EQ(a.label(), "AlbumPage · Blue");
    EXPECT_EQ(Route::eqFilterPage("p1", "f2").label(), "EqFilterPage · p1 · f2");
    EXPECT_EQ(Route::of(Route::About).label(), "About");
    // Three insertions with one duplicate leave two entries, which needs equality and hash to
    // agree.
    QSet<Route> set{a, b, Route::albumPage(sparse)};
    EXPECT_EQ(set.size(), 2);
}
