// The downloads and download queue lists over maps set by hand: each card's second line and badge, the
// summary, the sort, coalesced rebuilds and badge-only progress ticks, the menus; the queue's order and
// statuses.
#include "UI/SearchRadioDownloads/DownloadsModel.h"
#include "Core/Settings.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/overlays/SheetActionModel.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/SearchRadioDownloads/DownloadQueueModel.h"
#include "UiRig.h"
#include "support/FakeLibraryFacts.h"
#include "support/TestUtil.h"
#include "support/ui/FakeDownloads.h"
#include "support/ui/FakeLibrary.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
using Kind = DownloadGroup::Kind;

// Test bed for the downloads list. The fakes are declared before the model, which keeps pointers
// into them, so the model is destroyed first and those pointers stay valid for its whole life.
struct Rig {
    UiRig ui;
    FakeDownloads port;
    FakeLibrary lib;
    FakeLibraryFacts facts;
    std::unique_ptr<DownloadsModel> made;

    // Builds the model on first use and returns the same one afterwards. What a test puts into the
    // port before the first call is there when the model is built; what it puts in later needs
    // `announce()`, and then `flush()` or the timer, to show.
    DownloadsModel &model() {
        if (!made) {
            made = std::make_unique<DownloadsModel>(SearchRadioDownloadsDeps{.calls = lib.calls(),
                                                                             .settings = &ui.settings,
                                                                             .player = &ui.player,
                                                                             .facts = &facts,
                                                                             .downloads = &port});
            made->setUi(&ui.ui());
        }
        return *made;
    }
    // Finds a card by its id and returns a copy of its map, with its badge and row number added.
    // Badges come from a role of their own, as a list parallel to the cards, so the same index
    // serves both. Section and song rows give no card with the id and are passed over. An unknown
    // id gives an empty map.
    QVariantMap cardOf(const QString &id) {
        DownloadsModel &m = model();
        for (int r = 0; r < m.rowCount(); ++r) {
            const QVariantList cards = m.index(r).data(DownloadsModel::CardsRole).toList();
            for (int i = 0; i < cards.size(); ++i)
                if (cards.at(i).toMap().value("id").toString() == id) {
                    QVariantMap c = cards.at(i).toMap();
                    c.insert("badge", m.index(r).data(DownloadsModel::BadgesRole).toList().at(i));
                    c.insert("row", r);
                    return c;
                }
        }
        return {};
    }
    QStringList titles() {
        QStringList out;
        for (int r = 0; r < model().rowCount(); ++r)
            if (model().index(r).data(DownloadsModel::KindRole).toInt() == DownloadsModel::SectionKind)
                out << model().index(r).data(DownloadsModel::TitleRole).toString();
        return out;
    }
    // Refreshes the menu before reading it, so the titles match the state at the time of the call.
    // The positions in the returned list are the indexes that `trigger()` takes.
    QStringList menuTitles(SheetActionModel *menu) {
        menu->refresh();
        QStringList out;
        for (const SheetAction &a : menu->items())
            out << a.title;
        return out;
    }
};

// Numbers the keys from 0, so `keys("k", 3)` is k0, k1, k2, and a count of 0 gives an empty list.
QStringList keys(const QString &prefix, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << prefix + QString::number(i);
    return out;
}
} // namespace

