// The library lists' pieces: sort choices and their stored state, the stems filter, the A-Z index and
// the songs list's paging against an in-memory library and against a fake Plex server.
#include "Core/Http.h"
#include "Core/Settings.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Plex/TaggedKey.h"
#include "UI/Components/lists/KeyedLoad.h"
#include "UI/Components/lists/SortOption.h"
#include "UI/Components/lists/SortState.h"
#include "UI/Components/lists/StemsFilter.h"
#include "UI/Library/AlbumsModel.h"
#include "UI/Library/ArtistsModel.h"
#include "UI/Library/GenreAlbumsModel.h"
#include "UI/Library/GenresModel.h"
#include "UI/Library/LetterIndex.h"
#include "UI/Library/SongsModel.h"
#include "support/FakeJellyfin.h"
#include "support/FakeLibraryFacts.h"
#include "support/FakePeer.h"
#include "support/FakePlayer.h"
#include "support/FakePlex.h"
#include "support/OddPages.h"
#include "support/TestUtil.h"
#include "support/ui/FakeLibrary.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>

namespace {
// A settings store in a temporary directory of its own, so that no test sees another's keys. The
// directory is declared first because the settings are built from its path; members are destroyed
// in reverse order, so the settings go before the directory is deleted.
struct Store {
    QTemporaryDir dir;
    Settings settings{dir.path()};
};
} // namespace

