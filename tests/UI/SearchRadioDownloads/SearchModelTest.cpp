// The search list over an in-memory library: the field's trimming and length, the wait before a
// request, answers that land only for the current text, and the rows made of an answer.
#include "UI/SearchRadioDownloads/SearchModel.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/rows/AlbumGridModel.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/SearchRadioDownloads/FieldText.h"
#include "support/FakeLibraryFacts.h"
#include "support/FakePlayer.h"
#include "support/TestUtil.h"
#include "support/ui/FakeLibrary.h"

#include <QAbstractItemModelTester>
#include <QMetaEnum>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Test bed for the search list. Member order matters: the model is built from the library, player
// and facts above it, and the tester attaches to the finished model. Destruction runs the other
// way, so nothing outlives what it points to.
struct Rig {
    FakeLibrary lib;
    FakePlayer player;
    FakeLibraryFacts facts;
    SearchModel model{SearchRadioDownloadsDeps{.calls = lib.calls(), .player = &player, .facts = &facts}};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Requests go out on the next turn of the event loop.
    void noWait() { model.wait().setInterval(0); }
    // Counts the requests that reached the library, which shows whether the model asked at all,
    // apart from what it did with the answer.
    int searches() const { return lib.count(QStringLiteral("search")); }
    QVariant at(int row, int role) const { return model.index(row).data(role); }
    // Names the kind of each row in order, so a whole list can be compared at once and a mismatch
    // prints readable names instead of numbers.
    QStringList kinds() const {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << QString::fromLatin1(
                QMetaEnum::fromType<SearchModel::Kind>().valueToKey(at(r, SearchModel::KindRole).toInt()));
        return out;
    }
    // Gives the first row of a kind, or -1 if there is none. A row of -1 makes an invalid index,
    // whose data is empty.
    int firstOf(SearchModel::Kind kind) const {
        for (int r = 0; r < model.rowCount(); ++r)
            if (at(r, SearchModel::KindRole).toInt() == kind)
                return r;
        return -1;
    }
};

Artist artist(const QString &name) {
    Artist a;
    a.ratingKey = QStringLiteral("ar-") + name;
    a.title = name;
    return a;
}

Album album(const QString &title) {
    Album a;
    // The key is made from the title, so album "One" is "al-One". The stem coverage further down
    // is matched by this key.
    a.ratingKey = QStringLiteral("al-") + title;
    a.title = title;
    a.artist = QStringLiteral("Someone");
    return a;
}

// The number appears in both key and title, which lets a test name song 3 as "t3" when it sets the
// playing one.
Track song(int i, const QString &album = QStringLiteral("Blue Hour")) {
    Track t;
    t.ratingKey = QStringLiteral("t%1").arg(i);
    t.title = QStringLiteral("Song %1").arg(i);
    t.artist = QStringLiteral("Ann Arbor");
    t.album = album;
    return t;
}

SearchResults only(const Artist &a) {
    SearchResults r;
    r.artists << a;
    return r;
}
} // namespace

