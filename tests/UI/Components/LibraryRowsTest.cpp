/*
 * Checks what library rows show: a song row's playing, download and stem state, the stem flag of
 * an album or artist, and the list and grid models built on them. The tests set facts and player
 * state on fakes, which signal their changes, and then read roles or texts back. Signals are
 * compared as row ranges with their roles, so a model that refreshes too much fails as surely as
 * one that refreshes too little. Most model tests also run Qt's model tester in its fatal mode.
 */
#include "UI/Components/marks/StemFlag.h"
#include "UI/Components/rows/AlbumGridModel.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Components/rows/TrackRowState.h"
#include "support/FakeLibraryFacts.h"
#include "support/FakePlayer.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Makes a song whose title and artist are derived from its key. The part file is left unset when
// no path is given, rather than set to an empty path.
Track song(const QString &key, const QString &file = {}) {
    Track t;
    t.ratingKey = key;
    t.title = QStringLiteral("Song ") + key;
    t.artist = QStringLiteral("Artist ") + key;
    if (!file.isEmpty())
        t.partFile = file;
    return t;
}

// Declared before the model in each test that uses both, so the fakes outlive the model that
// points at them.
struct Rig {
    FakeLibraryFacts facts;
    FakePlayer player;
};

// dataChanged signals as (first row, last row, roles).
struct Change {
    // Both rows are inclusive, so a change to one row has first equal to last. The defaulted
    // comparison takes the roles as an ordered list: the same roles in another order do not match.
    int first, last;
    QList<int> roles;
    bool operator==(const Change &) const = default;
};
// Unpacks each recorded signal into its top row, bottom row and roles, so a test can compare the
// full sequence of signals at once.
QList<Change> changes(const QSignalSpy &spy) {
    QList<Change> out;
    for (const QList<QVariant> &args : spy)
        out.append({args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row(), args.at(2).value<QList<int>>()});
    return out;
}
} // namespace

