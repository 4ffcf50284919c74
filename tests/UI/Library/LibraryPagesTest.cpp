// The album and artist pages over an in-memory library: disc headers, numbers and subtitles, the
// summary and detail lines, the full record landing after the songs, playing, the download toggle,
// the artists' album order, and pages that go away or are superseded while their loads run.
#include "UI/Library/AlbumPageModel.h"
#include "UI/Library/ArtistPageModel.h"
#include "UiRig.h"
#include "support/FakeLibraryFacts.h"
#include "support/TestUtil.h"
#include "support/ui/FakeLibrary.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>
#include <memory>

namespace {
using testutil::spinFor;
using testutil::spinUntil;

const QString kAlbum = QStringLiteral("s1~al1");

// Key and title come from n; disc and index stay unset unless given, so song(3) is "s1~t3" with
// neither a disc nor a track number. The artist key is s1~ar1 whatever artist name is passed: a
// guest made here differs by name only.
Track song(int n, std::optional<qint64> disc = std::nullopt, std::optional<qint64> index = std::nullopt,
           const QString &artist = QStringLiteral("Ann Arbor"), qint64 ms = 180000) {
    Track t;
    t.ratingKey = QStringLiteral("s1~t%1").arg(n);
    t.title = QStringLiteral("Song %1").arg(n);
    t.artist = artist;
    t.album = QStringLiteral("Blue Hour");
    t.albumKey = kAlbum;
    t.artistKey = QStringLiteral("s1~ar1");
    t.disc = disc;
    t.index = index;
    t.durationMs = ms;
    return t;
}

// The full record, with the artist, year, genre and art that bare() leaves out. Its artist has the
// same name and key as song()'s default, so those songs count as the album artist's own.
Album album(const QString &key = kAlbum) {
    Album a;
    a.ratingKey = key;
    a.title = QStringLiteral("Blue Hour");
    a.artist = QStringLiteral("Ann Arbor");
    a.artistKey = QStringLiteral("s1~ar1");
    a.year = 1999;
    a.genre = QStringLiteral("Rock");
    a.thumb = QStringLiteral("s1~/art/1");
    return a;
}

// The album as "Go to Album" hands it in: key and title only.
Album bare() {
    Album a;
    a.ratingKey = kAlbum;
    a.title = QStringLiteral("Blue Hour");
    return a;
}

// A page over the library, its presenter and the facts, loaded or left loading.
struct AlbumRig : UiRig {
    FakeLibrary lib;
    // The page is given a pointer to the facts, so they are declared ahead of it and destroyed
    // after it.
    FakeLibraryFacts facts;
    std::unique_ptr<AlbumPageModel> page;
    QStringList toasts;

    AlbumRig() {
        lib.albums << album();
        // Keeps a transcript of the toasts as "text|icon". A change that leaves no toast showing
        // is not recorded.
        QObject::connect(&overlays(), &Overlays::hudChanged, [this] {
            if (overlays().hud().active())
                toasts << overlays().hud().text + u'|' + overlays().hud().icon;
        });
    }
    // Returns once loading has begun; the caller waits with loaded() or a condition of its own. A
    // second call replaces the page, and the reference from the first one is then dead.
    AlbumPageModel &open(const Album &handed = album()) {
        page = std::make_unique<AlbumPageModel>(LibraryDeps{.calls = lib.calls(), .player = &player, .facts = &facts});
        page->setUi(&ui());
        page->setAlbum(handed);
        page->start();
        return *page;
    }
    // True for a failed load too, since it waits only for Loading to end: a test that needs the
    // songs checks the state or the count as well.
    bool loaded() {
        return spinUntil([&] { return page->load()->state() != ListLoad::Loading; });
    }
    // One string for each row, in row order, so that a whole column compares in one go. A row
    // without a value gives an empty string.
    QStringList role(int role) const {
        QStringList out;
        for (int r = 0; r < page->rowCount(); ++r)
            out << page->index(r).data(role).toString();
        return out;
    }
    // The question opens behind a delay that runs on the rig's hand-driven delays. Advancing them
    // inside the condition, by a whole replaceDelayMs at each pass, also covers a delay that is
    // queued only after the first pass.
    bool confirmShown() {
        return spinUntil([&] {
            delays.advance(Overlays::replaceDelayMs);
            return overlays().confirm().active();
        });
    }
};
} // namespace