// Every option of the five tables, in menu order, with its parameter as chosen and flipped.
TEST(SortOption, ParamOfEveryTable) {
    // One list's table. The three string lists run parallel to the table's rows, so adding,
    // removing or moving an option means changing the same position in each of them.
    struct Case {
        const char *list;
        QStringList titles;
        QStringList natural; // reversed off
        QStringList flipped; // reversed on
    };
    // A sort over several fields flips only its first one: reversed, the key becomes
    // artist.titleSort:desc while album.titleSort and the fields after it stay ascending, so
    // albums still read in order under each artist.
    const QString artistKey =
        QStringLiteral("artist.titleSort,album.titleSort,album.index,album.id,track.absoluteIndex");
    const QString albumKey = QStringLiteral("album.titleSort,album.index,album.id,track.absoluteIndex");
    // Options differ in their natural direction. Title starts ascending and gains ":desc" when
    // flipped; Date Added starts as addedAt:desc and loses the mark when flipped. Random has no
    // direction, so both columns hold the same text.
    const Case cases[] = {
        {"songs",
         {"Title", "Artist", "Album", "Date Added", "Last Played", "Plays", "Rating", "Duration", "Random"},
         {"titleSort", artistKey, albumKey, "addedAt:desc", "lastViewedAt:desc", "viewCount:desc", "userRating:desc",
          "duration:desc", "random"},
         {"titleSort:desc", "artist.titleSort:desc,album.titleSort,album.index,album.id,track.absoluteIndex",
          "album.titleSort:desc,album.index,album.id,track.absoluteIndex", "addedAt", "lastViewedAt", "viewCount",
          "userRating", "duration", "random"}},
        {"albums",
         {"Title", "Artist", "Year", "Release Date", "Date Added", "Last Played", "Plays", "Rating", "Random"},
         {"titleSort", "artist.titleSort,year", "year:desc", "originallyAvailableAt:desc", "addedAt:desc",
          "lastViewedAt:desc", "viewCount:desc", "userRating:desc", "random"},
         {"titleSort:desc", "artist.titleSort:desc,year", "year", "originallyAvailableAt", "addedAt", "lastViewedAt",
          "viewCount", "userRating", "random"}},
        {"artists",
         {"Name", "Date Added", "Last Played", "Plays", "Rating", "Random"},
         {"titleSort", "addedAt:desc", "lastViewedAt:desc", "viewCount:desc", "userRating:desc", "random"},
         {"titleSort:desc", "addedAt", "lastViewedAt", "viewCount", "userRating", "random"}},
        {"playlists",
         {"Title", "Date Added", "Last Updated", "Last Played", "Plays", "Duration", "Random"},
         {"titleSort", "addedAt:desc", "updatedAt:desc", "lastViewedAt:desc", "viewCount:desc", "duration:desc",
          "random"},
         {"titleSort:desc", "addedAt", "updatedAt", "lastViewedAt", "viewCount", "duration", "random"}},
        {"stemPlaylists",
         {"Title", "Date Added", "Last Updated", "Songs", "Duration", "Random"},
         {"title", "created:desc", "updated:desc", "count:desc", "duration:desc", "random"},
         {"title:desc", "created", "updated", "count", "duration", "random"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        const QList<SortOption> &table = SortOption::table(QString::fromLatin1(c.list));
        // The sizes must agree before the loop, which indexes the expected titles by the table's
        // own rows.
        ASSERT_EQ(table.size(), c.titles.size());
        for (int i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(table[i].title, c.titles[i]);
            EXPECT_EQ(table[i].param(false), c.natural[i]);
            EXPECT_EQ(table[i].param(true), c.flipped[i]);
        }
    }
    EXPECT_TRUE(SortOption::table(QStringLiteral("nothing")).isEmpty());
    // Empty pieces of a key are dropped before the first field is marked.
    EXPECT_EQ((SortOption{"x", ",a,,b", false, "", ""}.param(true)), QStringLiteral("a:desc,b"));
}

// Picking from what is stored: the effective index, the flip, the token, the menu's marks.
TEST(SortState, Pick) {
    // One history of the sort menu: what the store holds at the start, the rows picked in order,
    // then the state that must result.
    struct Case {
        const char *name;
        QJsonValue storedIndex; // undefined: nothing stored
        QJsonValue storedRev;
        QList<int> picks;
        // The effective row, which can differ from the stored one: a stored 9 is past the songs
        // list's nine options (0 to 8) and gives 0.
        int index;
        bool reversed;
        QString param;
        QJsonValue indexAfter; // what the store holds then
        QString symbol;        // of the effective row
    };
    const QJsonValue none;
    // Picking a new row takes its natural direction, and picking the effective row again flips it.
    // So {3, 3, 1} ends on row 1 unflipped. With 9 stored, row 0 is already effective, so picking
    // it flips the direction and leaves the stored 9 as it was.
    const Case cases[] = {
        {"nothing stored", none, none, {}, 0, false, "titleSort", none, "chevron.up"},
        {"date added", none, none, {3}, 3, false, "addedAt:desc", 3, "chevron.down"},
        {"date added twice", none, none, {3, 3}, 3, true, "addedAt", 3, "chevron.up"},
        {"another after a flip",
         none,
         none,
         {3, 3, 1},
         1,
         false,
         "artist.titleSort,album.titleSort,album.index,album.id,track.absoluteIndex",
         1,
         "chevron.up"},
        {"stored -1 reads as the first", -1, none, {}, 0, false, "titleSort", -1, "chevron.up"},
        {"stored -1, first picked flips", -1, none, {0}, 0, true, "titleSort:desc", -1, "chevron.down"},
        {"past the end reads as the first", 9, none, {}, 0, false, "titleSort", 9, "chevron.up"},
        {"past the end, first picked flips", 9, none, {0}, 0, true, "titleSort:desc", 9, "chevron.down"},
        {"a text reads as the first", "3", none, {}, 0, false, "titleSort", "3", "chevron.up"},
        {"a fraction reads as the first", 2.5, none, {}, 0, false, "titleSort", 2.5, "chevron.up"},
        {"a text flip reads as off", 3, "yes", {}, 3, false, "addedAt:desc", 3, "chevron.down"},
        {"random flips on a second pick", none, none, {8, 8}, 8, true, "random", 8, "chevron.down"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        if (!c.storedIndex.isUndefined())
            s.settings.setValue(QStringLiteral("sort.songs"), c.storedIndex);
        if (!c.storedRev.isUndefined())
            s.settings.setValue(QStringLiteral("sort.songs.rev"), c.storedRev);
        // Built after the store is filled, because these cases are about what a state reads from
        // values that are already there.
        SortState state(&s.settings, QStringLiteral("songs"));
        // Checks the model's contract as its signals arrive. In Fatal mode a breach ends the whole
        // test program instead of being recorded as one failed expectation.
        QAbstractItemModelTester tester(&state, QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (int p : c.picks)
            state.pick(p);
        EXPECT_EQ(state.chosen(), c.index);
        EXPECT_EQ(state.reversed(), c.reversed);
        EXPECT_EQ(state.param(), c.param);
        // The token carries the flip besides the key. For Random this is the one difference: the
        // key is "random" both ways, but the tokens are "random|false" and "random|true".
        EXPECT_EQ(state.token(), c.param + (c.reversed ? "|true" : "|false"));
        EXPECT_EQ(state.isDefault(), c.index == 0 && !c.reversed);
        EXPECT_EQ(s.settings.value(QStringLiteral("sort.songs")), c.indexAfter);
        EXPECT_EQ(state.data(state.index(c.index), SortState::SymbolRole).toString(), c.symbol);
        // The chevron marks the effective row alone; a symbol on a second row would show two sorts
        // as chosen.
        for (int r = 0; r < state.rowCount(); ++r)
            if (r != c.index)
                EXPECT_TRUE(state.data(state.index(r), SortState::SymbolRole).toString().isEmpty());
    }
}

// Two states over the same settings and list name stand for two views of one list: a pick in one
// has to reach the other through the store.
TEST(SortState, DirectionAndSharing) {
    Store s;
    SortState a(&s.settings, QStringLiteral("songs"));
    SortState b(&s.settings, QStringLiteral("songs"));
    QSignalSpy bChanged(&b, &SortState::changed);
    a.pick(3); // "Date Added": natural descending
    // The labels name the two directions in terms of the chosen option, so for a date they speak
    // of age.
    EXPECT_EQ(a.upLabel(), QStringLiteral("Oldest First"));
    EXPECT_EQ(a.downLabel(), QStringLiteral("Newest First"));
    EXPECT_TRUE(a.descending());
    // Another state of the list follows once, after the writer's turn, though the pick wrote two keys.
    ASSERT_TRUE(testutil::spinUntil([&] { return b.chosen() == 3; }));
    // Keeps the event loop going a little longer, so that a second signal for the second written
    // key would be counted below.
    testutil::spinFor(20);
    EXPECT_EQ(bChanged.count(), 1);
    QSignalSpy aChanged(&a, &SortState::changed);
    a.setDescending(true); // already so: nothing
    EXPECT_EQ(aChanged.count(), 0);
    // Date Added is descending by nature, so asking for ascending is stored as a flip: reversed
    // becomes true and the key drops its ":desc".
    a.setDescending(false);
    EXPECT_TRUE(a.reversed());
    EXPECT_EQ(a.param(), QStringLiteral("addedAt"));
    ASSERT_TRUE(testutil::spinUntil([&] { return b.param() == a.param(); }));
    testutil::spinFor(20);
    EXPECT_EQ(bChanged.count(), 2);
    // Another list keeps its own keys.
    SortState albums(&s.settings, QStringLiteral("albums"));
    EXPECT_TRUE(albums.isDefault());
}

// The filter's rule over its inputs: switch x index empty x coverage ready x entry present.
TEST(StemsFilter, Rule) {
    // One combination of the filter's inputs with the mode it leads to, and whether a song and a
    // counted item (an album or an artist) stay visible.
    struct Case {
        const char *name;
        bool stemsOnly, noStems, indexEmpty, ready;
        std::optional<Coverage> cov;
        bool songHasStems;
        StemsFilter::Mode mode;
        bool keepsSong, keepsAlbum;
    };
    // The second number decides here. With 1 the item passes Stems Only and fails No Stems; with 0
    // it is the other way round.
    const Coverage some{10, 1}, none{10, 0};
    // Three rules show in the rows. An empty index turns the filter off whichever switch is on.
    // Coverage that is not ready lets albums and artists through, while songs are still judged by
    // the index. Once coverage is ready, a missing entry counts like one with no stems.
    const Case cases[] = {
        {"both off", false, false, false, true, some, true, StemsFilter::Off, true, true},
        {"stems only, empty index", true, false, true, true, none, false, StemsFilter::Off, true, true},
        {"no stems, empty index", false, true, true, true, some, true, StemsFilter::Off, true, true},
        {"stems only, song with", true, false, false, true, some, true, StemsFilter::StemsOnly, true, true},
        {"stems only, song without", true, false, false, true, none, false, StemsFilter::StemsOnly, false, false},
        {"stems only, coverage not ready", true, false, false, false, none, false, StemsFilter::StemsOnly, false, true},
        {"stems only, no entry", true, false, false, true, std::nullopt, false, StemsFilter::StemsOnly, false, false},
        {"no stems, song with", false, true, false, true, some, true, StemsFilter::NoStems, false, false},
        {"no stems, song without", false, true, false, true, none, false, StemsFilter::NoStems, true, true},
        {"no stems, no entry", false, true, false, true, std::nullopt, false, StemsFilter::NoStems, true, true},
        {"no stems, coverage not ready", false, true, false, false, some, true, StemsFilter::NoStems, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // First the rule as plain functions over their inputs, without settings or library facts.
        const StemsFilter::Mode m = StemsFilter::modeOf(c.stemsOnly, c.noStems, c.indexEmpty);
        EXPECT_EQ(m, c.mode);
        EXPECT_EQ(StemsFilter::keepsSong(m, c.songHasStems), c.keepsSong);
        EXPECT_EQ(StemsFilter::keepsCounted(m, c.ready, c.cov), c.keepsAlbum);

        // The same through the services.
        Store s;
        FakeLibraryFacts facts;
        facts.setIndex(c.indexEmpty, c.songHasStems ? QSet<QString>{QStringLiteral("t")} : QSet<QString>{});
        QHash<QString, Coverage> covs;
        if (c.cov)
            covs.insert(QStringLiteral("a"), *c.cov);
        // The same coverage goes into both maps, and the album and the artist below share the key
        // "a", so one expected value serves both.
        facts.setCoverage(c.ready, covs, covs);
        s.settings.setStemsOnly(c.stemsOnly);
        s.settings.setNoStems(c.noStems);
        // The filter object has to reach the same verdicts from the switches in the settings and
        // the index and coverage in the facts. A list of one item then comes back with one item or
        // none.
        StemsFilter f(&s.settings, &facts);
        Track t;
        t.ratingKey = QStringLiteral("t");
        Album a;
        a.ratingKey = QStringLiteral("a");
        Artist ar;
        ar.ratingKey = QStringLiteral("a");
        EXPECT_EQ(f.tracks({t}).size(), c.keepsSong ? 1 : 0);
        EXPECT_EQ(f.albums({a}).size(), c.keepsAlbum ? 1 : 0);
        EXPECT_EQ(f.artists({ar}).size(), c.keepsAlbum ? 1 : 0);
    }
}

// Changes are gathered: however many keys one action writes, listeners hear of it once, in a later
// turn of the event loop.
TEST(StemsFilter, OneChangePerTurn) {
    Store s;
    FakeLibraryFacts facts;
    facts.setIndex(false, {QStringLiteral("t")});
    StemsFilter f(&s.settings, &facts);
    QSignalSpy changed(&f, &StemsFilter::changed);
    f.setStemsOnly(true);
    // A spy's wait only ends on a signal emitted after it began. A signal sent from inside the
    // setter would already be past and this would time out, so the line also proves that the
    // signal comes later.
    ASSERT_TRUE(changed.wait(testutil::kHangMs));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.mode(), StemsFilter::StemsOnly);
    f.setNoStems(true); // writes both keys
    EXPECT_FALSE(f.stemsOnly());
    ASSERT_TRUE(changed.wait(testutil::kHangMs));
    // Gives a second signal for the other written key time to arrive before the count is checked.
    testutil::spinFor(20);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(f.mode(), StemsFilter::NoStems);
    // Work states moving while the index stays non-empty: quiet. Emptied: the filter goes out of force.
    facts.setState(QStringLiteral("t"), StemState::queued);
    testutil::spinFor(20);
    EXPECT_EQ(changed.count(), 2);
    // The No Stems switch is still on here. The empty index alone takes the filter out of force,
    // and that has to be signalled, since rows come back.
    facts.setIndex(true);
    ASSERT_TRUE(changed.wait(testutil::kHangMs));
    EXPECT_EQ(f.mode(), StemsFilter::Off);
}

TEST(LetterIndex, LetterOf) {
    // A title and the index letter it files under; "#" collects what does not start with A to Z.
    struct Case {
        const char *name;
        QString title;
        QChar letter;
    };
    // Leading white space goes first, then one exact "The " with its capital and its space.
    // Nothing is trimmed after that, so "The  Band" leaves " Band", which starts with a space and
    // lands in "#". The letter is then upper-cased: sharp s becomes "SS" and files under S. An
    // accented first letter goes to "#" whether it is composed or decomposed, while accents
    // further on do not matter.
    const Case cases[] = {
        {"article dropped", QStringLiteral("The Band"), u'B'},
        {"lower-case article kept", QStringLiteral("the band"), u'T'},
        {"article then a second space", QStringLiteral("The  Band"), u'#'},
        {"leading spaces", QStringLiteral("  abba"), u'A'},
        {"leading line break and tab", QStringLiteral("\n\tzed"), u'Z'},
        {"leading no-break and ideographic spaces", QStringLiteral("\u00a0\u3000mo"), u'M'},
        {"article alone", QStringLiteral("The "), u'#'},
        {"empty", QString(), u'#'},
        {"only spaces", QStringLiteral("   "), u'#'},
        {"The without its space", QStringLiteral("The"), u'T'},
        {"T then accented letters", QStringLiteral("Tété"), u'T'},
        {"E acute composed", QStringLiteral("\u00c9dith"), u'#'},
        {"E acute decomposed", QStringLiteral("E\u0301dith"), u'#'},
        {"lower e acute decomposed", QStringLiteral("e\u0301"), u'#'},
        {"digit", QStringLiteral("99 Luftballons"), u'#'},
        {"sharp s", QStringLiteral("\u00dfer"), u'S'},
        {"emoji", QStringLiteral("\U0001F3B8 Riffs"), u'#'},
        {"Cyrillic", QStringLiteral("\u0416ук"), u'#'},
        {"punctuation", QStringLiteral("!!!"), u'#'},
        {"o with stroke", QStringLiteral("\u00d8ystein"), u'#'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LetterIndex::letterOf(c.title), c.letter);
    }
}

// Follows a touch on the index column in two steps: from a height to a slot, then from the slot to
// the row to scroll to.
TEST(LetterIndex, TouchAndJump) {
    // Letters A, #, A, C: "A" goes to 0, "#" to 1, "B" on to "C".
    const LetterIndex::Firsts firsts = LetterIndex::firstRows(
        {QStringLiteral("Abba"), QStringLiteral("1999"), QStringLiteral("Air"), QStringLiteral("Cher")});
    // A touch at y on a column of the given height, the slot it hits and the row it leads to; -1
    // means no slot or no row.
    struct Case {
        const char *name;
        double y, height;
        int slot, row;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // The column has 27 slots, A to Z and then "#", so at a height of 270 each is 10 high. A touch
    // at 15 is slot 1, "B"; no title starts with B, so the search goes on to "C" at row 3. A touch
    // at 35 is slot 3, "D"; nothing follows but "#", at row 1. Touches outside the column are held
    // to its first or last slot.
    const Case cases[] = {
        {"top", 0, 270, 0, 0},
        {"above the column", -40, 270, 0, 0},
        {"B goes on to C", 15, 270, 1, 3},
        {"Z goes on to #", 255, 270, 25, 1},
        {"below the column", 900, 270, 26, 1},
        {"D: nothing from there but #", 35, 270, 3, 1},
        {"zero height", 10, 0, -1, -1},
        {"negative height", 10, -5, -1, -1},
        {"infinite height", 10, inf, -1, -1},
        {"NaN height", 10, nan, -1, -1},
        {"NaN touch", nan, 270, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int slot = LetterIndex::slotAt(c.y, c.height);
        EXPECT_EQ(slot, c.slot);
        // The slot is passed on unchecked, so jumpRow must accept the -1 that slotAt gives for an
        // unusable height or touch.
        EXPECT_EQ(LetterIndex::jumpRow(firsts, slot), c.row);
    }
    LetterIndex::Firsts empty;
    // A list without rows has -1 for every letter, and the search then has to end with -1 instead
    // of running past the last slot.
    empty.fill(-1);
    EXPECT_EQ(LetterIndex::jumpRow(empty, 0), -1);
}

namespace {
// A songs model with its fakes around it. The model and its tester are declared last and so
// destroyed first, the tester before the model it watches and both before the services the model
// points to.
struct SongsRig {
    Store store;
    FakeLibraryFacts facts;
    FakePlayer player;
    FakeLibrary lib;
    std::unique_ptr<SongsModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit SongsRig(int songs) { lib.songs = FakeLibrary::makeSongs(songs); }
    // Kept apart from the constructor so that a test can fill the settings, facts and library
    // first and have the model start from them.
    SongsModel &make() {
        model = std::make_unique<SongsModel>(
            LibraryDeps{.calls = lib.calls(), .settings = &store.settings, .player = &player, .facts = &facts});
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        return *model;
    }
    // Waits for loading to end, then runs the loop a little longer and looks again. A page can
    // start the next one by itself, so a single look could fall into the gap between two pages.
    // False means it was still loading.
    bool settled() {
        return testutil::spinUntil([&] { return !model->loading(); }) && (testutil::spinFor(10), !model->loading());
    }
    // Shows every row from `from` to the end, as a scrolling list does.
    void showRowsFrom(int from) {
        for (int r = from; r < model->rowCount(); ++r)
            model->rowShown(r);
    }
};
} // namespace

// Opening the list fetches one page of 200 and no more, and takes the count line from the server's
// total, not from the rows loaded.
TEST(SongsModel, FirstPageAndCount) {
    struct Case {
        const char *name;
        int songs;
        QString countLine;
    };
    // With 450 songs the list holds 200 rows but the line already says 450. One song takes the
    // singular, and an empty library shows no line at all.
    const Case cases[] = {{"many", 450, "450 songs"}, {"one", 1, "1 song"}, {"none", 0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SongsRig r(c.songs);
        SongsModel &m = r.make();
        m.start();
        ASSERT_TRUE(r.settled());
        // Asserted, because the next lines read the first request.
        ASSERT_EQ(r.lib.asks.size(), 1);
        EXPECT_EQ(r.lib.asks[0].start, 0);
        EXPECT_EQ(r.lib.asks[0].size, 200);
        EXPECT_EQ(r.lib.asks[0].sort, QStringLiteral("titleSort"));
        EXPECT_EQ(m.rowCount(), std::min(c.songs, 200));
        EXPECT_EQ(m.countLine(), c.countLine);
        // Shown again with rows held, or with the whole (empty) list known: nothing asked.
        m.start();
        testutil::spinFor(10);
        EXPECT_EQ(r.lib.asks.size(), 1);
    }
}

// Pages that the filter thins out cannot fill a screen, so the list fetches on by itself; no row
// is ever reported as shown here.
TEST(SongsModel, StemsOnlyChainsThinPages) {
    SongsRig r(1000);
    QSet<QString> withStems;
    // Every 50th song has stems: 20 in all, four in each page of 200.
    for (int i = 0; i < 1000; i += 50)
        withStems << QStringLiteral("s%1").arg(i);
    r.facts.setIndex(false, withStems);
    r.store.settings.setStemsOnly(true);
    SongsModel &m = r.make();
    m.start();
    // The offset counts the songs walked on the server, not the rows kept, so it reaches 1000
    // while only 20 rows exist.
    ASSERT_TRUE(testutil::spinUntil([&] { return m.offset() == 1000 && !m.loading(); }));
    EXPECT_EQ(r.lib.count(QStringLiteral("page")), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r.lib.asks[i].start, i * 200);
    EXPECT_EQ(m.rowCount(), 20);
    EXPECT_EQ(m.total(), 1000);
    EXPECT_TRUE(m.countLine().isEmpty()); // the server's total would not match the rows
    // Straight to "No Stems": the list starts over with the other 980.
    r.store.settings.setNoStems(true);
    // The sixth request shows that the list started over. Waiting for loading to end would not be
    // enough, as it may not have begun yet.
    ASSERT_TRUE(testutil::spinUntil([&] { return r.lib.asks.size() > 5 && !m.loading(); }));
    ASSERT_TRUE(r.settled());
    EXPECT_EQ(r.lib.asks[5].start, 0);
    EXPECT_EQ(m.rowCount(), 196); // 200 minus the four with stems of the first page
}

// A page asked for before the list started over belongs to the old list, and must neither add rows
// nor end the loading of the new one.
TEST(SongsModel, LatePagesAreDropped) {
    struct Case {
        const char *name;
        // Runs while the first page is still held back; each variant makes the list start over for
        // a different reason.
        std::function<void(SongsRig &)> change;
        QString firstTitle;
        QString sort;
    };
    const Case cases[] = {
        {"sort flipped", [](SongsRig &r) { r.model->sort()->pick(0); }, "Song 00449", "titleSort:desc"},
        {"library changed",
         [](SongsRig &r) {
             // The new key is a plain assignment in the fake, which tells nobody. The settings
             // write, under a key of no meaning, is what prompts the model to look at the library
             // key again.
             r.lib.libraryKey = "s2@x/1";
             r.store.settings.setValue("any", 1);
         },
         "Song 00000", "titleSort"},
        {"filter came into force",
         [](SongsRig &r) {
             // The index is not empty but names no song, so No Stems comes into force and still
             // keeps every row. The list starts over because the filter changed, though the rows
             // turn out the same.
             r.facts.setIndex(false, {});
             r.store.settings.setNoStems(true);
         },
         "Song 00000", "titleSort"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SongsRig r(450);
        // Held answers wait for release(i), with i the number of the request, so the test decides
        // the order in which they arrive.
        r.lib.hold = true;
        SongsModel &m = r.make();
        m.start();
        ASSERT_EQ(r.lib.asks.size(), 1);
        c.change(r);
        // The second request goes out while the first is still unanswered: starting over does not
        // wait for the old page.
        ASSERT_TRUE(testutil::spinUntil([&] { return r.lib.asks.size() == 2; }));
        EXPECT_EQ(r.lib.asks[1].start, 0);
        EXPECT_EQ(r.lib.asks[1].sort, c.sort);
        r.lib.release(0); // the old list's page arrives late
        testutil::spinFor(30);
        EXPECT_EQ(m.rowCount(), 0);
        // Had the late page been taken as the awaited one, loading would have ended here with the
        // new page still to come.
        EXPECT_TRUE(m.loading());
        r.lib.release(1);
        ASSERT_TRUE(r.settled());
        EXPECT_EQ(m.rowCount(), 200);
        EXPECT_EQ(m.index(0).data(TrackListModel::TitleRole).toString(), c.firstTitle);
        EXPECT_EQ(r.lib.asks.size(), 2);
    }
}

// The same rule for errors: a failed page of the old list must not put its error over the new
// list's rows.
TEST(SongsModel, LateFailureIsDropped) {
    SongsRig r(450);
    r.lib.hold = true;
    r.lib.failure = QStringLiteral("Server error");
    // Requests from this number on fail. The fake looks at it when an answer is released, not when
    // it is asked for, which lets the lines below change the outcome of requests already waiting.
    r.lib.failFrom = 0;
    SongsModel &m = r.make();
    m.start();
    m.sort()->pick(3);
    ASSERT_TRUE(testutil::spinUntil([&] { return r.lib.asks.size() == 2; }));
    r.lib.failFrom = 1000; // the new list's page succeeds
    r.lib.release(1);
    ASSERT_TRUE(testutil::spinUntil([&] { return m.rowCount() == 200; }));
    r.lib.failFrom = 0;
    r.lib.release(0); // the old list's failure: no error row over the new rows
    testutil::spinFor(30);
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.rowCount(), 200);
}

namespace {
// A task that is complete when the caller gets it, since QCoro tasks start at once and this one
// never suspends. The page is taken by value so that the coroutine owns it.
QCoro::Task<TracksPage> answered(TracksPage page) { co_return page; }
} // namespace

// A page fetched ahead is answered within the call that asks for it: it still lands in a later turn,
// one page a turn, and not at all when its list was started over before that turn.
TEST(SongsModel, PagesLandInATurnOfTheirOwn) {
    Store store;
    FakeLibraryFacts facts;
    const QList<Track> songs = FakeLibrary::makeSongs(450);
    LibraryCalls calls;
    // Sorts a copy, because the songs are shared by every request. Past the end, mid() gives a
    // shorter or empty list, as a server's last page would, and the total always covers the whole
    // library.
    calls.tracksPage = [&songs](qint64 start, int size, QString sort) {
        QList<Track> order = songs;
        if (sort.endsWith(QStringLiteral(":desc")))
            std::reverse(order.begin(), order.end());
        return answered(TracksPage{order.mid(start, size), order.size()});
    };
    calls.libraryKey = [] { return QStringLiteral("s1@x/1"); };
    SongsModel m(LibraryDeps{.calls = calls, .settings = &store.settings, .facts = &facts});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.start();
    // The answer is already there, yet no row may appear inside start(): a caller must be able to
    // rely on the list not changing under it during the call.
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_TRUE(m.loading());
    m.sort()->pick(0); // started over before the first answer landed
    ASSERT_TRUE(testutil::spinUntil([&] { return m.rowCount() > 0 && !m.loading(); }));
    testutil::spinFor(30);
    // Exactly 200 rows: had the dropped first answer landed too, there would be more, or the
    // titles would begin with song 0.
    ASSERT_EQ(m.rowCount(), 200);
    // In reversed order row n holds song 449 - n, so row 199 is song 250 and the next page has to
    // begin with song 249.
    EXPECT_EQ(m.index(0).data(TrackListModel::TitleRole).toString(), QStringLiteral("Song 00449"));
    EXPECT_EQ(m.index(199).data(TrackListModel::TitleRole).toString(), QStringLiteral("Song 00250"));
    m.rowShown(199);
    // Scrolling is held to the same rule: the page is asked for and answered within rowShown, but
    // its rows come in a later turn. Rows inserted during the call would change the model while a
    // view is still showing it.
    EXPECT_EQ(m.rowCount(), 200);
    ASSERT_TRUE(testutil::spinUntil([&] { return m.rowCount() == 400 && !m.loading(); }));
    EXPECT_EQ(m.index(200).data(TrackListModel::TitleRole).toString(), QStringLiteral("Song 00249"));
}

// A random order cannot be fetched in pages, since each request would shuffle anew and could
// repeat songs. The list takes one large batch and stops there.
TEST(SongsModel, RandomIsOneRequest) {
    SongsRig r(5000);
    // Row 8 of the songs table is Random. It is stored before the model is made, so the very first
    // load already uses it.
    r.store.settings.setValue(QStringLiteral("sort.songs"), 8);
    SongsModel &m = r.make();
    m.start();
    ASSERT_TRUE(r.settled());
    ASSERT_EQ(r.lib.asks.size(), 1);
    EXPECT_EQ(r.lib.asks[0].what, QStringLiteral("random"));
    EXPECT_EQ(r.lib.asks[0].size, 1000);
    EXPECT_EQ(m.rowCount(), 1000);
    // The 1000 rows are only a part of the library's 5000 songs, so no count is shown.
    EXPECT_TRUE(m.countLine().isEmpty());
    // Under any other sort, showing these last rows would fetch the next page.
    r.showRowsFrom(900);
    testutil::spinFor(20);
    EXPECT_EQ(r.lib.asks.size(), 1);
    // Random picked again flips its direction, so the token changes: reshuffled.
    m.sort()->pick(8);
    ASSERT_TRUE(testutil::spinUntil([&] { return r.lib.asks.size() == 2; }));
    EXPECT_EQ(r.lib.asks[1].what, QStringLiteral("random"));
}

// Covers how far scrolling loads, and which slice of the loaded rows is handed to the player when
// one of them is played.
TEST(SongsModel, ScrollPagesAndPlayWindows) {
    SongsRig r(5000);
    SongsModel &m = r.make();
    m.start();
    ASSERT_TRUE(r.settled());
    // With 200 rows loaded, the next page is due from row 160 on, so 159 is the last row that must
    // not ask for it.
    m.rowShown(159); // not within the last 40
    testutil::spinFor(10);
    EXPECT_EQ(r.lib.asks.size(), 1);
    // Shows the last row and waits for its page, one page a round, until nine pages are in.
    while (m.rowCount() < 1800) {
        const int before = m.rowCount();
        m.rowShown(before - 1);
        ASSERT_TRUE(testutil::spinUntil([&] { return m.rowCount() > before && !m.loading(); }));
    }
    EXPECT_EQ(r.lib.asks.back().start, 1600);
    // The row played, the song that must come first in the queue, the queue's length, and the
    // played row's place in that queue.
    struct Case {
        int row, first, count, start;
    };
    // The window takes up to 200 rows before the played one and 800 from it on, cut off at the
    // loaded rows. Row 50 has just 50 before it: rows 0 to 849, starting at 50. Row 1799 is the
    // last of 1800: rows 1599 to 1799, which makes 201, starting at 200.
    const Case cases[] = {{50, 0, 850, 50}, {1000, 800, 1000, 200}, {0, 0, 800, 0}, {1799, 1599, 201, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        m.playRow(c.row);
        ASSERT_FALSE(r.lib.played.isEmpty());
        EXPECT_EQ(r.lib.played.back().size(), c.count);
        EXPECT_EQ(r.lib.played.back().first().ratingKey, QStringLiteral("s%1").arg(c.first));
        EXPECT_EQ(r.lib.playedStart.back(), c.start);
        EXPECT_FALSE(r.lib.playedShuffled.back());
    }
    // The window is its first row, the row after its last, and the played row's place counted from
    // the first. With 900 rows, row 50 gives 0, 850 and 50.
    EXPECT_EQ(SongsModel::windowAround(50, 900), (SongsModel::Window{0, 850, 50}));
    EXPECT_EQ(SongsModel::windowAround(1000, 5000), (SongsModel::Window{800, 1800, 200}));
    // Playing the whole list is not the same as playing row 0: it takes the first 1000 rows, where
    // row 0 alone would take 800.
    m.play();
    EXPECT_EQ(r.lib.played.back().size(), 1000);
    EXPECT_EQ(r.lib.playedStart.back(), 0);
}

// An error while scrolling must not cost the reader the rows already loaded, and a retry has to go
// on from the same place.
TEST(SongsModel, FailureKeepsRowsAndRetryAsksAgain) {
    SongsRig r(1000);
    SongsModel &m = r.make();
    m.start();
    ASSERT_TRUE(r.settled());
    // Two more pages on top of the first make 600 rows, so the failing page is the one that starts
    // at 600.
    for (int i = 0; i < 2; ++i) {
        m.rowShown(m.rowCount() - 1);
        ASSERT_TRUE(r.settled());
    }
    ASSERT_EQ(m.rowCount(), 600);
    r.lib.failure = QStringLiteral("The server did not answer");
    m.rowShown(599);
    ASSERT_TRUE(r.settled());
    EXPECT_EQ(m.error(), QStringLiteral("The server did not answer"));
    EXPECT_EQ(m.rowCount(), 600);
    r.lib.failure.clear();
    m.retry();
    EXPECT_TRUE(m.failed()); // the error row stays while the retry runs
    ASSERT_TRUE(r.settled());
    // The retry asks for the page that failed, neither skipping it nor starting from 0.
    EXPECT_EQ(r.lib.asks.back().start, 600);
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.rowCount(), 800);
}

TEST(SongsModel, NotSignedInWithoutALibrary) {
    Store s;
    // The library calls are left out and so are empty. The model has to notice that and report an
    // error instead of calling them.
    SongsModel m(LibraryDeps{.settings = &s.settings});
    m.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return m.failed(); }));
    EXPECT_EQ(m.error(), QStringLiteral("Not signed in to a music server"));
}

TEST(SongsModel, ShuffleAndRecent) {
    SongsRig r(300);
    SongsModel &m = r.make();
    QSignalSpy toasts(&m, &SongsModel::toast);
    // Shuffling the full list asks the library for a radio rather than playing the loaded rows, as
    // those would be just the first pages.
    m.shuffleAll();
    ASSERT_TRUE(testutil::spinUntil([&] { return r.lib.radios == 1; }));
    testutil::spinFor(20);
    EXPECT_EQ(toasts.count(), 0);
    r.lib.radioFails = true;
    m.shuffleAll();
    // Only a failure is announced; the toast carries its text and the name of its symbol.
    ASSERT_TRUE(toasts.wait(testutil::kHangMs));
    EXPECT_EQ(toasts.at(0).at(0).toString(), QStringLiteral("Couldn't shuffle songs"));
    EXPECT_EQ(toasts.at(0).at(1).toString(), QStringLiteral("exclamationmark.triangle"));

    // The recent form: newest first whatever the sort, every loaded row shuffled.
    r.store.settings.setValue(QStringLiteral("sort.songs"), 8);
    // Turning on the recent form loads the list by itself, as start() is never called here. The
    // stored sort is Random at this point, so the newest-first request shows that the choice is
    // ignored.
    m.setRecent(true);
    ASSERT_TRUE(r.settled());
    EXPECT_EQ(r.lib.asks.back().sort, QStringLiteral("addedAt:desc"));
    EXPECT_EQ(m.countLine(), QStringLiteral("300 songs"));
    m.shuffleAll();
    // Here the loaded rows are played directly: 200 of the 300 songs, because one page is in.
    EXPECT_EQ(r.lib.played.back().size(), 200);
    EXPECT_TRUE(r.lib.playedShuffled.back());
}

TEST(AlbumsModel, Pinch) {
    // A stored column count, the pinches made on it, the columns after each, and how many of them
    // must give a haptic tick.
    struct Case {
        const char *name;
        QJsonValue stored; // undefined: nothing
        QList<double> pinches;
        QList<int> columns; // after each
        int haptics;
    };
    // Pinching in adds a column up to 5 and pinching out removes one down to 2. Each direction
    // checks only its own limit and the stored number is not corrected first: from 7, in gives 5
    // but out gives 6. Scales close to 1 are ignored, 0.85 and 1.15 included, while 0.8 and 1.2
    // count.
    const Case cases[] = {
        {"in five times from nothing", QJsonValue(), {0.5, 0.5, 0.5, 0.5, 0.5}, {3, 4, 5, 5, 5}, 3},
        {"out from five", 5, {1.5, 1.5, 1.5, 1.5}, {4, 3, 2, 2}, 3},
        {"edges change nothing", 3, {0.85, 1.15, 1.0}, {3, 3, 3}, 0},
        {"stored 1, in", 1, {0.5}, {2}, 1},
        {"stored 1, out", 1, {1.5}, {2}, 1},
        {"stored 7, in", 7, {0.5}, {5}, 1},
        {"stored 7, out", 7, {1.5}, {6}, 1},
        {"a text reads as 2", "4", {0.5}, {3}, 1},
        {"not a number", 3, {std::nan(""), std::numeric_limits<double>::infinity()}, {3, 3}, 0},
        {"keys: Ctrl+= then Ctrl+-", 3, {1.2, 0.8}, {2, 3}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        if (!c.stored.isUndefined())
            s.settings.setValue(QStringLiteral("albumColumns"), c.stored);
        FakeLibrary lib;
        AlbumsModel m(LibraryDeps{.calls = lib.calls(), .settings = &s.settings});
        int haptics = 0;
        for (int i = 0; i < c.pinches.size(); ++i) {
            // The return value tells the caller whether the columns changed, so a pinch against a
            // limit gives no tick.
            haptics += m.pinchEnded(c.pinches[i]) ? 1 : 0;
            EXPECT_EQ(m.columns(), c.columns[i]);
        }
        EXPECT_EQ(haptics, c.haptics);
        // The store is checked only where a pinch changed something.
        if (c.haptics > 0)
            EXPECT_EQ(s.settings.value(QStringLiteral("albumColumns")).toInt(), c.columns.back());
    }
    // A genre page keeps two columns whatever is stored, and ignores pinches.
    Store s;
    s.settings.setValue(QStringLiteral("albumColumns"), 4);
    FakeLibrary lib;
    GenreAlbumsModel g(QStringLiteral("Jazz"), LibraryDeps{.calls = lib.calls(), .settings = &s.settings});
    EXPECT_EQ(g.columns(), 2);
    EXPECT_FALSE(g.pinchEnded(0.5));
    EXPECT_EQ(g.columns(), 2);
}

namespace {
// The genre is optional because no genre and an empty genre are different inputs; the grouping has
// to treat both as none.
Album albumOf(const QString &key, std::optional<QString> genre) {
    Album a;
    a.ratingKey = key;
    a.title = QStringLiteral("Album ") + key;
    a.genre = std::move(genre);
    return a;
}
// Writes each genre as "name=albums", so that one comparison covers the names, the counts and the
// order.
QStringList genreRows(const QList<GenresModel::Genre> &genres) {
    QStringList out;
    for (const auto &g : genres)
        out << g.name + QLatin1Char('=') + QString::number(g.albums);
    return out;
}
} // namespace

// Grouping is tested on plain album lists, without a model or a library.
TEST(GenresModel, Group) {
    struct Case {
        const char *name;
        // One album is made for each entry, so repeating a text raises that genre's count.
        QList<std::optional<QString>> genres;
        QStringList rows;
    };
    // The same word in two spellings, once with a single c-cedilla character and once with a plain
    // c followed by a combining cedilla.
    const QString nfc = QStringLiteral("Chanson fran\u00e7aise"), nfd = QStringLiteral("Chanson franc\u0327aise");
    // Names are ordered without regard to case, and equal ones by their exact text, which puts
    // "Jazz" before "jazz". Digits compare one by one, not as numbers: "100 Hits" comes before
    // "80s" because 1 is less than 8. Names that differ only in case stay separate genres; names
    // that differ only in composition are joined.
    const Case cases[] = {
        {"case makes two, ordered by exact text", {"jazz", "Jazz", "Rock"}, {"Jazz=1", "jazz=1", "Rock=1"}},
        {"none and empty count nowhere", {std::nullopt, QString(""), "Folk"}, {"Folk=1"}},
        {"composed and decomposed are one", {nfc, nfd, nfc}, {nfc + "=3"}},
        {"digits as characters", {"80s", "9 Lives", "100 Hits"}, {"100 Hits=1", "80s=1", "9 Lives=1"}},
        {"not split at separators", {"Rock; Pop", "Rock", "Rock"}, {"Rock=2", "Rock; Pop=1"}},
        {"case-insensitive order", {"ambient", "Blues", "acid"}, {"acid=1", "ambient=1", "Blues=1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Album> albums;
        for (int i = 0; i < c.genres.size(); ++i)
            albums << albumOf(QString::number(i), c.genres[i]);
        EXPECT_EQ(genreRows(GenresModel::group(albums)), c.rows);
    }
}

TEST(GenresModel, TwoServersAndTheGenrePage) {
    Store s;
    FakeLibraryFacts facts;
    FakeLibrary lib;
    // Two servers' albums joined; the genre page keeps exactly its text, then the stems filter.
    lib.albums = {albumOf("a~1", "Jazz"), albumOf("b~1", "Jazz"), albumOf("a~2", "jazz"),
                  albumOf("b~2", QStringLiteral("Jazz")), albumOf("a~3", std::nullopt)};
    GenresModel genres(LibraryDeps{.calls = lib.calls(), .settings = &s.settings});
    QAbstractItemModelTester tester(&genres, QAbstractItemModelTester::FailureReportingMode::Fatal);
    genres.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return genres.load()->state() == ListLoad::Ok; }));
    EXPECT_EQ(genreRows(genres.genres()), (QStringList{"Jazz=3", "jazz=1"}));
    // For genre requests the fake records the genre asked for in its sort field, which is why that
    // field is read here.
    EXPECT_EQ(lib.asks.back().what, QStringLiteral("genreAlbums"));
    EXPECT_EQ(lib.asks.back().sort, QString()); // every genre

    facts.setIndex(false, {});
    // Of the three Jazz albums, a~1 has stems, b~2 is counted with none and b~1 has no entry at
    // all. Stems Only therefore leaves a~1 alone.
    facts.setCoverage(true, {{"a~1", Coverage{5, 2}}, {"b~2", Coverage{3, 0}}});
    s.settings.setStemsOnly(true);
    GenreAlbumsModel page(QStringLiteral("Jazz"),
                          LibraryDeps{.calls = lib.calls(), .settings = &s.settings, .facts = &facts});
    page.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return page.load()->state() == ListLoad::Ok; }));
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page.album(0).ratingKey, QStringLiteral("a~1"));
    s.settings.setStemsOnly(false); // the filter goes out of force: no new request, all three show
    ASSERT_TRUE(testutil::spinUntil([&] { return page.count() == 3; }));
    // One request came from the genres screen and one from the page: filtering works on the albums
    // already held.
    EXPECT_EQ(lib.count(QStringLiteral("genreAlbums")), 2);
    EXPECT_EQ(lib.asks.back().sort, QStringLiteral("Jazz")); // the page asks for its genre only
}