TEST(SearchModel, TrimmingAndLength) {
    struct Case {
        const char *name;
        QString typed;
        // Whitespace is cut from both ends but kept between letters, and a line break is not cut
        // even at the end. The typed text itself stays as it was, so the field does not change
        // under the cursor.
        QString text; // the search text
        // A search needs two characters as a reader counts them, after trimming. "e" with a
        // combining accent is two code units but one character, so it does not wait. "a" with a
        // line break counts as two and does.
        bool waits;   // a search is due
    };
    const Case cases[] = {
        {"one letter", QStringLiteral("a"), QStringLiteral("a"), false},
        {"spaces only", QStringLiteral("    "), QString(), false},
        {"two letters", QStringLiteral("ab"), QStringLiteral("ab"), true},
        {"trailing space", QStringLiteral("ab "), QStringLiteral("ab"), true},
        {"tabs around", QStringLiteral("\tab\t"), QStringLiteral("ab"), true},
        {"no-break and ideographic spaces", QStringLiteral("\u00A0ab\u3000"), QStringLiteral("ab"), true},
        {"line break stays", QStringLiteral("a\n"), QStringLiteral("a\n"), true},
        {"decomposed e with accent is one", QStringLiteral("e\u0301"), QStringLiteral("e\u0301"), false},
        {"decomposed e and a letter", QStringLiteral("e\u0301x"), QStringLiteral("e\u0301x"), true},
        {"tab between letters stays", QStringLiteral(" a\tb "), QStringLiteral("a\tb"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.model.setQuery(c.typed);
        EXPECT_EQ(rig.model.query(), c.typed);
        EXPECT_EQ(rig.model.searchText(), c.text);
        EXPECT_EQ(rig.model.wait().isActive(), c.waits);
        // Waiting is not yet loading: the state stays idle until the request goes out.
        EXPECT_EQ(rig.model.state(), SearchModel::Idle);
        EXPECT_EQ(rig.searches(), 0);
    }
    EXPECT_EQ(FieldText::graphemes(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(FieldText::graphemes(QString()), 0);
    // The emoji takes two UTF-16 units, so the string has a size of 3 but only two characters.
    EXPECT_EQ(FieldText::graphemes(QStringLiteral("\U0001F600a")), 2);
}

// Each key restarts the one precise wait; only the text as it stands when the wait runs out is asked.
TEST(SearchModel, TypingSendsOneRequest) {
    Rig rig;
    // This test keeps the real interval, where most others cut it to 0, because the restarts
    // between keys are what it is about.
    EXPECT_EQ(rig.model.wait().interval(), 280);
    EXPECT_EQ(rig.model.wait().timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(rig.model.wait().isSingleShot());
    QString typed;
    for (QChar c : QStringLiteral("rivers")) {
        typed += c;
        rig.model.setQuery(typed);
        // "r" is too short and starts nothing; the wait runs from "ri" on. For these plain letters
        // `size()` equals the number of characters.
        EXPECT_EQ(rig.model.wait().isActive(), typed.size() >= 2) << typed.toStdString();
        EXPECT_EQ(rig.searches(), 0);
    }
    // A trailing space after the text does not restart the wait.
    rig.model.setQuery(QStringLiteral("rivers "));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.searches() == 1; }));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.model.state() == SearchModel::Ok; }));
    // Leaves time for a second request to show itself if one of the earlier keys had left one
    // behind.
    testutil::spinFor(20);
    EXPECT_EQ(rig.searches(), 1);
    // The fake library records the search text of a request in `sort`.
    EXPECT_EQ(rig.lib.asks.last().sort, QStringLiteral("rivers"));
    // The trailing space and a return to the same text change nothing.
    rig.model.setQuery(QStringLiteral("rivers"));
    // The wait would start again only for a different trimmed text. This one was already answered,
    // so no new request is due.
    EXPECT_FALSE(rig.model.wait().isActive());
}