TEST(DownloadsModel, SecondLineAndBadge) {
    struct Case {
        const char *name;
        Kind kind;
        QString subtitle;
        // The counts apply to the listed keys from the front: the first `records` of them get a
        // record, the first `done` of those are finished, and the next `failed` carry an error.
        // What is left over is still pending. `records` must not exceed `listed`, or the lookup of
        // a key runs past the end.
        int listed, records, done, failed;
        QHash<QString, float> progress;
        QString line;
        // From 0 to 1 it is the finished share, with the fractions of running songs counted in: 3
        // done plus 0.5 and 0.25 out of 10 gives 0.375. It is -1 where there is no progress to
        // show, for a complete group or one without records, and -2 as soon as a song has failed,
        // even with others still pending. The divisor is the number of records and not of listed
        // keys, so 1 done of 4 records among 6 keys gives 0.25.
        double badge;
    };
    const Case cases[] = {
        {"artist with no records yet", Kind::artist, "Artist", 4, 0, 0, 0, {}, "Artist \u00B7 0 songs", -1},
        {"album with no records yet", Kind::album, "Ann Arbor", 4, 0, 0, 0, {}, "Ann Arbor", -1},
        {"3 of 10 with fractions",
         Kind::album,
         "Ann Arbor",
         10,
         10,
         3,
         0,
         {{"k3", 0.5f}, {"k4", 0.25f}},
         "Ann Arbor \u00B7 3 of 10",
         0.375},
        {"3 of 10, queued at 0",
         Kind::playlist,
         "Playlist",
         10,
         10,
         3,
         0,
         {{"k3", 0.0f}},
         "Playlist \u00B7 3 of 10",
         0.3},
        {"one failed", Kind::playlist, "Playlist", 5, 5, 3, 1, {}, "Playlist \u00B7 1 failed", -2},
        {"complete artist of one song", Kind::artist, "Artist", 1, 1, 1, 0, {}, "Artist \u00B7 1 song", -1},
        {"complete stem playlist",
         Kind::stemPlaylist,
         "Stem Playlist",
         3,
         3,
         3,
         0,
         {},
         "Stem Playlist \u00B7 3 songs",
         -1},
        {"complete album", Kind::album, "Ann Arbor", 2, 2, 2, 0, {}, "Ann Arbor", -1},
        {"keys without records are skipped", Kind::album, "Ann Arbor", 6, 4, 1, 0, {}, "Ann Arbor \u00B7 1 of 4", 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const QStringList listed = keys("k", c.listed);
        for (int i = 0; i < c.records; ++i) {
            // With 3 done and 1 failed out of 5, songs 0 to 2 are finished, 3 has the error and 4
            // is pending.
            const bool failed = i >= c.done && i < c.done + c.failed;
            rig.port.putRecord(listed.at(i), i < c.done,
                               failed ? std::optional<QString>("Server error") : std::nullopt);
        }
        rig.port.putGroup(c.kind, "g", "Group", c.subtitle, listed);
        rig.port.prog = c.progress;
        // This call builds the model, so the records, group and progress set above are seen
        // without an announcement.
        const QVariantMap card = rig.cardOf(DownloadGroup::idOf(c.kind, "g"));
        // An empty map would read as an empty line and a badge of 0, which would hide that the
        // card itself was not found.
        ASSERT_FALSE(card.isEmpty());
        EXPECT_EQ(card.value("line").toString(), c.line);
        EXPECT_NEAR(card.value("badge").toDouble(), c.badge, 1e-6);
    }
}

TEST(DownloadsModel, SummarySectionsAndSort) {
    Rig rig;
    // Checks the model's consistency on its signals for the rest of the test and aborts on a
    // violation. It also makes the model exist while the port is still empty, so everything added
    // below has to arrive through a rebuild.
    QAbstractItemModelTester tester(&rig.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(rig.model().empty());
    EXPECT_EQ(rig.model().rowCount(), 0);
    for (int i = 0; i < 12; ++i)
        rig.port.putRecord("k" + QString::number(i), i < 5);
    // The last argument is the download time. The four groups hold k0 to k5 between them without
    // overlap, which leaves k6 to k11 as loose songs.
    rig.port.putGroup(Kind::album, "al1", "blue Hour", "Ann", keys("k", 3), 1000);
    rig.port.putGroup(Kind::album, "al2", "Amber", "Ann", {"k3"}, 3000);
    rig.port.putGroup(Kind::artist, "ar1", "Zed", "Artist", {"k4"}, 2000);
    rig.port.putGroup(Kind::stemPlaylist, "sp", "Mixes", "Stem Playlist", {"k5"}, 500);
    rig.port.pinned = 840'000'000;
    // Created after the first build, so it counts only the change that follows.
    QSignalSpy shape(&rig.model(), &DownloadsModel::shapeChanged);
    rig.port.announce();
    // Runs the waiting rebuild at once, so the checks need no event loop.
    rig.model().flush();
    EXPECT_EQ(shape.count(), 1);
    EXPECT_FALSE(rig.model().empty());
    // The song count takes in all 12 records, although only 5 of them are finished. The pinned
    // 840,000,000 bytes are shown with one decimal.
    EXPECT_EQ(rig.model().summary(), QStringLiteral("12 songs \u00B7 0.8 GB \u00B7 by download order"));
    // The stem playlist has no section of its own but sits under "Playlists".
    EXPECT_EQ(rig.titles(), (QStringList{"Playlists", "Albums", "Artists", "Other Songs"}));
    // Newest download first within a section.
    const auto order = [&] {
        QStringList ids;
        for (const DownloadsModel::Card &c : rig.model().cards())
            ids << c.group.key;
        return ids;
    };
    // Time orders cards only inside their section: the artist from 2000 still follows the album
    // from 1000.
    EXPECT_EQ(order(), (QStringList{"sp", "al2", "al1", "ar1"}));
    EXPECT_EQ(rig.model().loose()->count(), 12 - 6);
    // A pair never reaches into the next section.
    QList<int> pairs;
    for (int r = 0; r < rig.model().rowCount(); ++r)
        if (rig.model().index(r).data(DownloadsModel::KindRole).toInt() == DownloadsModel::CardPairKind) {
            pairs << int(rig.model().index(r).data(DownloadsModel::CardsRole).toList().size());
            EXPECT_EQ(rig.model().index(r).data(DownloadsModel::BadgesRole).toList().size(), pairs.last());
        }
    // One playlist, two albums, one artist. Pairing the four cards without regard to sections
    // would give two rows of two.
    EXPECT_EQ(pairs, (QList<int>{1, 2, 1}));

    // Any stored value of 1 or more sorts by name, letter case aside.
    rig.ui.settings.setDownloadSort(5);
    rig.model().flush();
    EXPECT_EQ(order(), (QStringList{"sp", "al2", "al1", "ar1"}));
    // This album tells the orders apart. By download time its 9000 would put it first among the
    // albums; by name with case counted, "Cobalt" would come before "blue Hour"; with case ignored
    // it comes last. It lists no keys, so the song count in the summary stays 12.
    rig.port.putGroup(Kind::album, "al3", "Cobalt", "Ann", {}, 9000);
    rig.port.announce();
    rig.model().flush();
    EXPECT_EQ(order(), (QStringList{"sp", "al2", "al1", "al3", "ar1"}));
    EXPECT_EQ(rig.model().summary(), QStringLiteral("12 songs \u00B7 0.8 GB \u00B7 by name"));

    // One record: "1 song".
    EXPECT_EQ(DownloadsModel::summaryText(1, 0, false),
              QStringLiteral("1 song \u00B7 0.0 GB \u00B7 by download order"));
}

TEST(DownloadsModel, OnlyLooseSongs) {
    Rig rig;
    rig.port.putRecord("a", true);
    rig.port.putRecord("b", false);
    EXPECT_EQ(rig.titles(), QStringList{"Other Songs"});
    // Only "a" is finished, yet the unfinished "b" is listed and played as well.
    EXPECT_EQ(rig.model().completed().size(), 1);
    // Each loose song keeps its artist line.
    for (int r = 1; r < rig.model().rowCount(); ++r)
        EXPECT_EQ(rig.model().index(r).data(DownloadsModel::SubtitleRole).toString(), QStringLiteral("Ann Arbor"));
    auto more = std::unique_ptr<SheetActionModel>(rig.model().moreMenu());
    // Without a group there is nothing to update, so "Update All Downloads" is left out and the
    // entry after it moves up by one.
    EXPECT_EQ(rig.menuTitles(more.get()), (QStringList{"View Queue", "Remove All Downloads"}));
    // A tap on the second loose song plays both from it.
    rig.model().playLoose(2);
    ASSERT_EQ(rig.lib.played.size(), 1);
    EXPECT_EQ(rig.lib.played.at(0).size(), 2);
    EXPECT_EQ(rig.lib.playedStart.at(0), 1);
}

// Record and group changes rebuild at most once per coalescing period; progress ticks never rebuild
// and signal only the badge role of the rows whose badge moved.
TEST(DownloadsModel, CoalescedRebuildsAndBadgeTicks) {
    Rig rig;
    for (int g = 0; g < 6; ++g) {
        const QStringList ks = keys("g" + QString::number(g) + "-", 10);
        for (const QString &k : ks)
            rig.port.putRecord(k, false);
        rig.port.putGroup(Kind::album, "al" + QString::number(g), "Album " + QString::number(g), "Ann", ks, g);
    }
    DownloadsModel &m = rig.model();
    // Building the model may count as a rebuild itself, so the checks compare with this value and
    // not with zero.
    const int base = m.rebuilds();
    for (int i = 0; i < 50; ++i)
        rig.port.announce();
    EXPECT_EQ(m.rebuilds(), base); // nothing yet: the changes wait for the timer
    // Waits for exactly one more rebuild. If the fifty announcements caused several before the
    // condition was looked at, the equality would never hold and the wait would fail.
    ASSERT_TRUE(testutil::spinUntil([&] { return m.rebuilds() == base + 1; }));
    // Two more periods give a second, unwanted rebuild the time to show itself.
    testutil::spinFor(2 * DownloadsModel::rebuildEveryMs);
    EXPECT_EQ(m.rebuilds(), base + 1);

    QList<QPair<int, QList<int>>> changes;
    QObject::connect(&m, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &a, const QModelIndex &b, const QList<int> &roles) {
                         // Each signal must cover a single row, since only the first row of the
                         // range is recorded.
                         EXPECT_EQ(a.row(), b.row());
                         changes.append({a.row(), roles});
                     });
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    // One of ten songs at half way gives the card a badge of 0.5 / 10 = 0.05.
    rig.port.prog.insert("g4-0", 0.5f);
    rig.port.tick();
    // The row is looked up because it depends on the sort and the pairing: two albums share a row,
    // and section titles take rows too.
    const int row = rig.cardOf("album:al4").value("row").toInt();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).first, row);
    EXPECT_EQ(changes.at(0).second, QList<int>{DownloadsModel::BadgesRole});
    EXPECT_NEAR(rig.cardOf("album:al4").value("badge").toDouble(), 0.05, 1e-6);
    rig.port.tick(); // no badge moved: no signal
    EXPECT_EQ(changes.size(), 1);
    // A reset would make the view rebuild its rows, which a progress tick must not cost.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(m.rebuilds(), base + 1);
}