// A reset makes a view lose its scroll position and selection, so a reload that brings the same
// genres must not cause one.
TEST(GenresModel, AReturnWithTheSameGenresKeepsTheRows) {
    Store s;
    FakeLibrary lib;
    lib.albums = {albumOf("a~1", "Jazz"), albumOf("a~2", "Soul")};
    GenresModel genres(LibraryDeps{.calls = lib.calls(), .settings = &s.settings});
    genres.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return genres.load()->state() == ListLoad::Ok; }));
    // Attached after the first load, so that the reset which filled the list is not counted.
    QSignalSpy resets(&genres, &QAbstractItemModel::modelReset);
    // Shown again (a pop, a return to its tab): asked again, and the same answer leaves the list alone.
    genres.start();
    // The state remains Ok from the first load, so the end of the reload is seen in running()
    // instead.
    ASSERT_TRUE(testutil::spinUntil([&] { return !genres.load()->running(); }));
    EXPECT_EQ(lib.count(QStringLiteral("genreAlbums")), 2);
    lib.albums << albumOf("a~3", "Funk");
    genres.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return genres.count() == 3; }));
    EXPECT_EQ(resets.count(), 1); // only the changed answer reset the rows
    EXPECT_EQ(genreRows(genres.genres()), (QStringList{"Funk=1", "Jazz=1", "Soul=1"}));
}

