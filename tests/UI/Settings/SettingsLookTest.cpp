// The look, tab bar, library layout, quality, storage and about pages' view models over a real store.
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/theme/Palette.h"
#include "UI/Settings/AboutModel.h"
#include "UI/Settings/AppearanceModel.h"
#include "UI/Settings/LibraryLayoutModel.h"
#include "UI/Settings/QualityModel.h"
#include "UI/Settings/StorageModel.h"
#include "UI/Settings/TabBarModel.h"
#include "support/ManualDelays.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The members are built top to bottom, so the directory and the secret store exist before Settings
// takes their path and address, and they are destroyed in reverse, so Settings goes while both are
// still there. Keep Settings last. Each Store has its own directory, which is why one test can
// hold two of them without the values mixing.
struct Store {
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings{dir.path(), &secrets};
};

// Reads one role of every top-level row as text, in row order. A bool comes out of
// QVariant::toString as "true" or "false", so a whole column of flags can be compared with one
// string list.
QStringList column(const QAbstractItemModel &m, int role) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, 0).data(role).toString();
    return out;
}

QStringList titles(const TabRows &rows) { return column(rows, TabRows::TitleRole); }

// Gives -1 when no row has the title. Rows shift with every edit, so callers look the number up
// right before they use it.
int row(const TabRows &rows, const QString &title) { return int(titles(rows).indexOf(title)); }

} // namespace

