// The start page: anniversaries, the stored section order and hidden set, the generic move, month and
// day in the locale's order, and the page's loads over an in-memory library.
#include "UI/Library/LibraryHome.h"
#include "Core/Settings.h"
#include "UI/Components/lists/MoveOffsets.h"
#include "UI/Library/Birthdays.h"
#include "UI/Library/DateText.h"
#include "UI/Library/LibraryHomeModel.h"
#include "support/FakeLibraryFacts.h"
#include "support/FakePlayer.h"
#include "support/TestUtil.h"
#include "support/ui/FakeLibrary.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

namespace {
// The folder is declared before the settings because its path is used to build them, and members
// are destroyed in reverse, so the settings are gone before the folder is removed.
struct Store {
    QTemporaryDir dir;
    Settings settings{dir.path()};
};

// The local zone for one test, put back afterwards.
struct Zone {
    QByteArray old;
    // qgetenv gives the same empty bytes for an unset variable and an empty one, so this flag is
    // needed to put the right one back.
    bool had;
    // The old value is read in the initialisers, before the body overwrites it. tzset makes the C
    // library read TZ again; without it local times could keep the previous zone. The setting is
    // process-wide, so the object has to live as long as the test.
    explicit Zone(const char *tz) : old(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~Zone() {
        if (had)
            qputenv("TZ", old);
        else
            qunsetenv("TZ");
        tzset();
    }
};

// A `released` of nullopt makes an album without a date, which is not the same as one whose date
// can't be read.
Album album(const QString &key, const std::optional<QString> &released, const QString &artist = QStringLiteral("A")) {
    Album a;
    a.ratingKey = key;
    a.title = QStringLiteral("Album ") + key;
    a.artist = artist;
    a.released = released;
    return a;
}

// Flattens each entry to "key/years", such as "leap/28", so one list comparison checks membership,
// order and age together and prints readably on failure.
QStringList keys(const QList<Birthday> &list) {
    QStringList out;
    for (const Birthday &b : list)
        out << b.album.ratingKey + QLatin1Char('/') + QString::number(b.years);
    return out;
}

// The trailing Z in the text makes the result a UTC time; the code under test has to turn it into
// a local day itself.
QDateTime utc(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }
} // namespace

// Anniversaries in New York: `now` is given in UTC, so late evening there is already the next day in UTC.
TEST(Birthdays, Table) {
    // Lives for the whole test. New York is five hours behind UTC in winter, so 03:00 UTC on 13
    // December is still 22:00 on the 12th.
    const Zone zone("America/New_York");
    struct Case {
        const char *name;
        const char *now;                                     // UTC
        // In input order, which matters where two albums share both day and age.
        QList<std::pair<const char *, const char *>> albums; // key, released
        QStringList today, nearby;                           // "key/years"
    };
    // Years are this year minus the release year: 2026 - 1990 = 36. A release day is placed in the
    // current year alone, so on 30 December 2026 an album of 1 January lands almost a year back
    // and isn't near. The window takes in its edges: around 15 June the 12th and 18th count, the
    // 11th and 19th don't. A date followed by a time is read by its day, so 2001-01-05T23:30:00Z
    // stays on the 5th and isn't shifted to local time.
    const QList<Case> cases = {
        {"29 February in a leap year",
         "2028-02-29T17:00:00Z",
         {{"leap", "2000-02-29"}, {"eve", "2001-02-28"}},
         {"leap/28"},
         {"eve/27"}},
        {"29 February in a common year falls on the 28th with it",
         "2027-02-28T17:00:00Z",
         {{"eve", "2001-02-28"}, {"leap", "2000-02-29"}},
         {"leap/27", "eve/26"},
         {}},
        {"three days either side in, four out",
         "2026-06-15T16:00:00Z",
         {{"out-", "1990-06-11"}, {"in-", "1990-06-12"}, {"in+", "1991-06-18"}, {"out+", "1990-06-19"}},
         {},
         {"in-/36", "in+/35"}},
        {"30 December: 1 January is a year away, 31 December tomorrow",
         "2026-12-30T17:00:00Z",
         {{"jan1", "1990-01-01"}, {"dec31", "1990-12-31"}},
         {},
         {"dec31/36"}},
        {"2 January: 31 December is not near",
         "2027-01-02T17:00:00Z",
         {{"dec31", "1990-12-31"}, {"jan1", "1990-01-01"}},
         {},
         {"jan1/37"}},
        {"slashes skipped, a date with a time kept",
         "2026-01-05T17:00:00Z",
         {{"slash", "2001/01/05"}, {"time", "2001-01-05T23:30:00Z"}},
         {"time/25"},
         {}},
        {"impossible, short, this year's and future dates skipped",
         "2026-04-30T17:00:00Z",
         {{"m13", "2001-13-05"},
          {"apr31", "2001-04-31"},
          {"short", "2001-4-30"},
          {"year", "2001"},
          {"letters", "2001-0a-30"},
          {"thisyear", "2026-04-30"},
          {"future", "2030-04-30"},
          {"ok", "1999-04-30"}},
         {"ok/27"},
         {}},
        {"ties keep the input order; nearby by date, then age",
         "2026-06-15T16:00:00Z",
         {{"b", "2000-06-15"},
          {"a", "2000-06-15"},
          {"old", "1980-06-15"},
          {"n2", "2001-06-16"},
          {"n1", "1999-06-16"},
          {"n0", "2001-06-14"},
          {"n3", "1999-06-16"}},
         {"old/46", "b/26", "a/26"},
         {"n0/25", "n1/27", "n3/27", "n2/25"}},
        {"the local day, not the UTC one",
         "2026-12-13T03:00:00Z", // 12 December, 22:00 in New York
         {{"dec12", "2000-12-12"}, {"dec13", "2000-12-13"}},
         {"dec12/26"},
         {"dec13/26"}},
        {"nothing given", "2026-12-13T17:00:00Z", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Album> albums;
        for (const auto &[key, released] : c.albums)
            albums << album(QString::fromLatin1(key), QString::fromLatin1(released));
        // Each case also gets an album without a release date, which must turn up in neither list,
        // not even when nothing else is given.
        albums << album(QStringLiteral("none"), std::nullopt);
        const Birthdays b = birthdays(albums, utc(c.now));
        EXPECT_EQ(keys(b.today), c.today);
        EXPECT_EQ(keys(b.nearby), c.nearby);
    }
}

TEST(Birthdays, DatesAreThisYearsLocalDays) {
    // Auckland is 13 hours ahead in December, so midnight UTC on the 13th is 13:00 on the same day
    // there, and the 15th is two days off.
    const Zone zone("Pacific/Auckland");
    const Birthdays b =
        birthdays({album(QStringLiteral("x"), QStringLiteral("1990-12-15"))}, utc("2026-12-13T00:00:00Z"));
    ASSERT_EQ(b.nearby.size(), 1);
    // The entry carries the day in the current year, 2026, not the release date of 1990; the
    // page's "Turns" and "Turned" lines depend on that.
    EXPECT_EQ(b.nearby.front().date, QDate(2026, 12, 15));
}

TEST(MoveOffsets, Table) {
    struct Case {
        const char *name;
        // Positions in the list before the move, in any order. Repeats and positions outside the
        // list are dropped.
        std::vector<int> offsets;
        // A gap in the list before the move, from 0 to its length, not the final index. Items
        // taken from in front of it shift it down: moving "b" from 1 to gap 3 lands it at index 2,
        // between c and d. For {3, 0} to gap 2, a and d come out, leaving b, c, e, and go in after
        // b in list order, giving b, a, d, c, e.
        int to;
        QStringList want;
    };
    const QStringList base = {"a", "b", "c", "d", "e"};
    const QList<Case> cases = {
        {"one to the front", {3}, 0, {"d", "a", "b", "c", "e"}},
        {"one to the end", {1}, 5, {"a", "c", "d", "e", "b"}},
        {"one down by one", {1}, 3, {"a", "c", "b", "d", "e"}},
        {"onto itself", {2}, 2, {"a", "b", "c", "d", "e"}},
        {"just after itself", {2}, 3, {"a", "b", "c", "d", "e"}},
        {"two apart keep their order", {3, 0}, 2, {"b", "a", "d", "c", "e"}},
        {"repeats and strays ignored", {4, 4, -1, 9}, 0, {"e", "a", "b", "c", "d"}},
        {"destination past the end held", {0}, 99, {"b", "c", "d", "e", "a"}},
        {"nothing", {}, 0, {"a", "b", "c", "d", "e"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList list = base;
        moveOffsets(list, c.offsets, c.to);
        EXPECT_EQ(list, c.want);
        // Runs the same case on a std::vector, because the move is generic and has to give the
        // same answer for both containers.
        std::vector<QString> vec(base.begin(), base.end());
        moveOffsets(vec, c.offsets, c.to);
        EXPECT_EQ(QStringList(vec.begin(), vec.end()), c.want);
    }
}

TEST(LibraryHome, OrderedTable) {
    struct Case {
        const char *name;
        QString stored;
        QStringList sections;
    };
    // Stored names come first in their stored order, then the unnamed ones in the built-in order.
    // A name counts at its first mention and must match exactly: "recent plays" in small letters
    // and " Browse" with a space are strays and change nothing.
    const QList<Case> cases = {
        {"nothing stored", "", LibraryHome::sections()},
        {"some named", "Stations|Browse", {"Stations", "Browse", "Recent Plays", "Recently Added", "On This Day"}},
        {"first mention wins",
         "Browse|Stations|Browse",
         {"Browse", "Stations", "Recent Plays", "Recently Added", "On This Day"}},
        {"empty pieces and strays",
         "||Nope|On This Day||recent plays|",
         {"On This Day", "Recent Plays", "Recently Added", "Stations", "Browse"}},
        {"names kept whole", " Browse|Browse ", LibraryHome::sections()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case, so no order is carried over from the one before.
        Store s;
        s.settings.setLibraryOrder(c.stored);
        EXPECT_EQ(LibraryHome::ordered(LibraryHome::sections(), s.settings), c.sections);
    }
}

// The worked example: sections then browse rows reordered from nothing stored, twelve names.
TEST(LibraryHome, ReorderExampleAndStrays) {
    Store s;
    const QStringList browse = LibraryHome::titles(LibraryHome::browseRows());
    // Takes the third section, On This Day, to the front. The first write stores the full list,
    // not just the moved name.
    LibraryHome::reorder(LibraryHome::sections(), {2}, 0, s.settings);
    // The browse rows share the one stored string with the sections. Songs goes from fourth to
    // first, and the seven rows are written behind the five section names: twelve in all.
    LibraryHome::reorder(browse, {3}, 0, s.settings);
    // The other lists' saved names first, then the list just moved.
    EXPECT_EQ(s.settings.libraryOrder(),
              "On This Day|Recent Plays|Recently Added|Stations|Browse|Songs|Playlists|Artists|Albums|Genres|"
              "Downloads|Web Radio");
    EXPECT_EQ(LibraryHome::ordered(LibraryHome::sections(), s.settings),
              QStringList({"On This Day", "Recent Plays", "Recently Added", "Stations", "Browse"}));
    // Strays and repeats of other lists stay, in their order, in front of the moved stations.
    s.settings.setLibraryOrder("Ghost|Browse|Ghost||Library Radio");
    // The empty piece and the list's own old entry, Library Radio, are dropped; both Ghosts and
    // Browse stay because they don't belong to this list. The two stations are then added in their
    // new order.
    LibraryHome::reorder(LibraryHome::titles(LibraryHome::stationRows()), {1}, 0, s.settings);
    EXPECT_EQ(s.settings.libraryOrder(), "Ghost|Browse|Ghost|Random Album Radio|Library Radio");
    // Reordering the browse rows leaves the sections' and stations' relative orders alone.
    LibraryHome::reorder(browse, {0}, 7, s.settings);
    EXPECT_EQ(LibraryHome::ordered(LibraryHome::titles(LibraryHome::stationRows()), s.settings),
              QStringList({"Random Album Radio", "Library Radio"}));
    EXPECT_EQ(LibraryHome::ordered(browse, s.settings).last(), "Playlists");
    // Browse is the one section named in the stored string, so it leads. Had the reorder dropped
    // names from other lists, Recent Plays would be first again.
    EXPECT_EQ(LibraryHome::ordered(LibraryHome::sections(), s.settings).first(), "Browse");
}

TEST(LibraryHome, HiddenAndToggle) {
    Store s;
    LibraryHome::toggle("On This Day", s.settings);
    LibraryHome::toggle("Recent Plays", s.settings);
    EXPECT_EQ(s.settings.libraryHidden(), "Recent Plays|On This Day"); // table order
    LibraryHome::toggle("On This Day", s.settings);
    EXPECT_EQ(s.settings.libraryHidden(), "Recent Plays");
    // A name that isn't in the table can't be hidden, so the stored string stays unchanged.
    LibraryHome::toggle("Nope", s.settings);
    EXPECT_EQ(s.settings.libraryHidden(), "Recent Plays");
    s.settings.setLibraryHidden("||Nope|Browse|");
    // Reading drops the empty pieces but keeps the unknown name, which does no harm: filtering the
    // sections finds nothing to match it.
    EXPECT_EQ(LibraryHome::hidden(s.settings), QSet<QString>({"Nope", "Browse"}));
    EXPECT_EQ(LibraryHome::shownSections(s.settings),
              QStringList({"Recent Plays", "Recently Added", "On This Day", "Stations"}));
    // A toggle writes the set back in table order. Stations therefore goes in front of Browse, and
    // the unknown name disappears with this write.
    LibraryHome::toggle("Stations", s.settings);
    EXPECT_EQ(s.settings.libraryHidden(), "Stations|Browse");
}

TEST(DateText, MonthAndDayInTheLocalesOrder) {
    struct Case {
        const char *locale;
        QString full, abbreviated;
    };
    // Taking each locale by name keeps the expectations independent of the machine's own. They
    // cover both orders, the dots German puts after the day and the shortened month, the "de" in
    // Spanish, and Japanese, where the short form equals the full one.
    const QList<Case> cases = {
        {"en_US", "December 13", "Dec 13"},        {"en_GB", "13 December", "13 Dec"},
        {"de_DE", "13. Dezember", "13. Dez."},     {"fr_FR", "13 décembre", "13 déc."},
        {"es_ES", "13 de diciembre", "13 de dic"}, {"ja_JP", "12月13日", "12月13日"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale l(QString::fromLatin1(c.locale));
        EXPECT_EQ(DateText::monthDay(QDate(2026, 12, 13), l, false), c.full);
        EXPECT_EQ(DateText::monthDay(QDate(2026, 12, 13), l, true), c.abbreviated);
    }
}

TEST(LibraryHomeModel, ReloadOnActiveTable) {
    // Stands for the current time in each case; the last load is given relative to it.
    const QDateTime t0 = utc("2026-12-13T10:00:00Z");
    struct Case {
        const char *name;
        bool fromBackground;
        // nullopt means there has been no load yet, which has to reload on any return.
        std::optional<QDateTime> last;
        bool reloads;
    };
    // On a mere return of focus, 60 seconds is already enough and 59 isn't. A last load that lies
    // in the future also reloads: with the clock set back an hour, waiting for the age to reach a
    // minute would block reloads for over an hour.
    const QList<Case> cases = {
        {"from the background, just loaded", true, t0, true},
        {"focus only, 59 s", false, t0.addSecs(-59), false},
        {"focus only, 60 s", false, t0.addSecs(-60), true},
        {"focus only, never loaded", false, std::nullopt, true},
        {"focus only, clock set back", false, t0.addSecs(3600), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LibraryHomeModel::reloadsOnActive(c.fromBackground, c.last, t0), c.reloads);
    }
}

TEST(LibraryHomeModel, SubtitleLines) {
    Birthday b{album("k", "2016-12-15", "Nora Vale"), QDate(2026, 12, 15), 10};
    EXPECT_EQ(LibraryHomeModel::todayLine(b), "Nora Vale · 10 years ago");
    // Only the count changes, to reach the singular "year". The line is built from this number,
    // not worked out from the album's date.
    b.years = 1;
    EXPECT_EQ(LibraryHomeModel::todayLine(b), "Nora Vale · 1 year ago");
    const QLocale en(QStringLiteral("en_US"));
    // The verb depends on the anniversary's day against the given one: the 15th is still to come
    // on the 13th, so "Turns", and past on the 17th, so "Turned".
    EXPECT_EQ(LibraryHomeModel::nearbyLine(b, QDate(2026, 12, 13), en), "Turns 1 · Dec 15");
    EXPECT_EQ(LibraryHomeModel::nearbyLine(b, QDate(2026, 12, 17), en), "Turned 1 · Dec 15");
}

namespace {
// The page over an in-memory library, a settings store and a clock the test moves.
struct Page {
    // The model is handed pointers into the members above it, so it is declared after them and
    // destroyed before them; the tester watches the model and goes first of all.
    Store store;
    FakeLibrary lib;
    FakePlayer player;
    FakeLibraryFacts facts;
    // A local time, fixed at the start. Tests assign to it to move the model's clock; nothing
    // moves it otherwise.
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    std::unique_ptr<LibraryHomeModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    Page() {
        // Thirty albums, one per year from 1990 to 2019, on 13, 14 and 15 December in turn. On the
        // page's first day ten of them, al0, al3 up to al27, are today's and the other twenty are
        // near.
        for (int i = 0; i < 30; ++i)
            lib.albums << album(QStringLiteral("al%1").arg(i), QDate(1990 + i, 12, 13 + (i % 3)).toString(Qt::ISODate));
        lib.songs = FakeLibrary::makeSongs(60, QStringLiteral("n"));
        lib.newest = lib.songs;
    }
    // Kept apart from the constructor so a test can change the library or its failures before the
    // model exists. The clock is a lambda that captures `this`, so the page must stay where it is
    // in memory once the model is made.
    void make() {
        model = std::make_unique<LibraryHomeModel>(LibraryDeps{
            .calls = lib.calls(), .settings = &store.settings, .player = &player, .facts = &facts, .now = [this] {
                return now;
            }});
        // Aborts at the first breach of the item model contract while the page adds, removes or
        // replaces rows.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Headings are given by their title and other rows by their kind, so one list shows which
    // sections are there and in what order.
    QStringList kinds() const {
        QStringList out;
        for (const LibraryHomeModel::Row &r : model->rows())
            out << (r.kind == QLatin1String("title") ? r.title : r.kind);
        return out;
    }
    // True once the first anniversaries are worked out. The count never falls back to 0, so this
    // can be true again before a reload is through; the reload tests wait for the number of
    // requests instead.
    bool settled() const { return model->albumsState() != LibraryHomeModel::Loading && model->computations() > 0; }
};
} // namespace

TEST(LibraryHomeModel, NotReadyInvitesOnly) {
    Page p;
    // An empty key stands for a library that isn't set up.
    p.lib.libraryKey.clear();
    p.make();
    p.model->start();
    // Gives the event loop time, so a request sent in error would show in the list of asks before
    // it is checked to be empty.
    testutil::spinFor(50);
    EXPECT_EQ(p.kinds(), QStringList({"invite"}));
    EXPECT_TRUE(p.lib.asks.isEmpty());
    EXPECT_FALSE(p.model->ready());
    // A server is set up: the settings change, the sections appear and load.
    p.lib.libraryKey = QStringLiteral("s1@http://127.0.0.1/1");
    // Serves twice: this write is the settings change after which the page shows its sections, and
    // it puts Browse first, which the last check reads.
    p.store.settings.setLibraryOrder(QStringLiteral("Browse"));
    EXPECT_TRUE(p.model->ready());
    ASSERT_TRUE(testutil::spinUntil([&] { return p.settled(); }));
    EXPECT_EQ(p.lib.count("albums"), 1);
    EXPECT_EQ(p.kinds().front(), "Browse");
}

TEST(LibraryHomeModel, StationFailureToast) {
    Page p;
    p.make();
    QStringList toasts;
    QObject::connect(p.model.get(), &LibraryHomeModel::toast,
                     [&](const QString &text, const QString &icon) { toasts << text + QLatin1Char('|') + icon; });
    p.model->playStation(1);
    ASSERT_TRUE(testutil::spinUntil([&] { return p.lib.albumRadios == 1; }));
    // Waits a little longer, since a wrong toast could arrive after the call itself was counted.
    testutil::spinFor(20);
    EXPECT_TRUE(toasts.isEmpty());
    p.lib.radioFails = true;
    p.model->playStation(0);
    ASSERT_TRUE(testutil::spinUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList({"Couldn't start station|exclamationmark.triangle"}));
    // This counter takes in both stations, and the failed call as well.
    EXPECT_EQ(p.lib.radios, 2);
}

TEST(LibraryHomeModel, FullPageInOrder) {
    Page p;
    p.lib.recent = {album("r1", std::nullopt)};
    p.make();
    p.model->start();
    // The shelf, the songs and the albums come from separate requests, so a settled album list
    // doesn't mean the page is complete; the row count waits for the others.
    ASSERT_TRUE(testutil::spinUntil([&] { return p.settled() && p.model->rows().size() == 18; }));
    EXPECT_EQ(p.kinds(), QStringList({"Recent Plays", "shelf", "Recently Added", "songs", "On This Day", "date", "grid",
                                      "Stations", "station", "station", "Browse", "browse", "browse", "browse",
                                      "browse", "browse", "browse", "browse"}));
    EXPECT_EQ(p.model->rows().at(5).text,
              QLocale().toString(QDate(2026, 12, 13), DateText::monthDayFormat(QLocale(), false)));
    // The last row of each section is marked as such: row 9 is the second of the two stations, row
    // 8 the first, and the final row ends Browse.
    EXPECT_TRUE(p.model->rows().at(9).last);
    EXPECT_FALSE(p.model->rows().at(8).last);
    EXPECT_TRUE(p.model->rows().last().last);
    EXPECT_EQ(p.lib.count("albums"), 1);
    EXPECT_EQ(p.lib.asks.front().what, "played"); // started before the album list
    // The shelf asks for 24 albums and the list of newest songs for ten, matching what each of
    // them shows.
    EXPECT_EQ(p.lib.asks.front().size, 24);
    EXPECT_EQ(p.lib.asks.at(1).size, 10);
    // Today's anniversaries, oldest first.
    EXPECT_EQ(p.model->anniversaries()->album(0).ratingKey, "al0");
    // al0 is from 1990, the oldest of those on the 13th, and 2026 - 1990 = 36.
    EXPECT_EQ(p.model->anniversaries()->subtitleOf(p.model->anniversaries()->album(0)), "A · 36 years ago");

    // All sections hidden: nothing but the title, which the page draws itself.
    for (const QString &s : LibraryHome::sections())
        LibraryHome::toggle(s, p.store.settings);
    // Read without waiting: the rows follow a settings change at once.
    EXPECT_TRUE(p.model->rows().isEmpty());
}

TEST(LibraryHomeModel, ShelfKeepsTheFirst24InServerOrder) {
    Page p;
    for (int i = 0; i < 15; ++i)
        p.lib.recent << album(QStringLiteral("s1~%1").arg(i), std::nullopt);
    for (int i = 0; i < 15; ++i)
        p.lib.recent << album(QStringLiteral("s2~%1").arg(i), std::nullopt);
    p.make();
    p.model->start();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.model->played()->count() > 0; }));
    // Thirty albums are offered and 24 kept: the 15 of s1 and the first nine of s2, so the last
    // one, at index 23, is s2~8. The two groups are neither sorted nor mixed.
    ASSERT_EQ(p.model->played()->count(), 24);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(p.model->played()->album(i).ratingKey, QStringLiteral("s1~%1").arg(i));
    EXPECT_EQ(p.model->played()->album(23).ratingKey, "s2~8");
}

TEST(LibraryHomeModel, NothingPlayedNoShelf) {
    Page p;
    // Two kinds of nothing in one page: the played list is empty because the fake has none, the
    // newest songs because their request fails. The album list still loads, so the page settles.
    p.lib.failing = {QStringLiteral("newest")};
    p.make();
    p.model->start();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.settled(); }));
    EXPECT_FALSE(p.kinds().contains("shelf"));
    EXPECT_FALSE(p.kinds().contains("Recent Plays"));
    EXPECT_FALSE(p.kinds().contains("songs")); // a failed request is an empty list
}

TEST(LibraryHomeModel, TappedSongPlaysTheNewest500) {
    struct Case {
        const char *name;
        // Whether the list fetched at the tap still contains the tapped song.
        bool answerHasIt;
        bool fails;
        int wantCount;
        int wantStart;
    };
    const QList<Case> cases = {
        {"in the answer: the whole answer from it", true, false, 60, 3},
        {"not in the answer: the shown ten", false, false, 10, 3},
        {"the request fails: the shown ten", true, true, 10, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        p.make();
        p.model->start();
        // The ten shown songs must be in place before the fake's answer is changed below;
        // otherwise the page itself would show the other songs, and there would be nothing to fall
        // back to.
        ASSERT_TRUE(testutil::spinUntil([&] { return p.model->added()->count() == 10; }));
        if (!c.answerHasIt)
            p.lib.newest = FakeLibrary::makeSongs(60, QStringLiteral("other"));
        if (c.fails)
            p.lib.failing = {QStringLiteral("newest")};
        p.model->playRecent(3);
        ASSERT_TRUE(testutil::spinUntil([&] { return !p.lib.played.isEmpty(); }));
        EXPECT_EQ(p.lib.asks.last().what, "newest");
        // The tap asks again, for 500 this time. The fake has just 60, so 60 is the whole answer.
        EXPECT_EQ(p.lib.asks.last().size, 500);
        EXPECT_EQ(p.lib.played.front().size(), c.wantCount);
        EXPECT_EQ(p.lib.playedStart.front(), c.wantStart);
        // Checks the song and not just the number: the start index has to point at the tapped one
        // in whichever list is played.
        EXPECT_EQ(p.lib.played.front().at(c.wantStart).ratingKey, "n3");
        EXPECT_FALSE(p.lib.playedShuffled.front());
    }
}

TEST(LibraryHomeModel, DownloadsRefreshOnlyAfterAChange) {
    Page p;
    p.make();
    p.model->start();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.lib.stemRefreshes == 1; }));
    testutil::spinFor(30);
    // The stems were refreshed but reported no change, so the downloads are left alone. The wait
    // above gives a wrong refresh time to show.
    EXPECT_EQ(p.lib.downloadRefreshes, 0);
    // From here the fake reports a change, so the next load has to pass it on to the downloads
    // once.
    p.lib.stemChange = true;
    p.model->retry();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.lib.downloadRefreshes == 1; }));
    EXPECT_EQ(p.lib.stemRefreshes, 2);
}