TEST(SearchModel, OnlyTheCurrentKeyLands) {
    struct Case {
        const char *name;
        QStringList texts;  // typed in turn, each asked before the next
        // Numbers count the requests in the order they were sent, so {1, 0} answers "riv" first
        // and "ri" after it.
        QList<int> release; // asks answered, in this order
        SearchModel::State state;
        QString artist; // the one artist shown, empty for none
    };
    const Case cases[] = {
        {"older answer arrives last", {"ri", "riv"}, {1, 0}, SearchModel::Ok, "Riv"},
        {"older answer arrives first", {"ri", "riv"}, {0, 1}, SearchModel::Ok, "Riv"},
        {"text cut below two", {"ri", "r"}, {0}, SearchModel::Idle, ""},
        {"text cleared", {"ri", ""}, {0}, SearchModel::Idle, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.noWait();
        // Keeps each answer back until `release()` is called for it, which lets the test choose
        // the order of arrival.
        rig.lib.hold = true;
        rig.lib.answers.insert(QStringLiteral("ri"), only(artist(QStringLiteral("Ri"))));
        rig.lib.answers.insert(QStringLiteral("riv"), only(artist(QStringLiteral("Riv"))));
        int asked = 0;
        for (const QString &t : c.texts) {
            rig.model.setQuery(t);
            // A text that is too short sends nothing, so there is no request to wait for. For the
            // others the request must be out before the next text is set; otherwise the next text
            // would restart the wait and the first would never be asked.
            if (FieldText::graphemes(t) >= 2) {
                ++asked;
                ASSERT_TRUE(testutil::spinUntil([&] { return rig.searches() == asked; }));
                EXPECT_EQ(rig.model.state(), SearchModel::Loading);
            }
        }
        for (int r : c.release) {
            rig.lib.release(r);
            // Gives an outdated answer the chance to land. In the case {1, 0} the late "Ri" would
            // replace "Riv" here if the model did not compare it with the current text.
            testutil::spinFor(30);
        }
        EXPECT_EQ(rig.model.state(), c.state);
        if (c.artist.isEmpty()) {
            // Cutting the text below two characters also ends the search in progress: its answer
            // comes in but makes no rows.
            EXPECT_EQ(rig.model.rowCount(), 0);
        } else {
            ASSERT_EQ(rig.kinds(), QStringList({"SectionKind", "ArtistKind"}));
            EXPECT_EQ(rig.at(1, SearchModel::TitleRole).toString(), c.artist);
        }
    }
}

// A failure of a superseded search shows nothing; a current one shows its message, and the retry asks again.
TEST(SearchModel, FailuresAndRetry) {
    Rig rig;
    rig.noWait();
    rig.lib.hold = true;
    rig.lib.failure = QStringLiteral("The server did not answer in time");
    rig.lib.failFrom = 0;
    rig.lib.answers.insert(QStringLiteral("riv"), only(artist(QStringLiteral("Riv"))));
    rig.model.setQuery(QStringLiteral("ri"));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.searches() == 1; }));
    rig.model.setQuery(QStringLiteral("riv"));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.searches() == 2; }));
    rig.lib.failFrom = 0;
    rig.lib.release(0);
    testutil::spinFor(30);
    // The outcome of "ri" has arrived, but the list is still waiting for "riv", so neither an
    // error nor an answer may show.
    EXPECT_EQ(rig.model.state(), SearchModel::Loading);
    rig.lib.release(1);
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.model.state() == SearchModel::Failed; }));
    EXPECT_EQ(rig.model.error(), QStringLiteral("The server did not answer in time"));

    // With the message cleared, the fake answers normally again.
    rig.lib.failure.clear();
    rig.model.retry();
    EXPECT_TRUE(rig.model.wait().isActive());
    // The key carries a counter besides the text. The retry raises it, so the same text counts as
    // a new search, and a late answer to the failed one would no longer match.
    EXPECT_TRUE(rig.model.key().endsWith(QStringLiteral("|1")));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.searches() == 3; }));
    rig.lib.release(2);
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.model.state() == SearchModel::Ok; }));
    // The third request asks for the same text, although nothing was typed since the failure.
    EXPECT_EQ(rig.lib.asks.at(2).sort, QStringLiteral("riv"));
}