TEST(TabBarPage, NothingStoredShowsTheDefaultBar) {
    Store s;
    TabBarModel m(SettingsDeps{.settings = &s.settings});
    // The testers stay attached to both lists for the rest of the test. In Fatal mode a model that
    // announces its rows wrongly ends the run at that signal, instead of showing up later as an
    // odd expectation.
    QAbstractItemModelTester t1(m.shown(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(m.available(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Nine tabs are known, and each is in one of the two lists: five in the bar, four on offer.
    EXPECT_EQ(titles(*m.shown()), (QStringList{"Library", "Playlists", "Search", "Downloads", "Settings"}));
    EXPECT_EQ(titles(*m.available()), (QStringList{"Songs", "Albums", "Artists", "Genres"}));
    EXPECT_FALSE(m.canAdd());
    // Settings is the one tab checked here as fixed: without it in the bar there would be no tab
    // leading back to this page.
    EXPECT_FALSE(m.shown()->index(4).data(TabRows::RemovableRole).toBool()); // Settings
    EXPECT_TRUE(m.shown()->index(0).data(TabRows::RemovableRole).toBool());
    EXPECT_EQ(m.footer(), QStringLiteral("Swipe to remove. The bar holds 5 tabs."));
}

// Every case runs on a new store and compares the stored text right after the edit, with no event
// loop in between. An edit that saved later, through a timer or a queued call, would fail here.
TEST(TabBarPage, EditsAreStoredAtOnce) {
    struct Case {
        const char *name;
        std::function<void(TabBarModel &)> edit;
        const char *stored;
    };
    const Case cases[] = {
        {"delete Settings and Search",
         [](TabBarModel &m) {
             // Both row numbers are worked out before remove runs: Settings is 4 and Search is 2.
             // Settings is refused while Search still goes, so one row that must stay does not
             // cancel the rest of the selection.
             m.remove({row(*m.shown(), "Settings"), row(*m.shown(), "Search")});
         },
         "Library,Playlists,Downloads,Settings"},
        {"delete all but Settings",
         [](TabBarModel &m) {
             // Rows 0 to 3 are everything except Settings at row 4. The expected result is the
             // default five again, not a bar holding Settings alone.
             m.remove({0, 1, 2, 3});
         },
         "Library,Playlists,Search,Downloads,Settings"},
        {"remove Downloads, add Songs",
         [](TabBarModel &m) {
             // Five tabs become four, which frees one place: canAdd turns true and the rows on
             // offer become enabled.
             m.removeAt(row(*m.shown(), "Downloads"));
             EXPECT_TRUE(m.canAdd());
             EXPECT_TRUE(m.available()->index(0).data(TabRows::EnabledRole).toBool());
             // The new tab goes to the end, after Settings, and fills the fifth place again. Every
             // row on offer must then be disabled, not just the one that was added.
             m.add(Tab::Songs);
             EXPECT_FALSE(m.canAdd());
             for (int r = 0; r < m.available()->rowCount(); ++r)
                 EXPECT_FALSE(m.available()->index(r).data(TabRows::EnabledRole).toBool());
             m.add(Tab::Albums); // the bar is full
         },
         "Library,Playlists,Search,Settings,Songs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        TabBarModel m(SettingsDeps{.settings = &s.settings});
        QAbstractItemModelTester t1(m.shown(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester t2(m.available(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy changed(&s.settings, &Settings::tabLayoutChanged);
        c.edit(m);
        EXPECT_EQ(s.settings.tabLayout(), QString::fromLatin1(c.stored));
        EXPECT_EQ(titles(*m.shown()).join(u','), QString::fromLatin1(c.stored));
        // Holds after any edit: a removed tab returns to the list on offer and an added one leaves
        // it, so no tab is lost or listed twice.
        EXPECT_EQ(m.shown()->rowCount() + m.available()->rowCount(), 9);
    }
}

TEST(TabBarPage, ResetOnTheDefaultBarWritesNothing) {
    Store s;
    // Written before the model and the spies exist, so the signal from this write is not counted
    // below.
    s.settings.setTabLayout(Tab::encode(Tab::defaultLayout()));
    TabBarModel m(SettingsDeps{.settings = &s.settings});
    QSignalSpy changed(&s.settings, &Settings::tabLayoutChanged);
    // Watches the list apart from the store: rebuilding the same five rows would leave the
    // settings alone but still disturb the view.
    QSignalSpy rows(m.shown(), &QAbstractItemModel::modelReset);
    m.reset();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(rows.count(), 0);

    // Reading an odd stored text does not rewrite it; a reset does.
    Store odd;
    // Three oddities in one text: a repeated tab, an unknown name and no Settings. Songs is kept
    // once, Bogus is dropped and Settings is appended, which gives Songs, Settings.
    odd.settings.setTabLayout(QStringLiteral("Songs,Bogus,Songs"));
    TabBarModel n(SettingsDeps{.settings = &odd.settings});
    EXPECT_EQ(odd.settings.tabLayout(), QStringLiteral("Songs,Bogus,Songs"));
    EXPECT_EQ(titles(*n.shown()), (QStringList{"Songs", "Settings"}));
    n.reset();
    EXPECT_EQ(odd.settings.tabLayout(), QStringLiteral("Library,Playlists,Search,Downloads,Settings"));
}

// One stored text, with names split by "|", carries the order of several lists. A move in one list
// therefore has to write back the names of the others as well, or their order would be lost.
TEST(LibraryLayoutPage, MovesAndSwitchesAreStoredThroughTheStartPagesRules) {
    Store s;
    LibraryLayoutModel m(SettingsDeps{.settings = &s.settings});
    QAbstractItemModelTester t(m.sections(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(m.stations(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(m.sections()->names(),
              (QStringList{"Recent Plays", "Recently Added", "On This Day", "Stations", "Browse"}));
    EXPECT_EQ(column(*m.sections(), LayoutRows::ShownRole), (QStringList{"true", "true", "true", "true", "true"}));

    QSignalSpy resets(m.sections(), &QAbstractItemModel::modelReset);
    // The last argument is the place to insert before, counted in the list as it stood before the
    // move. Here 0 means the top; in the two-row Stations list further down, 2 means past the end.
    m.move(LibraryLayoutModel::Sections, 4, 0); // Browse to the top
    EXPECT_EQ(m.sections()->names(),
              (QStringList{"Browse", "Recent Plays", "Recently Added", "On This Day", "Stations"}));
    // Only the sections appear in the text: the stations and browse lists have not been moved, so
    // they have no saved names to carry over.
    EXPECT_EQ(s.settings.libraryOrder(), QStringLiteral("Browse|Recent Plays|Recently Added|On This Day|Stations"));
    EXPECT_EQ(resets.count(), 0); // one row moved

    m.move(LibraryLayoutModel::Stations, 0, 2); // Library Radio below Random Album Radio
    EXPECT_EQ(m.stations()->names(), (QStringList{"Random Album Radio", "Library Radio"}));
    EXPECT_EQ(m.sections()->names(),
              (QStringList{"Browse", "Recent Plays", "Recently Added", "On This Day", "Stations"}));
    // The other lists' names first, then the moved list.
    EXPECT_EQ(
        s.settings.libraryOrder(),
        QStringLiteral("Browse|Recent Plays|Recently Added|On This Day|Stations|Random Album Radio|Library Radio"));

    // A value stored the earlier way round (the moved list first) reads the same.
    Store old;
    // Each list picks its own names out of the text and keeps their relative order, so it does not
    // matter whether the stations stand before or after the sections.
    old.settings.setLibraryOrder(
        QStringLiteral("Random Album Radio|Library Radio|Browse|Recent Plays|Recently Added|On This Day|Stations"));
    LibraryLayoutModel o(SettingsDeps{.settings = &old.settings});
    EXPECT_EQ(o.stations()->names(), (QStringList{"Random Album Radio", "Library Radio"}));
    EXPECT_EQ(o.sections()->names(),
              (QStringList{"Browse", "Recent Plays", "Recently Added", "On This Day", "Stations"}));

    // The row is looked up by name because the earlier move shifted every section: On This Day is
    // now row 3, not 2.
    m.toggle(int(m.sections()->names().indexOf("On This Day")));
    EXPECT_EQ(s.settings.libraryHidden(), QStringLiteral("On This Day"));
    m.toggle(int(m.sections()->names().indexOf("Recent Plays")));
    // The stored text does not follow the order of the clicks. On This Day was hidden first, yet
    // Recent Plays is written before it, as in the section list.
    EXPECT_EQ(s.settings.libraryHidden(), QStringLiteral("Recent Plays|On This Day"));
    // Row 1 is Recent Plays, since Browse was moved above it. A hidden section stays in the list
    // with its flag off, so it can be switched on again.
    EXPECT_FALSE(m.sections()->index(1).data(LayoutRows::ShownRole).toBool());
    m.toggle(int(m.sections()->names().indexOf("Recent Plays")));
    m.toggle(int(m.sections()->names().indexOf("On This Day")));
    EXPECT_EQ(s.settings.libraryHidden(), QString());
}

TEST(LibraryLayoutPage, PartialOrUnknownSavedNamesStillListEverything) {
    Store s;
    // Songs and Albums lead because they were saved, and the five remaining browse rows follow in
    // their own order. Gone belongs to no list and is not shown.
    s.settings.setLibraryOrder(QStringLiteral("Gone|Songs|Albums"));
    LibraryLayoutModel m(SettingsDeps{.settings = &s.settings});
    EXPECT_EQ(m.browse()->names(),
              (QStringList{"Songs", "Albums", "Playlists", "Artists", "Genres", "Downloads", "Web Radio"}));
    // The name no list knows survives the rewrite. It is treated like a name of another list and
    // written ahead of the moved one.
    m.move(LibraryLayoutModel::Browse, 6, 0);
    EXPECT_EQ(s.settings.libraryOrder(),
              QStringLiteral("Gone|Web Radio|Songs|Albums|Playlists|Artists|Genres|Downloads"));
}

TEST(QualityPage, ExactlyOneRowTickedAndFollowsTheStore) {
    Store s;
    QualityModel m(SettingsDeps{.settings = &s.settings});
    QAbstractItemModelTester t(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(m, QualityModel::TitleRole), (QStringList{"Lossless", "High", "Standard", "Data Saver"}));
    // With nothing stored, High is the ticked row.
    EXPECT_EQ(column(m, QualityModel::CheckedRole), (QStringList{"false", "true", "false", "false"}));
    // The sequence covers the last row, the first row and the same row twice. Choosing the ticked
    // row again must leave it ticked, not switch it off.
    for (int r : {3, 0, 2, 2}) {
        m.choose(r);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.index(i).data(QualityModel::CheckedRole).toBool(), i == r);
    }
    EXPECT_EQ(s.settings.stemQuality(), SettingEnums::StemQuality::Standard);
    EXPECT_EQ(m.index(3).data(QualityModel::SubtitleRole).toString(), QStringLiteral("Opus 96 kbps per stem"));
}

TEST(StoragePage, SizesLimitAndAConfirmedClear) {
    struct Case {
        qint64 cached, pinned;
        const char *downloads, *streaming;
    };
    // Streaming is cached minus pinned, in decimal units: 1,500,000,000 - 600,000,000 gives "900
    // MB". In the last row the difference is -500,000,000, which must read "0 MB" and not a
    // negative size.
    const Case cases[] = {
        {0, 0, "0 MB", "0 MB"},
        {1500000000, 600000000, "600 MB", "900 MB"},
        {3000000000, 2400000000, "2.4 GB", "600 MB"},
        {100000000, 600000000, "600 MB", "0 MB"}, // pinned above cached
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StorageModel::downloadsText({c.cached, c.pinned}), QString::fromLatin1(c.downloads));
        EXPECT_EQ(StorageModel::streamingText({c.cached, c.pinned}), QString::fromLatin1(c.streaming));
    }

    Store s;
    // The counter and the overlays are declared before the model that refers to them, so they
    // outlive it.
    int clears = 0;
    ManualDelays delays;
    Overlays overlays(delays);
    // The usage function returns fixed numbers and the clear function only counts its calls, so no
    // cache is needed to check the texts or the confirmation.
    StorageModel m({&s.settings, nullptr,
                    [] {
                        return StorageModel::Usage{1500000000, 600000000};
                    },
                    [&clears] { ++clears; }});
    // The model reaches the confirmation dialog through this property, so it has to be set before
    // askClear.
    m.setProperty("overlays", QVariant::fromValue(&overlays));
    EXPECT_EQ(m.downloads(), QStringLiteral("600 MB"));
    EXPECT_EQ(m.limitTexts().join(u','), QStringLiteral("2 GB,5 GB,10 GB,20 GB,50 GB,100 GB"));
    EXPECT_EQ(m.limitIndex(), 2); // 10 GB unless stored
    // 7 is not among the offered sizes. The index becomes -1, so no row is ticked, rather than the
    // nearest size being shown as if it had been chosen.
    s.settings.setCacheLimitGb(7);
    EXPECT_EQ(m.limitIndex(), -1);
    // Index 4 in 2, 5, 10, 20, 50, 100 is 50; the setting holds the number of gigabytes, not the
    // index.
    m.chooseLimit(4);
    EXPECT_EQ(s.settings.cacheLimitGb(), 50);

    // Asking only opens the dialog. The count has to stay 0 through a dismissal and reach 1 only
    // when a second request is accepted.
    m.askClear();
    ASSERT_TRUE(overlays.confirm().active());
    EXPECT_EQ(overlays.confirm().title, QStringLiteral("Clear Cache?"));
    overlays.dismissConfirm(); // cancelled
    EXPECT_EQ(clears, 0);
    m.askClear();
    overlays.acceptConfirm();
    EXPECT_EQ(clears, 1);
}

TEST(AppearancePage, ChoicesAccentColumnsAndEqualWrites) {
    Store s;
    AppearanceModel m(SettingsDeps{.settings = &s.settings});
    QAbstractItemModelTester t(m.accents(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(*m.themes(), AppearanceRows::SelectedRole), (QStringList{"true", "false", "false"}));
    EXPECT_EQ(m.accents()->index(0).data(AppearanceRows::SelectedRole).toBool(), true);
    // Row 6 is Blue, shown here in its dark variant. The light variant of the same row is checked
    // after setDark(false).
    EXPECT_EQ(m.accents()->index(6).data(AppearanceRows::ColorRole).value<QColor>(), QColor(0x0A, 0x84, 0xFF));

    // An equal write must not signal at all, or everything that follows the theme would be redone
    // for nothing.
    QSignalSpy themeWrites(&s.settings, &Settings::themeChanged);
    m.chooseTheme(0); // already Black
    EXPECT_EQ(themeWrites.count(), 0);

    m.chooseTheme(2); // White: the page turns light and the circles take the light column
    // The choice and the lightness reach the model separately: chooseTheme writes the setting,
    // while the page's lightness is handed in through setDark.
    m.setDark(false);
    EXPECT_EQ(s.settings.theme(), SettingEnums::ThemeMode::White);
    EXPECT_EQ(m.accents()->index(6).data(AppearanceRows::ColorRole).value<QColor>(), QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(m.accents()->index(0).data(AppearanceRows::ColorRole).value<QColor>(), QColor(0xFA, 0x2D, 0x48));
    EXPECT_EQ(column(*m.themes(), AppearanceRows::SelectedRole), (QStringList{"false", "false", "true"}));

    m.chooseAccent(4); // Green recolours every preview's accent
    // The row number is cast straight to ThemeMode, so the preview rows have to stay in the order
    // of the enum. Each preview shows Green in its own theme's shade, not in that of the chosen
    // theme.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(m.themes()->index(r).data(AppearanceRows::AccentRole).value<QColor>(),
                  Palette::of(SettingEnums::ThemeMode(r), SettingEnums::Accent::Green).accent);
    EXPECT_EQ(column(*m.accents(), AppearanceRows::NameRole).join(u','),
              QStringLiteral("Music,Pink,Orange,Yellow,Green,Teal,Blue,Indigo,Purple"));
}

TEST(AboutPage, OneTeamCardWithoutATipAndLinksOpen) {
    QList<QUrl> opened;
    // Only "vocals" has a colour here and any other stem gives 0, so the ring check below proves
    // that the ring is drawn in the vocals colour.
    AboutModel m(SettingsDeps{.open = [&opened](const QUrl &u) { opened << u; },
                              .stemColor = [](const QString &stem) { return stem == "vocals" ? 0xFF375Fu : 0u; }},
                 AboutModel::maintainersAt(QStringLiteral("https://example.net/team")));
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.index(0).data(AboutModel::NameRole).toString(), QStringLiteral("Quavora team"));
    EXPECT_FALSE(m.index(0).data(AboutModel::HasTipRole).toBool());
    EXPECT_EQ(m.index(0).data(AboutModel::RingRole).value<QColor>(), QColor(0xFF, 0x37, 0x5F));
    // One letter from each word of the name, in capitals.
    EXPECT_EQ(m.index(0).data(AboutModel::InitialsRole).toString(), QStringLiteral("QT"));
    const QUrl site = m.index(0).data(AboutModel::SiteUrlRole).toUrl();
    EXPECT_TRUE(site.isValid() && !site.isRelative());
    EXPECT_TRUE(m.index(0).data(AboutModel::HasSiteRole).toBool());
    // The row displays the host alone, while the address that gets opened keeps its path.
    EXPECT_EQ(m.index(0).data(AboutModel::SiteValueRole).toString(), QStringLiteral("example.net"));
    m.open(site);
    m.open(QUrl()); // the tip row without an address does nothing
    EXPECT_EQ(opened, QList<QUrl>{site});
}

TEST(AboutPage, TheTipRowLinksATipPageOrSaysItIsComing) {
    QList<AboutModel::Maintainer> people = AboutModel::maintainersAt(QStringLiteral("https://example.net/team"));
    // A copy of a valid entry, so that the name and the tip fields are all that differ between the
    // two cards. Being a copy, it is unaffected when the list grows below.
    AboutModel::Maintainer tipped = people.front();
    tipped.name = QStringLiteral("Someone Tipped");
    tipped.coffee = QUrl(QStringLiteral("https://example.net/tip"));
    tipped.tipTitle = QStringLiteral("Buy Me a Coffee");
    tipped.tipIcon = QStringLiteral("heart.fill");
    people << tipped;
    QList<QUrl> opened;
    AboutModel m(SettingsDeps{.open = [&opened](const QUrl &u) { opened << u; }}, people);
    const struct {
        const char *name;
        int row;
        bool linked;
        QString title, icon, note;
        // QColor built from a plain RGB number ignores the alpha byte and is opaque, so it can be
        // compared with the tile's colour.
        QColor tile;
    } cases[] = {
        {"no tip page: grey, coming", 0, false, "Leave a Tip", "cup.and.saucer.fill", "Coming soon", QColor(0x8E8E93)},
        {"a tip page: its link", 1, true, "Buy Me a Coffee", "heart.fill", "", QColor(0xFF9500)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex i = m.index(c.row);
        EXPECT_EQ(i.data(AboutModel::HasTipRole).toBool(), c.linked);
        EXPECT_EQ(i.data(AboutModel::TipTitleRole).toString(), c.title);
        EXPECT_EQ(i.data(AboutModel::TipIconRole).toString(), c.icon);
        EXPECT_EQ(i.data(AboutModel::TipNoteRole).toString(), c.note);
        EXPECT_EQ(i.data(AboutModel::TipTileRole).value<QColor>(), c.tile);
        EXPECT_TRUE(i.data(AboutModel::HasSiteRole).toBool());
    }
    // The linked row goes first and the grey one second, so the single entry in the list shows
    // both that the link opened and that the empty address did not.
    m.open(m.index(1).data(AboutModel::TipUrlRole).toUrl());
    m.open(m.index(0).data(AboutModel::TipUrlRole).toUrl()); // the grey row has nowhere to go
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.net/tip"))});
}

TEST(AboutPage, TheSiteRowShowsOnlyWithASiteConfigured) {
    // Each text fails in its own way: empty, only blanks, no scheme, a scheme that is not for the
    // web, and a scheme without a host. The card itself remains in every case; only its site row
    // is hidden.
    for (const QString &site : {QString(), QStringLiteral("  "), QStringLiteral("not a site"),
                                QStringLiteral("ftp://example.net"), QStringLiteral("https://")}) {
        SCOPED_TRACE(site.toStdString());
        AboutModel m(SettingsDeps{}, AboutModel::maintainersAt(site));
        EXPECT_FALSE(m.index(0).data(AboutModel::HasSiteRole).toBool());
        EXPECT_TRUE(m.index(0).data(AboutModel::SiteUrlRole).toUrl().isEmpty());
    }
}