TEST(TrackRowState, Derive) {
    struct Case {
        const char *name;
        std::function<void(Rig &)> setup;
        TrackRowState want;
        bool findCalled;
    };
    const auto base = [](Rig &) {};
    // Each case starts from fresh fakes and derives the row of song "a". The last field tells
    // whether the song should be looked up in the stem index at all.
    const Case cases[] = {
        {"nothing known", base, {}, false},
        {"current, paused", [](Rig &r) { r.player.setCurrent(QStringLiteral("a")); }, {.current = true}, false},
        {"current, play wanted",
         [](Rig &r) {
             r.player.setCurrent(QStringLiteral("a"));
             r.player.setPlayWhenReady(true);
         },
         {.current = true, .playing = true},
         false},
        {"another song playing",
         [](Rig &r) {
             r.player.setCurrent(QStringLiteral("b"));
             r.player.setPlayWhenReady(true);
         },
         {},
         false},
        {"empty index: no tag, no match tried",
         [](Rig &r) {
             // The first argument marks the index as empty. The failed state set next must then
             // stay hidden, because without an index nothing can be said about the song's stems.
             r.facts.setIndex(true);
             r.facts.setState(QStringLiteral("a"), StemState::failed);
         },
         {},
         false},
        {"index holds the song", [](Rig &r) { r.facts.setIndex(false, {QStringLiteral("a")}); }, {}, true},
        {"unmatched",
         [](Rig &r) { r.facts.setIndex(false, {QStringLiteral("z")}); },
         {.stemTag = QStringLiteral("NO STEMS")},
         true},
        {"stemming",
         [](Rig &r) {
             // The index is not empty but does not hold the song, so the tag comes from its state.
             // With no state set, the same setup gives NO STEMS, as in the case above.
             r.facts.setIndex(false);
             r.facts.setState(QStringLiteral("a"), StemState::stemming);
         },
         {.stemTag = QStringLiteral("STEMMING")},
         true},
        {"queued",
         [](Rig &r) {
             r.facts.setIndex(false);
             r.facts.setState(QStringLiteral("a"), StemState::queued);
         },
         {.stemTag = QStringLiteral("QUEUED")},
         true},
        {"failed",
         [](Rig &r) {
             r.facts.setIndex(false);
             r.facts.setState(QStringLiteral("a"), StemState::failed);
         },
         {.stemTag = QStringLiteral("FAILED")},
         true},
        {"progress: ring", [](Rig &r) { r.facts.setProgress(QStringLiteral("a"), 0.25f); }, {.progress = 0.25f}, false},
        {"progress over a done record: ring, no mark",
         [](Rig &r) {
             // A song may be recorded as done while a new download of it runs. The progress wins,
             // and the downloaded mark returns once the progress is gone.
             r.facts.setDone(QStringLiteral("a"), true);
             r.facts.setProgress(QStringLiteral("a"), 0.5f);
         },
         {.progress = 0.5f},
         false},
        {"done without progress: mark",
         [](Rig &r) { r.facts.setDone(QStringLiteral("a"), true); },
         {.downloaded = true},
         false},
        {"another song's download", [](Rig &r) { r.facts.setDone(QStringLiteral("b"), true); }, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        c.setup(r);
        // Setup may have caused lookups of its own; clearing the counter here leaves just those
        // made by derive().
        r.facts.finds = 0;
        EXPECT_EQ(TrackRowState::derive(song(QStringLiteral("a")), r.facts, r.player), c.want);
        EXPECT_EQ(r.facts.finds > 0, c.findCalled);
    }
}

TEST(StemFlag, Text) {
    struct Case {
        const char *name;
        bool ready;
        std::optional<Coverage> cov;
        const char *text;
    };
    // The flag is for gaps: full coverage, 0 of 0, missing coverage and data that is not ready all
    // give an empty text. A count above the total, 13 of 12, is taken as full.
    const Case cases[] = {
        {"all of them", true, Coverage{12, 12}, ""},   {"none of them", true, Coverage{12, 0}, "NO STEMS"},
        {"some", true, Coverage{12, 5}, "5/12 STEMS"}, {"more than all", true, Coverage{12, 13}, ""},
        {"no songs", true, Coverage{0, 0}, ""},        {"no coverage", true, std::nullopt, ""},
        {"not ready", false, Coverage{12, 5}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StemFlag::text(c.ready, c.cov), QLatin1String(c.text));
    }
}

TEST(StemFlag, FollowsCoverage) {
    FakeLibraryFacts facts;
    StemFlag flag(&facts);
    QSignalSpy spy(&flag, &StemFlag::textChanged);
    flag.setArtist(true);
    flag.setKey(QStringLiteral("ar"));
    EXPECT_EQ(flag.text(), QString());
    // The first map is for albums and the second for artists. The same key "ar" is put in both
    // with different counts, so the text shows which map was read.
    facts.setCoverage(true, {{QStringLiteral("ar"), Coverage{3, 0}}}, {{QStringLiteral("ar"), Coverage{4, 1}}});
    EXPECT_EQ(flag.text(), QStringLiteral("1/4 STEMS"));
    flag.setArtist(false);
    EXPECT_EQ(flag.text(), QStringLiteral("NO STEMS"));
    // The two signals are the step from empty to 1/4 STEMS and the one from there to NO STEMS.
    // Setting the artist flag and the key before any coverage was known left the text empty and so
    // signalled nothing.
    EXPECT_EQ(spy.count(), 2);
}

TEST(AlbumGridModel, LayoutByColumns) {
    struct Case {
        int columns;
        AlbumGridModel::Layout want;
    };
    // One and two columns share a layout. At three the first number falls from 16 to 10, and at
    // four the second falls from 18 to 12 and the flag turns on.
    const Case cases[] = {
        {1, {16, 18, false}}, {2, {16, 18, false}}, {3, {10, 18, false}}, {4, {10, 12, true}}, {5, {10, 12, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(AlbumGridModel::layoutFor(c.columns), c.want);
    }
    // The cast gives the null pointer a type, so the constructor taking library facts is the one
    // chosen. The column count can be tested without any facts.
    AlbumGridModel m(static_cast<LibraryFacts *>(nullptr));
    m.setColumns(0);
    EXPECT_EQ(m.columns(), 1);
}

TEST(AlbumGridModel, SecondLineAndFlags) {
    FakeLibraryFacts facts;
    AlbumGridModel m(&facts);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Album withYear{.ratingKey = QStringLiteral("al1"),
                   .title = QStringLiteral("One"),
                   .artist = QStringLiteral("A"),
                   .year = 1999};
    Album bare{.ratingKey = QStringLiteral("al2"), .title = QStringLiteral("Two"), .artist = QStringLiteral("B")};
    m.setAlbums({withYear, bare});
    const auto line = [&](int row) { return m.index(row).data(AlbumGridModel::SubtitleRole).toString(); };
    // The artist is hidden at first, so the year fills the line. Once artists are shown, the
    // artist takes its place.
    EXPECT_EQ(line(0), QStringLiteral("1999"));
    EXPECT_EQ(line(1), QString()); // neither subtitle, nor artist, nor year: no second line
    m.setShowArtist(true);
    EXPECT_EQ(line(0), QStringLiteral("A"));
    // A subtitle function has the first say for each album. Returning nullopt leaves the album to
    // the usual rule, so "al1" keeps its artist while "al2" gets its own text.
    m.setSubtitle([](const Album &a) -> std::optional<QString> {
        return a.ratingKey == QLatin1String("al2") ? std::optional<QString>(QStringLiteral("12 songs")) : std::nullopt;
    });
    EXPECT_EQ(line(0), QStringLiteral("A"));
    EXPECT_EQ(line(1), QStringLiteral("12 songs"));

    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    facts.setCoverage(true, {{QStringLiteral("al1"), Coverage{10, 4}}});
    // New coverage is signalled as one range over both rows with just the flag's role, although
    // "al2" has no coverage and its flag stays empty.
    ASSERT_EQ(changes(spy), (QList<Change>{{0, 1, {AlbumGridModel::StemFlagRole}}}));
    EXPECT_EQ(m.index(0).data(AlbumGridModel::StemFlagRole).toString(), QStringLiteral("4/10 STEMS"));
    EXPECT_EQ(m.index(1).data(AlbumGridModel::StemFlagRole).toString(), QString());
}

TEST(TrackListModel, CurrentInEveryRowOfItsKey) {
    Rig r;
    TrackListModel m(&r.player, &r.facts);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Key "a" stands in rows 0 and 2 on purpose: a list may hold a song twice, and both rows must
    // follow the player.
    m.setTracks({song("a"), song("b"), song("a"), song("c")});
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    r.player.setCurrent(QStringLiteral("a"));
    const QList<int> both{TrackListModel::CurrentRole, TrackListModel::PlayingRole};
    // Two separate signals, as the rows are not neighbours; one range from 0 to 2 would also
    // refresh row 1. The playing role is included although play is not wanted yet and the value
    // stays false.
    EXPECT_EQ(changes(spy), (QList<Change>{{0, 0, both}, {2, 2, both}}));
    for (int row : {0, 2})
        EXPECT_TRUE(m.index(row).data(TrackListModel::CurrentRole).toBool());
    EXPECT_FALSE(m.index(1).data(TrackListModel::CurrentRole).toBool());
    EXPECT_FALSE(m.index(0).data(TrackListModel::PlayingRole).toBool());

    spy.clear();
    r.player.setPlayWhenReady(true);
    EXPECT_EQ(changes(spy),
              (QList<Change>{{0, 0, {TrackListModel::PlayingRole}}, {2, 2, {TrackListModel::PlayingRole}}}));
    EXPECT_TRUE(m.index(2).data(TrackListModel::PlayingRole).toBool());

    spy.clear();
    r.player.setCurrent(QStringLiteral("c"));
    // The two rows that lose the song and the one that gains it are signalled from the top down.
    // Play is still wanted, so row 3 is playing at once.
    EXPECT_EQ(changes(spy), (QList<Change>{{0, 0, both}, {2, 2, both}, {3, 3, both}}));
    EXPECT_FALSE(m.index(0).data(TrackListModel::CurrentRole).toBool());
    EXPECT_TRUE(m.index(3).data(TrackListModel::PlayingRole).toBool());
}

TEST(TrackListModel, ProgressTickSignalsOnlyItsRows) {
    Rig r;
    TrackListModel m(&r.player, &r.facts);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<Track> tracks;
    for (int i = 0; i < 50; ++i)
        tracks << song(QString::number(i));
    // A second entry for key "7" lands in row 50, far from row 7, so a lookup that stops at the
    // first match would miss it.
    tracks << song(QStringLiteral("7"));
    m.setTracks(tracks);
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    r.facts.setDone(QStringLiteral("7"), true);
    r.facts.setProgress(QStringLiteral("7"), 0.4f);
    const QList<int> dl{TrackListModel::ProgressRole, TrackListModel::DownloadedRole};
    // Setting the done record and setting the progress each signal rows 7 and 50, which makes four
    // signals. Both download roles go along each time, since progress decides whether the
    // downloaded mark shows.
    EXPECT_EQ(changes(spy), (QList<Change>{{7, 7, dl}, {50, 50, dl}, {7, 7, dl}, {50, 50, dl}}));
    // The expected value goes through the same float, because 0.4f widened to double is not equal
    // to 0.4.
    EXPECT_DOUBLE_EQ(m.index(50).data(TrackListModel::ProgressRole).toDouble(), double(0.4f));
    EXPECT_FALSE(m.index(50).data(TrackListModel::DownloadedRole).toBool());
    // A row without a download reports -1, which keeps it apart from a download that stands at 0.
    EXPECT_DOUBLE_EQ(m.index(8).data(TrackListModel::ProgressRole).toDouble(), -1.0);

    spy.clear();
    r.facts.setProgress(QStringLiteral("7"), std::nullopt);
    EXPECT_EQ(spy.count(), 2);
    // The done record was there all along; with the progress cleared it shows again.
    EXPECT_TRUE(m.index(7).data(TrackListModel::DownloadedRole).toBool());
    spy.clear();
    r.facts.setProgress(QStringLiteral("not listed"), 0.1f);
    EXPECT_EQ(spy.count(), 0);
}

TEST(TrackListModel, StemChangeRefreshesTheTagInOneSignal) {
    Rig r;
    TrackListModel m(&r.player, &r.facts);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setTracks({song("a", "/m/a.flac"), song("b", "/m/b.flac"), song("c")});
    EXPECT_EQ(r.facts.finds, 0); // building the list matches nothing
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    r.facts.setIndex(false, {QStringLiteral("a")});
    // A new index can change the tag of any song, so the whole list is covered by one range
    // instead of one signal per row.
    EXPECT_EQ(changes(spy), (QList<Change>{{0, 2, {TrackListModel::StemTagRole}}}));
    EXPECT_EQ(m.index(0).data(TrackListModel::StemTagRole).toString(), QString());
    EXPECT_EQ(m.index(1).data(TrackListModel::StemTagRole).toString(), QStringLiteral("NO STEMS"));
    // The index still lacks "b", but a known state is more telling than NO STEMS and replaces it.
    r.facts.setState(QStringLiteral("b"), StemState::queued);
    EXPECT_EQ(m.index(1).data(TrackListModel::StemTagRole).toString(), QStringLiteral("QUEUED"));
}

TEST(TrackListModel, TextsAndNumbers) {
    Rig r;
    TrackListModel m(&r.player, &r.facts);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // An entry is a song with an optional number and an optional subtitle of its own. A missing
    // number reads as 0.
    m.setEntries({{song("a"), 3, std::nullopt}, {song("b"), std::nullopt, QStringLiteral("Live")}});
    const auto sub = [&](int row) { return m.index(row).data(TrackListModel::SubtitleRole).toString(); };
    EXPECT_EQ(m.index(0).data(TrackListModel::NumberRole).toInt(), 3);
    EXPECT_EQ(m.index(1).data(TrackListModel::NumberRole).toInt(), 0);
    EXPECT_EQ(sub(0), QString()); // no art: no artist line
    EXPECT_EQ(sub(1), QStringLiteral("Live"));
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    m.setShowArt(true);
    // Showing art brings in the artist line, so the subtitles are signalled for the whole list. An
    // entry's own subtitle, "Live", still wins over the artist.
    EXPECT_EQ(changes(spy), (QList<Change>{{0, 1, {TrackListModel::SubtitleRole}}}));
    EXPECT_EQ(sub(0), QStringLiteral("Artist a"));
    EXPECT_EQ(sub(1), QStringLiteral("Live"));
}