TEST(LibraryHomeModel, FailedFirstLoadShowsTheErrorThenRetry) {
    Page p;
    p.lib.failure = QStringLiteral("The server did not answer in time");
    p.make();
    p.model->start();
    // Waits for the state directly: after a failed first load no anniversaries have been worked
    // out, so settled() would stay false.
    ASSERT_TRUE(testutil::spinUntil([&] { return p.model->albumsState() == LibraryHomeModel::Failed; }));
    const QStringList k = p.kinds();
    // Stops the test if the row is missing; indexOf would then give -1, which isn't a valid row.
    ASSERT_TRUE(k.contains("error"));
    EXPECT_EQ(p.model->rows().at(k.indexOf("error")).text, "The server did not answer in time");
    p.lib.failure.clear();
    p.model->retry();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.settled(); }));
    EXPECT_FALSE(p.kinds().contains("error"));
    EXPECT_TRUE(p.kinds().contains("grid"));
}

TEST(LibraryHomeModel, FailedReloadKeepsTheAnniversaries) {
    Page p;
    p.make();
    p.model->start();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.settled(); }));
    const Birthdays before = p.model->birthdays();
    // With an empty result the comparison at the end would hold even if the failed reload had
    // cleared everything.
    ASSERT_FALSE(before.today.isEmpty());
    p.lib.failing = {QStringLiteral("albums")};
    // Coming from the background reloads whatever the time, so the clock needn't be moved.
    p.model->sceneActivated(true);
    ASSERT_TRUE(testutil::spinUntil([&] { return p.lib.count("albums") == 2 && !p.model->rows().isEmpty(); }));
    // The second ask being counted need not mean its failure has been handled; this gives it time
    // before the state is read.
    testutil::spinFor(50);
    EXPECT_EQ(p.model->loads(), 2);
    // With a good list already held, a failed reload keeps the state at Ok; Failed is for a page
    // that has nothing to show.
    EXPECT_EQ(p.model->albumsState(), LibraryHomeModel::Ok);
    EXPECT_EQ(p.model->birthdays(), before);
    EXPECT_TRUE(p.kinds().contains("grid"));
    EXPECT_FALSE(p.kinds().contains("error"));
}