TEST(DownloadsModel, CardMenuAndRoutes) {
    Rig rig;
    rig.port.putRecord("a", true);
    rig.port.putRecord("b", false, QStringLiteral("Server error"));
    rig.port.putRecord("c", true);
    // The group lists four keys in four states: "a" and "c" are finished, "b" failed and "d" has
    // no record at all.
    rig.port.putGroup(Kind::playlist, "p1", "Road Trip", "Playlist", {"a", "b", "c", "d"});
    rig.port.putGroup(Kind::artist, "ar", "Ann", "Artist", {});
    DownloadsModel &m = rig.model();
    auto menu = std::unique_ptr<SheetActionModel>(m.cardMenu("playlist:p1"));
    // "Retry Failed Songs" is there because of "b". It takes index 2, so the entries after it
    // stand one place lower than in a menu without failures, such as the artist's further down.
    EXPECT_EQ(rig.menuTitles(menu.get()),
              (QStringList{"Play", "Shuffle", "Retry Failed Songs", "Update Download", "Remove Download"}));
    menu->trigger(0);
    ASSERT_EQ(rig.lib.played.size(), 1);
    EXPECT_EQ(rig.lib.played.at(0).size(), 2); // the done songs, in the group's order
    EXPECT_EQ(rig.lib.played.at(0).at(0).ratingKey, QStringLiteral("a"));
    EXPECT_FALSE(rig.lib.playedShuffled.at(0));
    menu->trigger(2);
    EXPECT_EQ(rig.port.calls, QStringList{"retryFailed"});

    // Nothing done: Play does nothing.
    auto artist = std::unique_ptr<SheetActionModel>(m.cardMenu("artist:ar"));
    EXPECT_EQ(rig.menuTitles(artist.get()), (QStringList{"Play", "Shuffle", "Update Download", "Remove Download"}));
    artist->trigger(0);
    EXPECT_EQ(rig.lib.played.size(), 1);
    auto unknown = std::unique_ptr<SheetActionModel>(m.cardMenu("album:none"));
    // An unknown id gives a menu without entries rather than a null pointer, so callers can
    // refresh and show it unchecked.
    EXPECT_TRUE(rig.menuTitles(unknown.get()).isEmpty());

    const Route pl = m.route("playlist:p1").value<Route>();
    ASSERT_TRUE(pl.playlist());
    // The count is that of the listed keys, including the failed "b" and the recordless "d", not
    // that of the two finished songs.
    EXPECT_EQ(pl.playlist()->trackCount, 4);
    EXPECT_FALSE(pl.playlist()->smart);
    EXPECT_EQ(m.route("artist:ar").value<Route>().kind(), Route::ArtistPage);
    EXPECT_FALSE(m.route("album:none").isValid());

    // "Remove Download" asks first; the group goes on confirmation.
    menu->refresh();
    // Index 4 is "Remove Download" only while the failed song keeps the retry entry in the list,
    // hence the refresh just before.
    menu->trigger(4);
    EXPECT_FALSE(rig.port.calls.contains("removeGroup playlist:p1"));
    rig.ui.overlays().acceptConfirm();
    EXPECT_TRUE(rig.port.calls.contains("removeGroup playlist:p1"));
}