TEST(ListLoad, LateAnswersAndFailures) {
    // Artists: a failed first load shows the error; its retry loads; a later failure keeps the list;
    // a superseded run's answer and failure never write.
    Store s;
    FakeLibrary lib;
    // The sort names run from "Aname" to "Zname" and then from A again up to N. They differ from
    // the shown names on purpose: those all begin with N, so the index can only be right if it
    // uses the sort names.
    for (int i = 0; i < 40; ++i)
        lib.artists << Artist{QStringLiteral("ar%1").arg(i), QStringLiteral("Name %1").arg(i),
                              QString(QChar(u'A' + i % 26)) + QStringLiteral("name"), std::nullopt};
    lib.failure = QStringLiteral("Server error");
    ArtistsModel m(LibraryDeps{.calls = lib.calls(), .settings = &s.settings});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return m.load()->state() == ListLoad::Failed; }));
    EXPECT_EQ(m.load()->error(), QStringLiteral("Server error"));
    EXPECT_FALSE(m.showIndex());
    lib.failure.clear();
    // The failed load was request 0 and this retry is request 1. The numbers released further down
    // count on from there.
    m.load()->retry();
    ASSERT_TRUE(testutil::spinUntil([&] { return m.load()->state() == ListLoad::Ok; }));
    EXPECT_EQ(m.count(), 40);
    ASSERT_TRUE(testutil::spinUntil([&] { return m.showIndex(); }));
    EXPECT_TRUE(m.indexed());
    EXPECT_EQ(m.jumpRow(2), 2); // "C"

    // A sort change whose answer is late while a newer one lands first: the old order never shows.
    lib.hold = true;
    m.sort()->pick(0); // Z to A
    // The index bar goes at the pick and not with the answer, because its letters are no use once
    // another order is chosen.
    EXPECT_FALSE(m.showIndex());
    ASSERT_TRUE(testutil::spinUntil([&] { return lib.asks.size() == 3; }));
    m.sort()->pick(0); // back to A to Z
    ASSERT_TRUE(testutil::spinUntil([&] { return lib.asks.size() == 4; }));
    // The newer answer is let in first, which leaves the superseded one to arrive last, when it
    // could do the most harm.
    lib.release(3);
    ASSERT_TRUE(testutil::spinUntil([&] { return m.showIndex(); }));
    EXPECT_EQ(m.artist(0).ratingKey, QStringLiteral("ar0"));
    lib.release(2); // the "Z to A" answer, superseded
    testutil::spinFor(30);
    EXPECT_EQ(m.artist(0).ratingKey, QStringLiteral("ar0"));

    // A failure while a list shows: silent, the list stays.
    lib.hold = false;
    lib.failure = QStringLiteral("Server error");
    // A new sort whose load fails. The state has to stay Ok, since switching to Failed would
    // replace a usable list with an error.
    m.sort()->pick(1);
    ASSERT_TRUE(testutil::spinUntil([&] { return lib.asks.size() == 5; }));
    testutil::spinFor(30);
    EXPECT_EQ(m.load()->state(), ListLoad::Ok);
    EXPECT_EQ(m.count(), 40);

    // The index bar's three conditions: default order, loaded, more than 30 after the filter.
    lib.failure.clear();
    // Row 0 was not the chosen one, so this pick takes its natural direction and is the default
    // order again, which the index bar needs.
    m.sort()->pick(0);
    ASSERT_TRUE(testutil::spinUntil([&] { return m.showIndex(); }));
    FakeLibrary few;
    // Exactly 30 artists. The order is the default and the list is loaded, so the count alone
    // keeps the bar hidden: it has to be more than 30.
    few.artists = lib.artists.mid(0, 30);
    ArtistsModel thirty(LibraryDeps{.calls = few.calls(), .settings = &s.settings});
    thirty.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return thirty.load()->state() == ListLoad::Ok; }));
    EXPECT_FALSE(thirty.showIndex());
}