TEST(SearchModel, RowsOfAnAnswer) {
    struct Case {
        const char *name;
        SearchResults answer;
        QStringList kinds;
        QStringList titles; // the section and no-results rows' texts
    };
    SearchResults full;
    full.artists << artist(QStringLiteral("Ann"));
    // Three albums fill one pair row and leave one over for a second, which is why the full answer
    // has two pair rows in a row.
    full.albums << album(QStringLiteral("One")) << album(QStringLiteral("Two")) << album(QStringLiteral("Three"));
    full.tracks << song(1);
    Playlist p;
    p.ratingKey = QStringLiteral("p1");
    p.title = QStringLiteral("Road Trip");
    p.trackCount = 7;
    full.playlists << p;
    const Case cases[] = {
        {"nothing", {}, {"NoResultsKind"}, {"Nothing matches \u201Cxyz\u201D."}},
        {"artists only", only(artist(QStringLiteral("Ann"))), {"SectionKind", "ArtistKind"}, {"Artists"}},
        {"all four",
         full,
         {"SectionKind", "ArtistKind", "SectionKind", "AlbumPairKind", "AlbumPairKind", "SectionKind", "TrackKind",
          "SectionKind", "PlaylistKind"},
         {"Artists", "Albums", "Songs", "Playlists"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.noWait();
        rig.lib.answers.insert(QStringLiteral("xyz"), c.answer);
        // The answer is stored under "xyz", so its rows appear only if the trimmed text is what is
        // sent. The message for no results quotes the trimmed text too.
        rig.model.setQuery(QStringLiteral("  xyz\t"));
        ASSERT_TRUE(testutil::spinUntil([&] { return rig.model.state() == SearchModel::Ok; }));
        EXPECT_EQ(rig.kinds(), c.kinds);
        QStringList titles;
        for (int r = 0; r < rig.model.rowCount(); ++r) {
            const int kind = rig.at(r, SearchModel::KindRole).toInt();
            // Only these kinds are collected, since artist, song and playlist rows also have a
            // title.
            if (kind == SearchModel::SectionKind || kind == SearchModel::NoResultsKind)
                titles << rig.at(r, SearchModel::TitleRole).toString();
        }
        EXPECT_EQ(titles, c.titles);
    }

    Rig rig;
    rig.noWait();
    rig.lib.answers.insert(QStringLiteral("xyz"), full);
    rig.model.setQuery(QStringLiteral("xyz"));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.model.state() == SearchModel::Ok; }));
    const int pair = rig.firstOf(SearchModel::AlbumPairKind);
    // Cells sit two to a row, so the albums at 0 and 1 are in the first pair row and the one at 2
    // is alone in the next.
    EXPECT_EQ(rig.at(pair, SearchModel::AlbumsRole).toList().size(), 2);
    const QVariantList last = rig.at(pair + 1, SearchModel::AlbumsRole).toList();
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last.at(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Three"));
    EXPECT_EQ(last.at(0).toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("Someone"));
    // This is the album's place in the whole answer, 2, and not its cell in the row, 0.
    EXPECT_EQ(last.at(0).toMap().value(QStringLiteral("item")).toInt(), 2);
    // Row and cell together pick the album: the first cell of the second pair row is album 2,
    // "Three".
    EXPECT_EQ(rig.model.route(pair + 1, 0).value<Route>().album()->title, QStringLiteral("Three"));
    // The second cell of a half-filled pair has no album behind it, and its route is invalid
    // instead of reading past the end.
    EXPECT_FALSE(rig.model.route(pair + 1, 1).isValid());
    const int list = rig.firstOf(SearchModel::PlaylistKind);
    EXPECT_EQ(rig.at(list, SearchModel::CountRole).toInt(), 7);
    EXPECT_EQ(rig.model.route(list).value<Route>().playlist()->title, QStringLiteral("Road Trip"));
    EXPECT_EQ(rig.model.route(rig.firstOf(SearchModel::ArtistKind)).value<Route>().kind(), Route::ArtistPage);
}