TEST(DownloadsModel, UpdateAllCountsFailures) {
    Rig rig;
    rig.port.putGroup(Kind::album, "al1", "One", "Ann", {});
    rig.port.putGroup(Kind::album, "al2", "Two", "Ann", {});
    // Makes the update of this one group fail. The other has no entry here and succeeds.
    rig.port.updates.insert("album:al2", false);
    auto more = std::unique_ptr<SheetActionModel>(rig.model().moreMenu());
    const QStringList titles = rig.menuTitles(more.get());
    // Must hold before going on, as the entry is triggered by its position.
    ASSERT_EQ(titles, (QStringList{"View Queue", "Update All Downloads", "Remove All Downloads"}));
    // Set up before the trigger so that the message cannot be missed.
    QSignalSpy hud(&rig.ui.overlays(), &Overlays::hudChanged);
    more->trigger(1);
    ASSERT_TRUE(testutil::spinUntil([&] { return hud.count() > 0; }));
    // Both groups were asked, so one failure does not end the run, and the message comes once with
    // the number of failures.
    EXPECT_EQ(rig.port.calls.filter("update ").size(), 2);
    EXPECT_EQ(rig.ui.overlays().hud().text, QStringLiteral("1 couldn't be updated"));
}

TEST(DownloadQueueModel, OrderAndStatuses) {
    FakeDownloads port;
    port.putRecord("w", false, std::nullopt, 1000);
    port.putRecord("d", false, std::nullopt, 3000);
    port.putRecord("q", false, std::nullopt, 2000);
    // An error that is present but has no text still means failed: what counts is that the
    // optional holds a value. The line then ends right after its separator.
    port.putRecord("f", false, QString(), 500);
    port.putRecord("c1", true, std::nullopt, 100, true);
    port.putRecord("c2", true, std::nullopt, 200);
    // The percentage is cut off, not rounded, so 0.999 reads 99% and a song does not show 100%
    // while it is still running.
    port.prog.insert("d", 0.999f);
    // A progress of 0 counts as not begun: the song reads "Waiting" and its bar is -1, the same as
    // for "w", which has no progress entry.
    port.prog.insert("q", 0.0f);
    DownloadQueueModel m(SearchRadioDownloadsDeps{.downloads = &port});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList rows;
    for (int r = 0; r < m.rowCount(); ++r)
        rows << m.index(r).data(DownloadQueueModel::KeyRole).toString() + "|" +
                    m.index(r).data(DownloadQueueModel::SectionRole).toString() + "|" +
                    m.index(r).data(DownloadQueueModel::LineRole).toString() + "|" +
                    QString::number(m.index(r).data(DownloadQueueModel::ProgressRole).toDouble());
    // The sections run in opposite directions. Songs in progress go from oldest to newest (1000,
    // 2000, 3000), the order in which they queued, while completed ones go from newest to oldest
    // (200 before 100). Each section's title carries its own count.
    EXPECT_EQ(rows, (QStringList{
                        "w|In Progress \u00B7 3|Ann Arbor \u00B7 Waiting|-1",
                        "q|In Progress \u00B7 3|Ann Arbor \u00B7 Waiting|-1",
                        "d|In Progress \u00B7 3|Ann Arbor \u00B7 Downloading 99%|0.999",
                        "f|Failed \u00B7 1|Ann Arbor \u00B7 |-1",
                        "c2|Completed \u00B7 2|Ann Arbor \u00B7 Done|-1",
                        "c1|Completed \u00B7 2|Ann Arbor \u00B7 Done \u00B7 stems|-1",
                    }));
    EXPECT_TRUE(m.hasFailed());
    m.retryFailed();
    EXPECT_EQ(port.calls, QStringList{"retryFailed"});

    // A tick moves only the rows whose status changed, and only their status and bar.
    QList<int> changed;
    QObject::connect(&m, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &a, const QModelIndex &, const QList<int> &roles) {
                         changed << a.row();
                         EXPECT_EQ(roles, (QList<int>{DownloadQueueModel::LineRole, DownloadQueueModel::ProgressRole}));
                     });
    // Row 1 is "q". Only it goes from waiting to 42%, so "d", whose progress stays the same, must
    // not be signalled.
    port.prog.insert("q", 0.42f);
    port.tick();
    EXPECT_EQ(changed, QList<int>{1});
    EXPECT_EQ(m.index(1).data(DownloadQueueModel::LineRole).toString(),
              QStringLiteral("Ann Arbor \u00B7 Downloading 42%"));

    FakeDownloads none;
    DownloadQueueModel emptyModel(SearchRadioDownloadsDeps{.downloads = &none});
    EXPECT_TRUE(emptyModel.empty());
    EXPECT_FALSE(emptyModel.hasFailed());
}