// A run may write its result only while it is the latest one and its owner still exists.
TEST(KeyedLoad, OnlyTheNewestLivingRunWrites) {
    FakeLibrary lib;
    lib.hold = true;
    lib.albums = {albumOf("x", "Jazz")};
    lib.failure = QStringLiteral("down");
    lib.failFrom = 2; // the third run fails
    auto owner = std::make_unique<QObject>();
    KeyedLoad load;
    // Both callbacks write into one log, so the comparison below catches a wrong result, an extra
    // one and a wrong order alike.
    QStringList wrote;
    const auto ok = [&](QList<Album> a) { wrote << QStringLiteral("ok %1").arg(a.size()); };
    const auto fail = [&](const QString &m) { wrote << QStringLiteral("fail ") + m; };
    // Three runs on the same loader, numbered 0 to 2 in the fake. Each new one supersedes the one
    // before it while all of them are still waiting.
    load.run(owner.get(), lib.calls().albums("titleSort"), ok, fail);
    load.run(owner.get(), lib.calls().albums("titleSort"), ok, fail);
    load.run(owner.get(), lib.calls().albums("titleSort"), ok, fail);
    lib.release(0); // superseded twice
    lib.release(2); // the newest: its failure writes
    lib.release(1); // superseded
    ASSERT_TRUE(testutil::spinUntil([&] { return !wrote.isEmpty(); }));
    testutil::spinFor(30);
    EXPECT_EQ(wrote, QStringList{"fail down"});
    EXPECT_FALSE(load.running());
    // The owner gone before its answer: nothing is written.
    wrote.clear();
    // Without the failure this run would write "ok 1" if its answer were let through, so an empty
    // log means that it was dropped.
    lib.failure.clear();
    load.run(owner.get(), lib.calls().albums("titleSort"), ok, fail);
    EXPECT_TRUE(load.running());
    // Destroys the owner while the answer is still held, as when a page is closed during its load.
    owner.reset();
    lib.releaseAll();
    testutil::spinFor(30);
    EXPECT_TRUE(wrote.isEmpty());
}