// The expected headers follow two rules: songs that are all on one disc get none, and otherwise a
// row gets one when its disc differs from that of the row directly before it. Discs that alternate
// therefore repeat their headers.
TEST(AlbumPage, DiscHeadersAndNumbers) {
    struct Case {
        const char *name;
        QList<Track> songs;
        QStringList headers;
        QStringList numbers;
    };
    // In the last case the two 3s have different sources: the third row has no index and shows its
    // place in the list, while the fourth has track number 3.
    const Case cases[] = {
        {"all disc 1", {song(1, 1, 1), song(2, 1, 2), song(3, 1, 3)}, {"", "", ""}, {"1", "2", "3"}},
        {"no disc numbers", {song(1), song(2)}, {"", ""}, {"1", "2"}},
        {"discs 1 and 2",
         {song(1, 1, 1), song(2, 1, 2), song(3, 2, 1), song(4, 2, 2)},
         {"Disc 1", "", "Disc 2", ""},
         {"1", "2", "1", "2"}},
        {"interleaved, never reordered",
         {song(1, 1, 1), song(2, 2, 1), song(3, 1, 2), song(4, 2, 2)},
         {"Disc 1", "Disc 2", "Disc 1", "Disc 2"},
         {"1", "1", "2", "2"}},
        // The numberless row gets no header; the disc-2 row after it gets one again. A row without a
        // track number counts its place in the whole list, not within its disc.
        {"numberless row between two disc-2 rows",
         {song(1, 1, 1), song(2, 2, 1), song(3), song(4, 2, 3)},
         {"Disc 1", "Disc 2", "", "Disc 2"},
         {"1", "1", "3", "3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlbumRig rig;
        rig.lib.songs = c.songs;
        AlbumPageModel &m = rig.open();
        // Attached before the wait, so that the rows' arrival is checked as well. With Fatal, a
        // breach of the item model's contract ends the run instead of failing one expectation.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_TRUE(rig.loaded());
        EXPECT_EQ(rig.role(AlbumPageModel::DiscHeaderRole), c.headers);
        EXPECT_EQ(rig.role(TrackListModel::NumberRole), c.numbers);
        // The same rule applied straight to the songs, without a page or a load: the static
        // function and the model's role must agree.
        EXPECT_EQ(AlbumPageModel::discHeaders(c.songs), c.headers);
    }
}

TEST(AlbumPage, SummaryAndDetailLines) {
    struct Sum {
        QList<Track> songs;
        const char *text;
    };
    // The durations are added up and cut to whole minutes: 61000 ms is 1 minute, 59000 ms is 0,
    // and 3599999 ms, one short of an hour, stays at 59 minutes. Two songs of 1800000 ms make
    // exactly 3600000 ms, where the wording changes to hours and keeps its "0 min".
    const Sum sums[] = {
        {{}, "0 songs, 0 minutes"},
        {{song(1, {}, {}, {}, 61000)}, "1 song, 1 minute"},
        {{song(1, {}, {}, {}, 59000)}, "1 song, 0 minutes"},
        {{song(1, {}, {}, {}, 1800000), song(2, {}, {}, {}, 1800000)}, "2 songs, 1 hr 0 min"},
        {{song(1, {}, {}, {}, 3599999)}, "1 song, 59 minutes"},
        {{song(1, {}, {}, {}, 5400000)}, "1 song, 1 hr 30 min"},
    };
    for (const Sum &s : sums) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(AlbumPageModel::summaryOf(s.songs), QString::fromUtf8(s.text));
    }

    struct Detail {
        std::optional<QString> genre;
        std::optional<qint64> year;
        const char *text;
    };
    // The dot stands only between two values: a genre or a year alone comes without it, and with
    // neither the line is empty.
    const Detail details[] = {
        {QStringLiteral("Rock"), 1999, "ROCK \u00B7 1999"},
        {std::nullopt, 1999, "1999"},
        {QStringLiteral("Jazz"), std::nullopt, "JAZZ"},
        {QStringLiteral("Électro"), std::nullopt, "ÉLECTRO"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Detail &d : details) {
        SCOPED_TRACE(d.text);
        Album a = album();
        a.genre = d.genre;
        a.year = d.year;
        EXPECT_EQ(AlbumPageModel::detailOf(a), QString::fromUtf8(d.text));
    }

    // An empty loaded list: the summary's plural and 0 minutes, and nothing to play or download.
    AlbumRig rig;
    AlbumPageModel &m = rig.open();
    ASSERT_TRUE(rig.loaded());
    EXPECT_EQ(m.load()->state(), ListLoad::Ok);
    EXPECT_EQ(m.summary(), QStringLiteral("0 songs, 0 minutes"));
    EXPECT_FALSE(m.ready());
    // The load has ended well here, so it is the empty list, not the loading state, that has to
    // stop both calls.
    m.play();
    m.toggleDownload();
    EXPECT_TRUE(rig.lib.played.isEmpty());
    EXPECT_TRUE(rig.facts.groups.isEmpty());
}

TEST(AlbumPage, RecordLandsAfterTheSongs) {
    AlbumRig rig;
    rig.lib.songs = {song(1, {}, 1), song(2, {}, 2, QStringLiteral("Guest")), song(3, {}, 3)};
    // With hold on, requests stay unanswered until release() names their position in asks, so the
    // test picks the order of the answers.
    rig.lib.hold = true;
    AlbumPageModel &m = rig.open(bare());
    // The record is asked for first, with the key handed in.
    ASSERT_TRUE(spinUntil([&] { return rig.lib.asks.size() == 2; }));
    EXPECT_EQ(rig.lib.asks.at(0).what, QStringLiteral("album"));
    // The fake notes the key a request was made with in the ask's sort field.
    EXPECT_EQ(rig.lib.asks.at(0).sort, kAlbum);
    EXPECT_EQ(rig.lib.asks.at(1).what, QStringLiteral("albumTracks"));
    EXPECT_EQ(m.detailLine(), QString());
    // The album handed in has no artist key, so there is nowhere to lead: the route is an invalid
    // variant, not a Route without a target.
    EXPECT_EQ(m.artistRoute(), QVariant());

    // The record answers first: it waits for the songs.
    rig.lib.release(0);
    // The right outcome is that nothing changes, which cannot be waited for. The short spin gives
    // a record written too early the time to show.
    spinFor(30);
    EXPECT_EQ(m.artist(), QString());
    rig.lib.release(1);
    ASSERT_TRUE(spinUntil([&] { return m.artist() == QStringLiteral("Ann Arbor"); }));
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(m.detailLine(), QStringLiteral("ROCK \u00B7 1999"));
    EXPECT_EQ(m.thumb(), QStringLiteral("s1~/art/1"));
    // Only the guest's song names its artist, once the album's own artist is known.
    EXPECT_EQ(rig.role(TrackListModel::SubtitleRole), (QStringList{"", "Guest", ""}));
    const Route to = m.artistRoute().value<Route>();
    ASSERT_TRUE(to.artist());
    EXPECT_EQ(*to.artist(), (Artist{QStringLiteral("s1~ar1"), QStringLiteral("Ann Arbor"), QStringLiteral("Ann Arbor"),
                                    std::nullopt}));
}

TEST(AlbumPage, FailuresAndRetries) {
    // The songs fail first: the error shows, yet the record still lands.
    AlbumRig rig;
    rig.lib.songs = {song(1), song(2)};
    rig.lib.failure = QStringLiteral("Server error");
    // Counts asks from 0: the record is ask 0 and the songs are ask 1, so only the songs fail.
    rig.lib.failFrom = 1; // the record answers
    AlbumPageModel &m = rig.open(bare());
    ASSERT_TRUE(rig.loaded());
    EXPECT_EQ(m.load()->state(), ListLoad::Failed);
    EXPECT_EQ(m.load()->error(), QStringLiteral("Server error"));
    ASSERT_TRUE(spinUntil([&] { return m.detailLine() == QStringLiteral("ROCK \u00B7 1999"); }));

    // Retry loads; a later failing reload (record too) keeps the list and the record without a word.
    rig.lib.failure.clear();
    m.load()->retry();
    ASSERT_TRUE(spinUntil([&] { return m.load()->state() == ListLoad::Ok; }));
    EXPECT_EQ(m.count(), 2);
    rig.lib.failure = QStringLiteral("Server error");
    rig.lib.failFrom = 0;
    m.load()->retry();
    // The state is Ok before the reload and must be Ok after it, so it cannot tell whether the
    // reload ran. The asks can: two for each of three loads make six.
    ASSERT_TRUE(spinUntil([&] { return rig.lib.asks.size() == 6; }));
    spinFor(30);
    EXPECT_EQ(m.load()->state(), ListLoad::Ok);
    EXPECT_EQ(m.count(), 2);
    EXPECT_EQ(m.title(), QStringLiteral("Blue Hour"));
    EXPECT_EQ(m.artist(), QStringLiteral("Ann Arbor"));
}

TEST(AlbumPage, PlayingWaitsForTheSongs) {
    AlbumRig rig;
    rig.lib.songs = {song(1), song(2), song(3)};
    rig.lib.hold = true;
    AlbumPageModel &m = rig.open();
    // Both requests are out and held, so the calls below meet a page that is really loading.
    ASSERT_TRUE(spinUntil([&] { return rig.lib.asks.size() == 2; }));
    // Loading: Play, Shuffle, a row and the download toggle do nothing.
    m.play();
    m.shuffle();
    m.playRow(0);
    m.toggleDownload();
    EXPECT_TRUE(rig.lib.played.isEmpty());
    EXPECT_TRUE(rig.facts.groups.isEmpty());
    EXPECT_FALSE(m.ready());

    rig.lib.releaseAll();
    ASSERT_TRUE(spinUntil([&] { return m.ready(); }));
    m.play();
    m.shuffle();
    m.playRow(2);
    m.playRow(3); // past the end
    ASSERT_EQ(rig.lib.played.size(), 3);
    // Each play hands over the whole album, not the chosen song alone: row 2 only sets the start
    // index. Shuffle passes the songs in album order too, starting at 0, and leaves the mixing to
    // the flag.
    for (const QList<Track> &t : rig.lib.played)
        EXPECT_EQ(t, rig.lib.songs);
    EXPECT_EQ(rig.lib.playedStart, (QList<int>{0, 0, 2}));
    EXPECT_EQ(rig.lib.playedShuffled, (QList<bool>{false, true, false}));

    // Failed with nothing shown: nothing plays either.
    AlbumRig failed;
    failed.lib.songs = {song(1)};
    failed.lib.failure = QStringLiteral("Server error");
    AlbumPageModel &f = failed.open();
    ASSERT_TRUE(failed.loaded());
    f.play();
    f.playRow(0);
    EXPECT_TRUE(failed.lib.played.isEmpty());
}

TEST(AlbumPage, DownloadToggle) {
    AlbumRig rig;
    rig.lib.songs = {song(1), song(2)};
    AlbumPageModel &m = rig.open();
    ASSERT_TRUE(spinUntil([&] { return m.ready(); }));
    EXPECT_FALSE(m.downloaded());

    // A lower bound for the group's stamp, taken before the toggle. The check below allows
    // equality, since both readings can fall in the same millisecond.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    m.toggleDownload();
    // The id is a prefix and the album's key, here "album:s1~al1".
    const QString id = QStringLiteral("album:") + kAlbum;
    ASSERT_TRUE(rig.facts.groups.contains(id));
    const DownloadGroup g = rig.facts.groups.value(id);
    EXPECT_EQ(g.kind, DownloadGroup::Kind::album);
    EXPECT_EQ(g.title, QStringLiteral("Blue Hour"));
    EXPECT_EQ(g.subtitle, QStringLiteral("Ann Arbor"));
    EXPECT_EQ(g.thumb, std::optional<QString>(QStringLiteral("s1~/art/1")));
    EXPECT_EQ(g.trackKeys, (QStringList{"s1~t1", "s1~t2"}));
    EXPECT_GE(g.added, before);
    EXPECT_TRUE(m.downloaded());
    ASSERT_TRUE(spinUntil([&] { return !rig.toasts.isEmpty(); }));
    EXPECT_EQ(rig.toasts.last(), QStringLiteral("Downloading|arrow.down.circle"));

    // Downloaded: the toggle asks first; cancelling keeps the download.
    m.toggleDownload();
    ASSERT_TRUE(rig.confirmShown());
    EXPECT_EQ(rig.overlays().confirm().title, QStringLiteral("Remove Download?"));
    EXPECT_EQ(rig.overlays().confirm().message,
              std::optional<QString>(QStringLiteral("\u201CBlue Hour\u201D will no longer be available offline.")));
    EXPECT_TRUE(rig.overlays().confirm().destructive);
    rig.overlays().dismissConfirm();
    // Gives a removal that was started in spite of the dismissal time to arrive before its absence
    // is checked.
    spinFor(10);
    EXPECT_TRUE(rig.facts.groups.contains(id));
    EXPECT_TRUE(rig.facts.removedGroups.isEmpty());
    EXPECT_TRUE(m.downloaded());

    // Confirmed: the group goes, and the toggle follows.
    m.toggleDownload();
    ASSERT_TRUE(rig.confirmShown());
    rig.overlays().acceptConfirm();
    ASSERT_TRUE(spinUntil([&] { return !m.downloaded(); }));
    // One entry although the question came up twice: the dismissed one left nothing behind for the
    // accepted one to run as well.
    EXPECT_EQ(rig.facts.removedGroups, QStringList{id});

    // A group stored elsewhere (the album's menu) turns the toggle too.
    DownloadGroup other = g;
    // Stored straight in the facts, past the page, with the same id as before. There is no wait
    // before the check, so the page has to show the change at once.
    rig.facts.download(other, rig.lib.songs);
    EXPECT_TRUE(m.downloaded());
}

TEST(AlbumPage, GoneOrSupersededLoadsNeverWrite) {
    // A retry while the first run is out: the first run's late answer is dropped.
    AlbumRig rig;
    rig.lib.songs = {song(1), song(2), song(3), song(4)};
    rig.lib.hold = true;
    AlbumPageModel &m = rig.open();
    ASSERT_TRUE(spinUntil([&] { return rig.lib.asks.size() == 2; }));
    m.load()->retry();
    ASSERT_TRUE(spinUntil([&] { return rig.lib.asks.size() == 4; }));
    // Asks 0 and 1 are the first run's, 2 and 3 the retry's. The newer pair is answered first,
    // which makes the older one late.
    rig.lib.release(2);
    rig.lib.release(3);
    ASSERT_TRUE(spinUntil([&] { return m.count() == 4; }));
    // Changed before the old asks are released, so that a late answer built from them would show:
    // one song instead of four, and a record without genre or year.
    rig.lib.songs = {song(9)};
    rig.lib.albums = {bare()};
    rig.lib.release(0);
    rig.lib.release(1);
    spinFor(50);
    EXPECT_EQ(m.count(), 4);
    EXPECT_EQ(m.detailLine(), QStringLiteral("ROCK \u00B7 1999"));

    // The page is popped while both requests are out: their answers land on nothing.
    AlbumRig popped;
    popped.lib.songs = {song(1)};
    popped.lib.hold = true;
    popped.open();
    ASSERT_TRUE(spinUntil([&] { return popped.lib.asks.size() == 2; }));
    // A QPointer turns null when its object is destroyed, so the check after the reset shows that
    // the load goes with its page.
    QPointer<ListLoad> load = popped.page->load();
    popped.page.reset();
    EXPECT_TRUE(load.isNull());
    // The answers come when the page no longer exists. Getting through the spin without touching
    // it is the main check; the empty list of plays is the visible one.
    popped.lib.releaseAll();
    spinFor(50);
    EXPECT_TRUE(popped.lib.played.isEmpty());
}

TEST(ArtistPage, AlbumsNewestFirst) {
    struct Case {
        const char *name;
        QList<std::optional<qint64>> years;
        QStringList order; // keys "a0".."aN" as the server listed them
    };
    // Newest first, and albums of equal rank keep the server's order: of the two from 2001, a0
    // stays ahead of a3. Year 0 ranks with no year at all, after every real one, so in the second
    // case 1990 leads and the other three follow as listed.
    const Case cases[] = {
        {"2001, 1999, none, 2001", {2001, 1999, std::nullopt, 2001}, {"a0", "a3", "a1", "a2"}},
        {"year 0 and none keep their order", {0, std::nullopt, 0, 1990}, {"a3", "a0", "a1", "a2"}},
        {"all without a year", {std::nullopt, std::nullopt, std::nullopt}, {"a0", "a1", "a2"}},
        {"oldest first turned round", {1990, 1995, 2000}, {"a2", "a1", "a0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLibrary lib;
        for (int i = 0; i < c.years.size(); ++i) {
            Album a = album(QStringLiteral("a%1").arg(i));
            a.year = c.years.at(i);
            lib.albums << a;
        }
        // An album of another artist, placed among the first artist's own. None of the expected
        // orders contains "x", so it must not reach the grid.
        Album elsewhere = album(QStringLiteral("x"));
        elsewhere.artistKey = QStringLiteral("s1~ar2");
        lib.albums.insert(1, elsewhere);
        ArtistPageModel m(LibraryDeps{.calls = lib.calls()});
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.setArtist(Artist{QStringLiteral("s1~ar1"), QStringLiteral("Ann Arbor"), QStringLiteral("Ann Arbor"), {}});
        m.start();
        ASSERT_TRUE(spinUntil([&] { return m.load()->state() == ListLoad::Ok; }));
        QStringList keys;
        for (int r = 0; r < m.count(); ++r)
            keys << m.album(r).ratingKey;
        EXPECT_EQ(keys, c.order);
        EXPECT_EQ(lib.asks.last().sort, QStringLiteral("s1~ar1"));
        EXPECT_EQ(m.columns(), 2);
        // The tile's second line is the year, when known.
        const int first = int(keys.indexOf(c.order.first()));
        // The number in a key is its place in years: "a3" in the second case leads to years[3],
        // which is 1990. In the third case the leading album has no year, and its second line must
        // be empty.
        const std::optional<qint64> y = c.years.at(c.order.first().mid(1).toInt());
        EXPECT_EQ(m.index(first).data(AlbumGridModel::SubtitleRole).toString(), y ? QString::number(*y) : QString());
    }
}

TEST(ArtistPage, PlayAllOutlivesThePage) {
    UiRig ui;
    QStringList toasts;
    QObject::connect(&ui.overlays(), &Overlays::hudChanged, [&] {
        if (ui.overlays().hud().active())
            toasts << ui.overlays().hud().text + u'|' + ui.overlays().hud().icon;
    });
    FakeLibrary lib;
    lib.songs = {song(1), song(2), song(3)};
    // The second song now belongs to another artist, so the play below must hold songs 0 and 2
    // only.
    lib.songs[1].artistKey = QStringLiteral("s1~ar2");
    lib.hold = true;
    auto page = std::make_unique<ArtistPageModel>(LibraryDeps{.calls = lib.calls()});
    page->setUi(&ui.ui());
    page->setArtist(Artist{QStringLiteral("s1~ar1"), QStringLiteral("Ann Arbor"), QStringLiteral("Ann Arbor"), {}});
    page->start();
    // Before the grid has loaded, and then the page is left: the songs still play.
    page->shuffle();
    // Ask 0 is the grid's, from start(); ask 1 is for the songs that shuffle() needs. Neither has
    // been answered yet.
    ASSERT_TRUE(spinUntil([&] { return lib.asks.size() == 2; }));
    EXPECT_EQ(lib.asks.at(1).what, QStringLiteral("artistTracks"));
    // The request is still out when the page goes, so the pending play has to own what it needs
    // and must not reach back into the page.
    page.reset();
    lib.releaseAll();
    ASSERT_TRUE(spinUntil([&] { return lib.played.size() == 1; }));
    EXPECT_EQ(lib.played.at(0), (QList<Track>{lib.songs.at(0), lib.songs.at(2)}));
    EXPECT_EQ(lib.playedStart.at(0), 0);
    EXPECT_TRUE(lib.playedShuffled.at(0));
    EXPECT_TRUE(toasts.isEmpty());

    // A failure toasts and leaves the queue; an artist without songs plays nothing, silently.
    lib.hold = false;
    lib.failure = QStringLiteral("Server error");
    // This page is never started: play() asks for the songs by itself, without the album grid.
    ArtistPageModel m(LibraryDeps{.calls = lib.calls()});
    m.setUi(&ui.ui());
    m.setArtist(Artist{QStringLiteral("s1~ar1"), QStringLiteral("Ann Arbor"), QStringLiteral("Ann Arbor"), {}});
    m.play();
    ASSERT_TRUE(spinUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Couldn't load songs|exclamationmark.triangle")});
    // Still the one play from the first page; the failed request added none.
    EXPECT_EQ(lib.played.size(), 1);
    lib.failure.clear();
    m.setArtist(Artist{QStringLiteral("s1~ar9"), QStringLiteral("Nobody"), QStringLiteral("Nobody"), {}});
    m.play();
    // The shuffle, the failed play and this one make three requests. The count is the only sign
    // that the last one went out, as it neither plays nor toasts.
    ASSERT_TRUE(spinUntil([&] { return lib.count(QStringLiteral("artistTracks")) == 3; }));
    spinFor(30);
    EXPECT_EQ(lib.played.size(), 1);
    EXPECT_EQ(toasts.size(), 1);
}