TEST(DownloadQueueModel, ShownStartsOneRefresh) {
    FakeDownloads port;
    DownloadQueueModel m(SearchRadioDownloadsDeps{.downloads = &port});
    m.start();
    // Dropped rather than queued: after the first refresh ends no second one follows by itself.
    m.start(); // while the first runs
    EXPECT_EQ(port.refreshes, 1);
    // Lets the first refresh finish in the event loop, after which `start()` works again.
    testutil::spinFor(10);
    m.start();
    EXPECT_EQ(port.refreshes, 2);
}

TEST(DownloadsModel, SortSheetAndRefreshWhenShown) {
    Rig rig;
    rig.port.putGroup(Kind::album, "al1", "One", "Ann", {});
    rig.model().showSort();
    // A copy, so it has to be fetched again after the sheet is reopened to see the moved check
    // mark.
    OverlayActions shown = rig.ui.overlays().actions();
    EXPECT_EQ(shown.title, QStringLiteral("Sort By"));
    ASSERT_EQ(shown.items.size(), 2);
    EXPECT_EQ(shown.items.at(0).title, QStringLiteral("\u2713 Download Order"));
    EXPECT_EQ(shown.items.at(1).title, QStringLiteral("Name"));
    // Runs the entry as a tap would. It stores 1, the value for sorting by name, and the mark is
    // placed from that setting when the sheet is next built.
    shown.items.at(1).run();
    EXPECT_EQ(rig.ui.settings.downloadSort(), 1);
    rig.ui.overlays().dismissActions();
    rig.model().showSort();
    shown = rig.ui.overlays().actions();
    ASSERT_EQ(shown.items.size(), 2);
    EXPECT_EQ(shown.items.at(0).title, QStringLiteral("Download Order"));
    EXPECT_EQ(shown.items.at(1).title, QStringLiteral("\u2713 Name"));

    // Shown twice while one refresh runs: one refresh.
    rig.model().start();
    rig.model().start();
    EXPECT_EQ(rig.port.refreshes, 1);
    // The end of a refresh is not signalled here, so the condition itself keeps calling `start()`.
    // Calls made while the refresh runs are ignored, and the first one after it brings the count
    // to 2.
    ASSERT_TRUE(testutil::spinUntil([&] {
        rig.model().start();
        return rig.port.refreshes == 2;
    }));
}