// The songs list against a fake Plex server through the real facade: pages of 200 as rows show.
TEST(SongsModel, PagesFromAFakePlexServer) {
    QTemporaryDir dir;
    Settings settings(dir.filePath("prefs"));
    Http http(6, 30, dir.filePath("http"));
    FakePeer peer;
    FakePlex::Options o;
    // 15 times 3 times 10 songs, which makes three pages: 200, 200 and 50.
    o.sections = {FakePlex::music("1", 15, 3, 10)}; // 450 songs
    FakePlex fake(peer, o);
    ServerList::setServers(settings, {fake.server()});
    PlexClient plex(&http, &settings);
    LibraryCalls calls;
    // The same two calls that the in-memory library offers, now answered over HTTP, so the model
    // runs unchanged.
    calls.tracksPage = [&](qint64 start, int size, QString sort) { return plex.tracksPage(start, size, sort); };
    calls.libraryKey = [&] { return ServerList::libraryKey(settings); };
    FakeLibraryFacts facts;
    SongsModel m(LibraryDeps{.calls = calls, .settings = &settings, .facts = &facts});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return m.rowCount() == 200 && !m.loading(); }));
    EXPECT_EQ(m.total(), 450);
    EXPECT_EQ(m.countLine(), QStringLiteral("450 songs"));
    const QStringList keys = fake.trackKeys("1");
    QSet<QString> all(keys.cbegin(), keys.cend());
    EXPECT_TRUE(all.contains(m.track(0).ratingKey));
    // Each round shows the last row, which is within the distance that fetches the next page, and
    // waits for more rows. The last round brings 50.
    while (m.rowCount() < 450) {
        const int before = m.rowCount();
        m.rowShown(before - 1);
        ASSERT_TRUE(testutil::spinUntil([&] { return m.rowCount() > before && !m.loading(); }));
    }
    // All 450 songs are listed, so showing the very last row must not add anything.
    m.rowShown(449);
    testutil::spinFor(50);
    EXPECT_EQ(m.rowCount(), 450);
    QSet<QString> shown;
    for (int r = 0; r < m.rowCount(); ++r)
        shown << m.track(r).ratingKey;
    // The rows were counted above and their keys are compared here. Together the two show that no
    // song is missing at a page border and none is listed twice.
    EXPECT_EQ(shown, all);
    // The sort flipped: the list starts over from 0 in the other direction.
    const QString first = m.track(0).ratingKey;
    m.sort()->pick(0);
    // The list held 450 rows before, so a count of 200 can only be the first page of the new list.
    ASSERT_TRUE(testutil::spinUntil([&] { return m.rowCount() == 200 && !m.loading(); }));
    EXPECT_NE(m.track(0).ratingKey, first);
}