TEST(LibraryHomeModel, FocusReturnReloadsOnlyAfterAMinute) {
    Page p;
    p.make();
    p.model->start();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.settled(); }));
    // One second short of the limit. The next step adds one more and reaches exactly 60, which
    // counts as a minute.
    p.now = p.now.addSecs(59);
    p.model->sceneActivated(false);
    testutil::spinFor(30);
    EXPECT_EQ(p.model->loads(), 1);
    p.now = p.now.addSecs(1);
    p.model->sceneActivated(false);
    ASSERT_TRUE(testutil::spinUntil([&] { return p.lib.count("albums") == 2; }));
    EXPECT_EQ(p.model->loads(), 2);
    p.model->sceneActivated(true); // from the background: always
    // The clock hasn't moved since the previous load, so the age rule alone would refuse this one.
    // The count goes up as a load begins, so no wait is needed.
    EXPECT_EQ(p.model->loads(), 3);
}

TEST(LibraryHomeModel, AnniversariesOncePerListAndDay) {
    Page p;
    p.make();
    p.model->start();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.settled(); }));
    EXPECT_EQ(p.model->computations(), 1);
    p.model->retry(); // the same list again
    // The list is fetched again, but an equal list on the same day must not be worked through a
    // second time.
    ASSERT_TRUE(testutil::spinUntil([&] { return p.lib.count("albums") == 2; }));
    testutil::spinFor(50);
    EXPECT_EQ(p.model->computations(), 1);
    // Midnight: the 14th has no album of its own day, the 13th and 15th are near.
    p.now = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1));
    // The test changes the clock and then asks for the check itself, so no timer is involved. A
    // new day alone is enough for a new computation, with the list unchanged.
    p.model->recheckDay();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.model->computations() == 2; }));
    EXPECT_TRUE(p.model->birthdays().today.size() > 0); // al1, al4, ... fall on the 14th
    p.now = QDateTime(QDate(2026, 12, 20), QTime(0, 0, 1));
    // On the 20th the closest release day, the 15th, is five days off and outside the window of
    // three. Both lists are empty, so a note takes the place of the grid.
    p.model->recheckDay();
    ASSERT_TRUE(testutil::spinUntil([&] { return p.model->computations() == 3; }));
    const QStringList k = p.kinds();
    ASSERT_TRUE(k.contains("note"));
    EXPECT_EQ(p.model->rows().at(k.indexOf("note")).text, "No albums in your library came out this week in any year.");
    EXPECT_FALSE(k.contains("grid"));
}