// An album cell carries its stem coverage, and a coverage that arrives later reaches its pair row.
TEST(SearchModel, AlbumCellsCarryTheirStemsFlag) {
    Rig rig;
    rig.noWait();
    SearchResults r;
    r.albums << album(QStringLiteral("One")) << album(QStringLiteral("Two"));
    rig.lib.answers.insert(QStringLiteral("xyz"), r);
    // Coverage holds the total first and then the songs with stems, so {10, 4} becomes "4/10
    // STEMS". Album "Two" has no entry yet, and unknown coverage shows an empty flag rather than
    // "NO STEMS".
    rig.facts.setCoverage(true, {{QStringLiteral("al-One"), Coverage{10, 4}}});
    rig.model.setQuery(QStringLiteral("xyz"));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.model.state() == SearchModel::Ok; }));
    const int pair = rig.firstOf(SearchModel::AlbumPairKind);
    const auto flag = [&](int cell) {
        return rig.at(pair, SearchModel::AlbumsRole)
            .toList()
            .at(cell)
            .toMap()
            .value(QStringLiteral("stemFlag"))
            .toString();
    };
    EXPECT_EQ(flag(0), QStringLiteral("4/10 STEMS"));
    EXPECT_EQ(flag(1), QString());
    // Attached after the answer has landed, so the first signal it sees comes from the new
    // coverage.
    QSignalSpy spy(&rig.model, &QAbstractItemModel::dataChanged);
    rig.facts.setCoverage(true,
                          {{QStringLiteral("al-One"), Coverage{10, 4}}, {QStringLiteral("al-Two"), Coverage{8, 0}}});
    ASSERT_GE(spy.count(), 1);
    // The changed album is the second cell, but cells are not rows of their own, so the signal
    // names the row of the pair.
    EXPECT_EQ(spy.at(0).at(0).toModelIndex().row(), pair);
    EXPECT_EQ(spy.at(0).at(2).value<QList<int>>(), QList<int>{SearchModel::AlbumsRole});
    EXPECT_EQ(flag(1), QStringLiteral("NO STEMS"));
}

TEST(SearchModel, SongsShowArtistAndAlbumAndPlayTogether) {
    Rig rig;
    rig.noWait();
    SearchResults r;
    // Song 1 has no album. Its second line keeps the dash with nothing after it.
    for (int i = 0; i < 5; ++i)
        r.tracks << song(i, i == 1 ? QString() : QStringLiteral("Blue Hour"));
    rig.lib.answers.insert(QStringLiteral("song"), r);
    rig.model.setQuery(QStringLiteral("song"));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.model.state() == SearchModel::Ok; }));
    // All later rows are counted from here: with songs only, the row before it is the section
    // title, and song i is at `first + i`.
    const int first = rig.firstOf(SearchModel::TrackKind);
    EXPECT_EQ(rig.at(first, SearchModel::SubtitleRole).toString(), QStringLiteral("Ann Arbor \u2014 Blue Hour"));
    EXPECT_EQ(rig.at(first + 1, SearchModel::SubtitleRole).toString(), QStringLiteral("Ann Arbor \u2014 "));

    rig.model.play(first + 2);
    ASSERT_EQ(rig.lib.played.size(), 1);
    // The whole list of songs is handed over, with the tapped one as the start index, so playback
    // can go on to the next and back to the earlier ones.
    EXPECT_EQ(rig.lib.played.at(0), r.tracks);
    EXPECT_EQ(rig.lib.playedStart.at(0), 2);
    EXPECT_FALSE(rig.lib.playedShuffled.at(0));
    rig.model.play(first - 1); // the section title plays nothing
    EXPECT_EQ(rig.lib.played.size(), 1);

    // The playing song's row alone hears of it, through its live roles.
    QList<int> changed;
    QObject::connect(&rig.model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &a, const QModelIndex &, const QList<int> &roles) {
                         changed << a.row();
                         EXPECT_FALSE(roles.contains(SearchModel::KindRole));
                     });
    // Song "t3" stands at `first + 3`. The change comes straight from the player, with no new
    // search.
    rig.player.setCurrent(QStringLiteral("t3"), {});
    EXPECT_TRUE(changed.contains(first + 3));
    EXPECT_FALSE(changed.contains(first));
    EXPECT_TRUE(rig.at(first + 3, SearchModel::CurrentRole).toBool());
}

// Coming back to the screen searches the same text again after the wait.
TEST(SearchModel, ShownAgainSearchesAgain) {
    Rig rig;
    rig.noWait();
    rig.model.start();
    // Without a text there is nothing to repeat, so showing the empty screen starts no wait.
    EXPECT_FALSE(rig.model.wait().isActive());
    rig.model.setQuery(QStringLiteral("ann"));
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.model.state() == SearchModel::Ok; }));
    rig.model.start();
    // Here the wait starts although the text is the same, unlike setting an unchanged text in the
    // field.
    EXPECT_TRUE(rig.model.wait().isActive());
    ASSERT_TRUE(testutil::spinUntil([&] { return rig.searches() == 2; }));
}