// With "Stems Only" thinning every page to nothing, the list pulls page after page by itself: that loop
// ends at the bound, or on a page that brings nothing new, whatever total the server claims.
TEST(SongsModel, TheStemsFilterPullsNoPagesWithoutEnd) {
    // `listed`: how far the list walks (its offset); an endless total ends at the bound, with its error.
    const OddPages cases[] = {
        {"an endless total", 1000, OddPages::endless, false, 1000, 6},
        {"a server that ignores the start", 1000, OddPages::endless, true, 200, 2},
    };
    for (const OddPages &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Settings settings(dir.filePath("prefs"));
        Http http(6, 30, dir.filePath("http"));
        FakePeer peer;
        FakePlex::Options o;
        o.sections = {FakePlex::music("1", 1, 1, 1)};
        FakePlex fake(peer, o);
        // Replaces the fake's own song listing with the odd one; the rest of the fake server
        // answers as usual.
        peer.route("GET", "/library/sections/1/all", [c](const FakeRequest &r) { return c.plex(r, "track"); });
        ServerList::setServers(settings, {fake.server()});
        PlexClient plex(&http, &settings);
        LibraryCalls calls;
        int pages = 0;
        calls.tracksPage = [&](qint64 start, int size, QString sort) {
            ++pages;
            return plex.tracksPage(start, size, sort);
        };
        calls.libraryKey = [&] { return ServerList::libraryKey(settings); };
        FakeLibraryFacts facts;
        // The index has an entry, so the filter is in force, but none of the listed songs is in it
        // and each page comes out empty.
        facts.setIndex(false, {QStringLiteral("none of these")});
        settings.setStemsOnly(true);
        SongsModel m(LibraryDeps{.calls = calls, .settings = &settings, .facts = &facts});
        // Lowers the bound so that the test reaches it in a few pages.
        m.setMaxListed(1000);
        m.start();
        ASSERT_TRUE(testutil::spinUntil([&] { return m.offset() >= c.listed && !m.loading(); }))
            << "offset " << m.offset() << ", rows " << m.rowCount() << ", loading " << m.loading() << ", error "
            << m.error().toStdString();
        EXPECT_EQ(pages, int(c.requests));
        EXPECT_EQ(m.offset(), c.listed);
        EXPECT_EQ(m.error(), c.ignoresStart ? QString()
                                            : QStringLiteral("The server listed more than 1000 items, more than any "
                                                             "library holds; the list was stopped."));
        EXPECT_EQ(m.rowCount(), 0);
        // Once the walk has stopped it must stay stopped. Otherwise each scroll or retry would
        // begin the endless loop anew.
        const int asked = pages;
        m.rowShown(0);
        m.retry();
        EXPECT_FALSE(m.loading());
        EXPECT_EQ(pages, asked) << "neither a scroll nor a retry asks again";
    }
}

namespace {
// A Plex server's album listings without one album (as if it were not there yet, or no longer), with the
// counts to match.
FakeResponse withoutAlbum(FakePlex &fake, const FakeRequest &r, const QString &hidden) {
    FakeResponse answer = fake.answer(r);
    // Only listings of type 9, the albums, are rewritten; songs, genres and the rest pass through
    // unchanged, as does everything while nothing is hidden.
    if (hidden.isEmpty() || r.query.queryItemValue("type") != "9")
        return answer;
    QJsonObject root = QJsonDocument::fromJson(answer.body).object();
    QJsonObject c = root.value("MediaContainer").toObject();
    QJsonArray kept;
    const QJsonArray items = c.value("Metadata").toArray();
    for (const QJsonValue &v : items)
        if (v.toObject().value("ratingKey").toString() != hidden)
            kept.append(v);
    // Zero when the hidden album is not among the items of this answer, for example in the listing
    // of another genre; both counts then stay as they were.
    const int gone = int(items.size() - kept.size());
    c.insert("Metadata", kept);
    c.insert("size", c.value("size").toInt() - gone);
    c.insert("totalSize", c.value("totalSize").toInt() - gone);
    root.insert("MediaContainer", c);
    answer.body = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return answer;
}
} // namespace

// The genre listings a Plex server files its albums under are kept, and read again once the server's
// album listing has changed: an album added shows under its genre, and one removed is gone.
TEST(GenresModel, KeptGenreListingsFollowTheServersAlbums) {
    QTemporaryDir dir;
    Settings settings(dir.filePath("prefs"));
    Http http(6, 30, dir.filePath("http"));
    FakePeer peer;
    FakePlex::Options o;
    o.sections = {FakePlex::music("1", 6, 3, 1)};
    FakePlex fake(peer, o);
    const QStringList albums = fake.albumKeys("1");
    // Two albums of one genre: the first is added on the server later, the second removed.
    QString added, removed;
    // Takes the first two different albums that share a genre. Once a pair is found, the check for
    // an empty name keeps later pairs from replacing it.
    for (const QString &a : albums)
        for (const QString &b : albums)
            if (added.isEmpty() && a != b && fake.albumGenre(a) == fake.albumGenre(b)) {
                added = a;
                removed = b;
            }
    ASSERT_FALSE(added.isEmpty());
    const QString genre = fake.albumGenre(added);
    QString hidden = added;
    // The route reads the hidden key while it answers and the test changes it further down. The
    // lock covers both, so the two may run on different threads.
    std::mutex hiding;
    peer.route("GET", "/library/sections/1/all", [&](const FakeRequest &r) {
        std::lock_guard g(hiding);
        return withoutAlbum(fake, r, hidden);
    });
    MediaServer server = fake.server();
    // The server's id is set by hand because the keys expected below are tagged with it.
    server.id = QStringLiteral("p1");
    ServerList::setServers(settings, {server});
    PlexClient plex(&http, &settings);
    LibraryCalls calls;
    calls.genreAlbums = [&](std::optional<QString> name) { return plex.genreAlbums(std::move(name)); };
    calls.libraryKey = [&] { return ServerList::libraryKey(settings); };
    const QString id = server.id;
    // Opens the genre's page with a new model each time and returns its album keys. The client is
    // shared by all the calls, so whatever is kept between them is kept there and not in the page.
    const auto shown = [&] {
        GenreAlbumsModel page(genre, LibraryDeps{.calls = calls, .settings = &settings});
        page.start();
        EXPECT_TRUE(testutil::spinUntil([&] { return page.load()->state() == ListLoad::Ok; }));
        QSet<QString> keys;
        for (int r = 0; r < page.count(); ++r)
            keys << page.album(r).ratingKey;
        return keys;
    };
    const QSet<QString> before = shown();
    EXPECT_TRUE(before.contains(tagged(removed, id)));
    EXPECT_FALSE(before.contains(tagged(added, id)));
    EXPECT_EQ(shown(), before) << "unchanged: the kept listings serve";

    {
        std::lock_guard g(hiding);
        // One album comes as another goes, so the number of albums stays the same. A check that
        // compared only the totals would miss this change and go on serving the old listings.
        hidden = removed; // one album added, another removed
    }
    const QSet<QString> after = shown();
    EXPECT_TRUE(after.contains(tagged(added, id)));
    EXPECT_FALSE(after.contains(tagged(removed, id)));
    EXPECT_EQ(after.size(), before.size());
}

// Real servers list albums without their genres: the genres screen and a genre's page come from the
// servers' own genre lists (a Plex server and a Jellyfin server, each answering as real ones do).
TEST(GenresModel, FromServersWhoseAlbumListingsNameNoGenre) {
    QTemporaryDir dir;
    Settings settings(dir.filePath("prefs"));
    Http http(6, 30, dir.filePath("http"));
    FakePeer plexPeer;
    FakePlex::Options o;
    // Two music libraries on the one Plex server, so that genres also have to be joined within a
    // server.
    o.sections = {FakePlex::music("1", 6, 3, 1), FakePlex::music("2", 4, 2, 1)};
    FakePlex plexFake(plexPeer, o);
    FakePeer jfPeer;
    FakeJellyfin::Options j;
    j.sections = {FakeJellyfin::music("aaaaaa01", 5, 2, 1)};
    FakeJellyfin jfFake(jfPeer, j);
    MediaServer p = plexFake.server();
    p.id = QStringLiteral("p1");
    ServerList::setServers(settings, {p, jfFake.server(QStringLiteral("j1"))});
    PlexClient plex(&http, &settings);
    LibraryCalls calls;
    calls.genreAlbums = [&](std::optional<QString> genre) { return plex.genreAlbums(std::move(genre)); };
    calls.libraryKey = [&] { return ServerList::libraryKey(settings); };

    // As the servers file them: genre -> tagged album keys.
    QMap<QString, QSet<QString>> filed;
    for (const QString section : {"1", "2"})
        for (const QString &k : plexFake.albumKeys(section))
            filed[plexFake.albumGenre(k)] << tagged(k, "p1");
    for (const QString &k : jfFake.albumIds("aaaaaa01"))
        filed[jfFake.genreOf(k)] << tagged(k, "j1");
    // With only one or two genres, a mix-up between them could go unseen.
    ASSERT_GE(filed.size(), 3);
    // The precondition: no album, as listed, names a genre.
    for (const Album &a : testutil::await(plex.albums("titleSort")))
        EXPECT_FALSE(a.genre && !a.genre->isEmpty()) << a.ratingKey.toStdString();

    GenresModel genres(LibraryDeps{.calls = calls, .settings = &settings});
    QAbstractItemModelTester tester(&genres, QAbstractItemModelTester::FailureReportingMode::Fatal);
    genres.start();
    ASSERT_TRUE(testutil::spinUntil([&] { return genres.load()->state() == ListLoad::Ok; }, 60000));
    // Compared as a map, so the order of the rows does not matter here.
    QMap<QString, int> rows;
    for (const GenresModel::Genre &g : genres.genres())
        rows.insert(g.name, g.albums);
    QMap<QString, int> want;
    for (auto it = filed.cbegin(); it != filed.cend(); ++it)
        want.insert(it.key(), int(it.value().size()));
    EXPECT_EQ(rows, want);
    // A genre listed twice would fold into one entry of the map above, so the number of rows is
    // checked as well.
    EXPECT_EQ(genres.count(), want.size());

    // Each server was asked for its genres and for albums by genre id.
    bool typed = false;
    for (const FakeRequest &r : plexPeer.requests())
        if (r.path == "/library/sections/2/genre")
            typed = r.query.queryItemValue("type") == "9";
    EXPECT_TRUE(typed);
    EXPECT_GE(jfPeer.count("/Genres"), 1);

    // A genre's page: exactly the albums filed under it, from both servers.
    for (auto it = filed.cbegin(); it != filed.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        GenreAlbumsModel page(it.key(), LibraryDeps{.calls = calls, .settings = &settings});
        page.start();
        ASSERT_TRUE(testutil::spinUntil([&] { return page.load()->state() == ListLoad::Ok; }, 60000));
        QSet<QString> shown;
        for (int r = 0; r < page.count(); ++r)
            shown << page.album(r).ratingKey;
        EXPECT_EQ(shown, it.value());
        // The set hides duplicates, and the count makes sure that no album is listed twice.
        EXPECT_EQ(page.count(), it.value().size());
    }
    // Jellyfin's albums must be asked for by the genre's id, not by its name.
    bool byId = false;
    for (const FakeRequest &r : jfPeer.requests())
        byId = byId || (r.path == "/Items" && !r.query.queryItemValue("GenreIds").isEmpty());
    EXPECT_TRUE(byId);
}

