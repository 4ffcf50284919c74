/*
 * Checks the places a navigation bar model makes from a stored tab layout, and how its selection
 * moves as the deck comes and goes. Each test builds a rig, puts a model over the rig's navigation
 * state and settings, then changes the player or the navigation state and reads the model back.
 * The tests bring the deck in by setting a current song and turning the split on; clearing the
 * song takes it out again.
 */
#include "UI/Components/navigation/BarModel.h"
#include "UiRig.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Flattens the places into one comma-separated string, with "deck" for the deck's place, so a
// whole layout is compared in one expectation.
QString bar(const BarModel &m) {
    QStringList out;
    for (const BarSlot &s : m.slotList())
        out << (s.deck ? QStringLiteral("deck") : Tab::rawValue(s.tab));
    return out.join(QLatin1Char(','));
}
} // namespace

TEST(BarModel, DeckPlacement) {
    struct Case {
        const char *name;
        QString layout;
        const char *without;
        const char *with;
    };
    // In a bar of five the deck takes over a tab's place: the fourth when Settings is last, the
    // fifth when Settings stands earlier. With three tabs it is put in just before Settings and no
    // tab is lost.
    const Case cases[] = {
        {"empty layout", QStringLiteral(""), "Library,Playlists,Search,Downloads,Settings",
         "Library,Playlists,Search,deck,Settings"},
        {"unreadable layout", QStringLiteral("nope,,x"), "Library,Playlists,Search,Downloads,Settings",
         "Library,Playlists,Search,deck,Settings"},
        {"Settings second", QStringLiteral("Library,Settings,Songs,Albums,Search"),
         "Library,Settings,Songs,Albums,Search", "Library,Settings,Songs,Albums,deck"},
        // Settings stored sixth is kept reachable: the first three tabs, the deck, then Settings.
        {"Settings stored sixth", QStringLiteral("Library,Songs,Albums,Artists,Search,Settings"),
         "Library,Songs,Albums,Artists,Settings", "Library,Songs,Albums,deck,Settings"},
        {"three ending in Settings", QStringLiteral("Songs,Albums,Settings"), "Songs,Albums,Settings",
         "Songs,Albums,deck,Settings"},
        {"three with Settings first", QStringLiteral("Settings,Songs,Albums"), "Settings,Songs,Albums",
         "deck,Settings,Songs,Albums"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UiRig rig(c.layout);
        BarModel m(&rig.ui(), &rig.settings);
        // Attached before the deck appears, so the tester also checks the signals of that change;
        // in Fatal mode a broken model contract ends the run.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(bar(m), c.without);
        rig.player.setCurrent(QStringLiteral("k"));
        rig.ui().setSplit(true);
        EXPECT_EQ(bar(m), c.with);
        // The deck starts selected.
        ASSERT_GE(m.currentIndex(), 0);
        EXPECT_TRUE(m.slotList()[m.currentIndex()].deck);
        EXPECT_EQ(m.page(), BarModel::deckPage);
        // Its place shows the deck's title and icon.
        EXPECT_EQ(m.index(m.currentIndex()).data(BarModel::TitleRole).toString(), "Now Playing");
        EXPECT_EQ(m.index(m.currentIndex()).data(BarModel::IconRole).toString(), "waveform");
    }
}

TEST(BarModel, ADeckTakingATabsPlaceChangesThatRowOnly) {
    UiRig rig;
    BarModel m(&rig.ui(), &rig.settings);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    rig.player.setCurrent(QStringLiteral("k"));
    rig.ui().setSplit(true);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_GE(changed.count(), 1);
    // Row 3 held Downloads in the default layout. A reset here would make views rebuild the rows
    // that did not change.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 3);
}

TEST(BarModel, SelectionFollowsTheDeckAndFallsBack) {
    UiRig rig;
    BarModel m(&rig.ui(), &rig.settings);
    EXPECT_EQ(m.currentIndex(), 0); // Library
    m.choose(2);                    // Search
    EXPECT_EQ(rig.ui().tabValue(), Tab::Search);
    EXPECT_EQ(m.currentIndex(), 2);
    rig.player.setCurrent(QStringLiteral("k"));
    rig.ui().setSplit(true);
    EXPECT_EQ(m.currentIndex(), 3); // the deck, selected from the start
    m.choose(2);                    // leaves the deck for Search, path kept
    EXPECT_FALSE(rig.ui().deck());
    EXPECT_EQ(m.currentIndex(), 2);
    m.choose(3); // the deck again
    EXPECT_TRUE(rig.ui().deck());
    EXPECT_EQ(m.page(), BarModel::deckPage);
    // The navigation state still has Search as its tab from the earlier choice, so the selection
    // has a place to return to.
    rig.player.setCurrent({}); // the deck goes while selected
    EXPECT_EQ(m.currentIndex(), 2);
    EXPECT_EQ(m.page(), int(Tab::Search));
    EXPECT_EQ(bar(m), "Library,Playlists,Search,Downloads,Settings");
}

TEST(BarModel, RepeatedTapReachesTheNavigationState) {
    UiRig rig;
    BarModel m(&rig.ui(), &rig.settings);
    rig.ui().push(Route::of(Route::Albums));
    // Library is already the selected tab. The model must pass the tap on all the same, since that
    // is what empties the tab's path.
    m.choose(0);
    EXPECT_TRUE(rig.ui().path(Tab::Library).isEmpty());
}