// Hundreds of genres fill the genres screen in a few round trips: every answer of the fake is held until the
// test releases all held at once, so each release is one round trip, whatever the machine's speed.
TEST(GenresModel, ThreeHundredGenresInAFewRoundTrips) {
    constexpr int kGenres = 300;
    QTemporaryDir dir;
    Settings settings(dir.filePath("prefs"));
    Http http(6, 30, dir.filePath("http"));
    FakePeer peer;
    FakePlex::Options o;
    // Two albums in all, which is also the count each genre must show at the end.
    o.sections = {FakePlex::music("1", 2, 1, 1)};
    FakePlex fake(peer, o);
    // The genres are made up here, because the fake's own library is far too small to have 300 of
    // them.
    QJsonArray dirs;
    for (int i = 0; i < kGenres; ++i)
        dirs.append(QJsonObject{{"key", QString::number(1000 + i)}, {"title", QStringLiteral("Genre %1").arg(i)}});
    const QByteArray genreList =
        QJsonDocument(QJsonObject{{"MediaContainer", QJsonObject{{"size", kGenres}, {"Directory", dirs}}}}).toJson();
    peer.route("*", "*", [&](const FakeRequest &req) {
        FakeResponse r;
        if (req.path == "/library/sections/1/genre") {
            r = FakeResponse::json(genreList);
        } else {
            // Each genre files the whole (small) library.
            FakeRequest all = req;
            // The fake does not know the made-up genre keys. With the parameter removed it answers
            // with its whole album list instead.
            all.query.removeAllQueryItems(QStringLiteral("genre"));
            r = fake.answer(all);
        }
        r.held = true;
        return r;
    });
    ServerList::setServers(settings, {fake.server()});
    PlexClient plex(&http, &settings);
    LibraryCalls calls;
    calls.genreAlbums = [&](std::optional<QString> genre) { return plex.genreAlbums(std::move(genre)); };
    calls.libraryKey = [&] { return ServerList::libraryKey(settings); };
    GenresModel genres(LibraryDeps{.calls = calls, .settings = &settings});
    QAbstractItemModelTester tester(&genres, QAbstractItemModelTester::FailureReportingMode::Fatal);
    genres.start();

    // The album listing, the genre list, then the genre listings, as many at once as the client asks.
    const int atOnce = GenreFiling::listingsAtOnce;
    int trips = 0;
    int listed = 0;
    // Each pass is one round trip: wait until all the requests expected at once are held, count
    // them, release them together, then wait for the next batch or the end.
    while (genres.load()->state() != ListLoad::Ok) {
        // The first two trips are one request each, the album listing and the genre list. After
        // that come as many listings as allowed at once, or the rest: at 64 at once, 300 genres
        // would go as 64, 64, 64, 64 and 44.
        const int expected = trips < 2 ? 1 : std::min(atOnce, kGenres - listed);
        // Nothing is expected once every genre has been listed. If the model is still loading
        // then, the test fails here instead of looping on.
        ASSERT_GT(expected, 0) << "more round trips than the genres need";
        ASSERT_TRUE(testutil::spinUntil([&] { return peer.heldCount() >= expected; }))
            << "round trip " << trips << ": " << peer.heldCount() << " requests at once, not " << expected;
        // The wait above ends at this number or more, so this line is what catches a client that
        // asks for too much at once.
        EXPECT_EQ(peer.heldCount(), expected);
        if (trips >= 2)
            listed += peer.heldCount();
        ++trips;
        peer.releaseHeld();
        // After a release there is a moment with nothing held and the load still going. Going
        // round the loop is only right once new requests are waiting or the state has changed.
        ASSERT_TRUE(
            testutil::spinUntil([&] { return peer.heldCount() > 0 || genres.load()->state() != ListLoad::Loading; }));
        ASSERT_NE(genres.load()->state(), ListLoad::Failed);
    }
    // The division rounds up, so a last batch that is not full counts as a trip; the 2 stands for
    // the album listing and the genre list.
    EXPECT_LE(trips, (kGenres + atOnce - 1) / atOnce + 2);
    EXPECT_EQ(listed, kGenres);
    ASSERT_EQ(genres.count(), kGenres);
    for (const GenresModel::Genre &g : genres.genres())
        EXPECT_EQ(g.albums, 2) << g.name.toStdString();

    // Kept for the session: the genres screen again asks only for the album listing.
    peer.clearRequests();
    // A new model on the same client: nothing can come from the model itself, so the genre
    // listings have to come from what the client kept.
    GenresModel again(LibraryDeps{.calls = calls, .settings = &settings});
    again.start();
    // Just the album listing is waiting, the request that shows whether the kept genre listings
    // still hold.
    ASSERT_TRUE(testutil::spinUntil([&] { return peer.heldCount() == 1; }));
    peer.releaseHeld();
    ASSERT_TRUE(testutil::spinUntil([&] { return again.load()->state() == ListLoad::Ok; }));
    EXPECT_EQ(again.count(), kGenres);
    EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(TrackListModel, AppendedRowsJoinTheirKeysRows) {
    TrackListModel m(nullptr, nullptr);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto song = [](const char *key) {
        Track t;
        t.ratingKey = QString::fromLatin1(key);
        return t;
    };
    m.setTracks({song("a"), song("b")});
    // The appended songs take rows 2, 3 and 4. Key "a" was at row 0 already and gains 2 and 4, so
    // the key index has to be extended with rows counted from the start of the list, not of the
    // batch.
    m.appendTracks({song("a"), song("c"), song("a")});
    m.appendTracks({});
    EXPECT_EQ(m.rowCount(), 5);
    EXPECT_EQ(m.rowsOf("a"), (QList<int>{0, 2, 4}));
    EXPECT_EQ(m.rowsOf("c"), (QList<int>{3}));
    // Emptying the list must clear the key index too, or "a" would still point to rows that are
    // gone.
    m.setTracks({});
    m.appendTracks({song("c")});
    EXPECT_EQ(m.rowsOf("c"), (QList<int>{0}));
    EXPECT_TRUE(m.rowsOf("a").isEmpty());
}

// A long list's key index is made on the pool: a key's rows are the same before it is made and after,
// an append waits for it and joins it, and a list replaced before its index was made loses nothing.
TEST(TrackListModel, ALongListsKeyRowsHoldWhileItsIndexIsMade) {
    FakePlayer player;
    TrackListModel m(&player, nullptr);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto song = [](const QString &key) {
        Track t;
        t.ratingKey = key;
        return t;
    };
    // Each key twice: rows i and i + half.
    const auto list = [&](const QString &prefix, int rows) {
        QList<Track> out;
        for (int i = 0; i < rows; ++i)
            out << song(prefix + QString::number(i % (rows / 2)));
        return out;
    };
    // Long enough for the index to be made in the background. Half of 6000 is 3000, so key k7 is
    // at rows 7 and 3007.
    m.setTracks(list("k", 6000));
    // The song becoming current signals exactly its two rows.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    player.setCurrent(QStringLiteral("k7"));
    // The signals come within setCurrent itself, without the event loop running, so the rows must
    // be found even if the index is not ready yet.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 7);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 3007);
    EXPECT_EQ(m.rowsOf("k7"), (QList<int>{7, 3007}));
    // The new songs take rows 6000 and 6001; "k7" keeps its two old rows and gains one, in
    // ascending order.
    m.appendTracks({song("k7"), song("new")});
    EXPECT_EQ(m.rowCount(), 6002);
    EXPECT_EQ(m.rowsOf("k7"), (QList<int>{7, 3007, 6000}));
    EXPECT_EQ(m.rowsOf("new"), (QList<int>{6001}));
    EXPECT_EQ(m.rowsOf("k2999"), (QList<int>{2999, 5999}));

    // Replaced twice at once, then appended to while the last index may still be on its way.
    m.setTracks(list("a", 5000));
    // Replaces the list with no turn of the event loop in between, so the index for the "a" list
    // may still be in the making. Its result must not end up in the "b" list.
    m.setTracks(list("b", 8000));
    m.appendTracks({song("b1")});
    // Half of 8000 is 4000, so b1 is at rows 1 and 4001, and the appended song follows at row
    // 8000.
    EXPECT_EQ(m.rowsOf("b1"), (QList<int>{1, 4001, 8000}));
    EXPECT_TRUE(m.rowsOf("a1").isEmpty());
    EXPECT_TRUE(m.rowsOf("k7").isEmpty());
    // Replaced once more, this time with no append afterwards that would have to wait for the
    // index: the lookups right after it must be correct on their own.
    m.setTracks(list("c", 4000));
    EXPECT_EQ(m.rowsOf("c0"), (QList<int>{0, 2000}));
    EXPECT_EQ(m.rowsOf("c1999"), (QList<int>{1999, 3999}));
    EXPECT_TRUE(m.rowsOf("b1").isEmpty());
}
