// The deck's panels without QML: the tab spacing, the queue panel's rows and commands, the lyrics
// panel's line following and karaoke rows, the now-playing button choice and the panels' gestures.
#include "Core/Http.h"
#include "Core/Settings.h"
#include "Playback/LyricsSource.h"
#include "UI/NowPlaying/LyricsModel.h"
#include "UI/NowPlaying/NowPlayingButton.h"
#include "UI/NowPlaying/NowPlayingRules.h"
#include "UI/NowPlaying/QueueModel.h"
#include "UI/Settings/NowPlayingOptionsModel.h"
#include "support/FakeLyrics.h"
#include "support/FakePeer.h"
#include "support/FakePlayer.h"
#include "support/ManualDelays.h"
#include "support/TestUtil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>
#include <random>

namespace {

// Reads the rows through the model's own data(), the way a view does, so what is compared is what
// would be drawn and not the player's queue.
QStringList titles(const QAbstractItemModel &m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, 0).data(QueueModel::TitleRole).toString();
    return out;
}

// A uid stays with its queue item while row numbers shift, so the tests take it before an edit and
// hand it to a command afterwards.
qint64 uidAt(const QAbstractItemModel &m, int row) { return m.index(row, 0).data(QueueModel::UidRole).toLongLong(); }

} // namespace

TEST(DeckTabs, SpacingClosesUpThenScrolls) {
    // Four tabs 50 + 60 + 100 + 30 = 240 wide.
    const QList<double> tabs{50, 60, 100, 30};
    struct Case {
        const char *name;
        double available, spacing;
    };
    // Four tabs have three gaps: 240 + 3 × 22 = 306 and 240 + 3 × 14 = 282, and an exact fit still
    // counts as fitting. Below 282 neither spacing fits, and the answer is 18 whatever the width,
    // even at 0.
    const Case cases[] = {
        {"roomy", 400, 22},      {"exactly 22", 306, 22}, {"just under 22", 305.9, 14},
        {"exactly 14", 282, 14}, {"too narrow", 281, 18}, {"nothing", 0, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NowPlayingRules::deckTabSpacing(tabs, c.available), c.spacing);
    }
}

TEST(PanelGestures, HeaderDragAndMiniSwipeThresholds) {
    struct Case {
        double dy;
        bool closes, opens;
    };
    // Both limits are strict: a downward drag closes from beyond 50 and an upward one opens from
    // beyond -30. The signs are opposite, so no distance does both, and 0 does neither.
    const Case cases[] = {{50, false, false}, {51, true, false}, {-30, false, false},
                          {-31, false, true}, {0, false, false}, {400, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dy);
        EXPECT_EQ(NowPlayingRules::queueHeaderCloses(c.dy), c.closes);
        EXPECT_EQ(NowPlayingRules::miniSwipeOpens(c.dy), c.opens);
    }
    // The card's progress line: nothing at duration 0, full past the end.
    EXPECT_EQ(NowPlayingRules::fraction(5000, 0), 0.0);
    // 9000 / 4000 would be 2.25; the result is capped at 1 so that the line can't run past its
    // track.
    EXPECT_EQ(NowPlayingRules::fraction(9000, 4000), 1.0);
    EXPECT_DOUBLE_EQ(NowPlayingRules::fraction(1000, 4000), 0.25);
}

TEST(QueueModel, CountTextAndReorderCalls) {
    EXPECT_EQ(QueueModel::countText(0), QStringLiteral("0 songs"));
    EXPECT_EQ(QueueModel::countText(1), QStringLiteral("1 song"));
    EXPECT_EQ(QueueModel::countText(12), QStringLiteral("12 songs"));
    struct Case {
        const char *name;
        int source, destination, start;
        // The queue positions to move from and to, or nothing when the drop changes no order and
        // the player must not be called.
        std::optional<std::pair<int, int>> call;
    };
    // Source and destination are rows of the upcoming list, and start is the queue position of row
    // 0. The destination is the gap to drop into, counted before the row is lifted out: row 0 into
    // gap 3 with start 5 leaves position 5 and ends at 5 + 3 - 1 = 7. Moving up needs no such
    // correction: row 2 into gap 0 is 7 to 5. The gaps just above and just below a row both leave
    // it where it is.
    const Case cases[] = {
        {"third above the first", 2, 0, 5, std::pair{7, 5}},      {"first to destination 3", 0, 3, 5, std::pair{5, 7}},
        {"first just below itself stays", 0, 1, 5, std::nullopt}, {"onto itself stays", 2, 2, 0, std::nullopt},
        {"nothing current: start 0", 3, 1, 0, std::pair{3, 1}},   {"no source", -1, 2, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QueueModel::reorderCall(c.source, c.destination, c.start), c.call);
    }
}

TEST(QueueModel, ListsTheUpcomingItemsAndTheirLooks) {
    FakePlayer player;
    player.setQueue(FakePlayer::items(5), -1);
    QueueModel m(&player);
    // The tester watches the model's signals and aborts the run when an announced insert, move or
    // removal doesn't match the rows the model then holds.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Nothing current: the whole queue, from position 0.
    EXPECT_EQ(m.count(), 5);
    EXPECT_EQ(m.start(), 0);
    // Same items, but position 1 is now current: the list starts at position 2 and the two songs
    // up to there are left out.
    player.setQueue(player.queue(), 1);
    EXPECT_EQ(titles(m), (QStringList{"Song 3", "Song 4", "Song 5"}));
    EXPECT_EQ(m.countText(), QStringLiteral("3 songs"));
    EXPECT_EQ(m.start(), 2);
    // With the last item current nothing is upcoming, so the list is empty although the queue
    // still holds five items.
    player.setQueue(player.queue(), 4);
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.countText(), QStringLiteral("0 songs"));

    struct Look {
        int repeat;
        bool on;
        const char *symbol;
    };
    // Modes 1 and 2 both light the button; only the symbol tells them apart.
    const Look looks[] = {{0, false, "repeat"}, {1, true, "repeat"}, {2, true, "repeat.1"}};
    for (const Look &l : looks) {
        player.setTransport(false, false, l.repeat, 1.0);
        EXPECT_EQ(m.repeatOn(), l.on);
        EXPECT_EQ(m.repeatSymbol(), QString::fromLatin1(l.symbol));
    }
    // The loop left the player in mode 2, so this one step is the wrap-around.
    m.cycleRepeat();
    EXPECT_EQ(player.repeatMode(), 0); // One wraps to Off
}

TEST(QueueModel, RowCommandsResolveTheUidWhenTheyRun) {
    FakePlayer player;
    player.setQueue(FakePlayer::items(6), 0);
    QueueModel m(&player);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Row 2 is position 3 because the current item at position 0 has no row. The uid is kept here
    // as an open menu would keep it.
    const qint64 third = uidAt(m, 2); // Song 4, at queue position 3

    // The current song is removed before the menu's Remove runs: every later position moves up one,
    // and the row's own song goes, not the one now at its old position.
    player.removeAt(0);
    // The fake player logs the edits it is asked for, so the log is emptied to leave only what the
    // model asks for next.
    player.clearCalls();
    m.remove(third);
    // Song 4 was at position 3 and is at 2 once the song in front of it has gone. Using the old
    // position would have removed Song 5.
    EXPECT_EQ(player.calls, QStringList{"removeAt 2"});
    EXPECT_EQ(titles(m), (QStringList{"Song 3", "Song 5", "Song 6"}));

    // Play Next lands right after the current item as it is now.
    player.setQueue(player.queue(), 1); // Song 2, Song 3 (current), Song 5, Song 6
    player.clearCalls();
    m.playNext(uidAt(m, 1)); // Song 6
    // Song 6 is at position 3 and the current item at 1, so it goes to 1 + 1 = 2.
    EXPECT_EQ(player.calls, QStringList{"move 3 2"});
    EXPECT_EQ(titles(m), (QStringList{"Song 6", "Song 5"}));

    // A uid that became current, was played or is gone does nothing.
    const qint64 current = player.queue()[player.index()].uid;
    const qint64 played = player.queue()[0].uid;
    player.clearCalls();
    // All three commands share the rule that only an upcoming item can be acted on. The uid 999
    // belongs to no item in the queue.
    for (qint64 uid : {current, played, qint64(999)}) {
        m.play(uid);
        m.playNext(uid);
        m.remove(uid);
    }
    EXPECT_TRUE(player.calls.isEmpty()) << player.calls.join(", ").toStdString();

    // A tap plays the row's song from its start.
    m.play(uidAt(m, 1));
    // After the Play Next above, row 1 is Song 5 at position 3; the 0 is the start of the song.
    EXPECT_EQ(player.calls, QStringList{"load 3 0 true"});
}

// The row menu: its two entries with their symbols, each acting on the row it was opened for.
TEST(QueueModel, RowMenuEntriesAndSymbols) {
    FakePlayer player;
    player.setQueue(FakePlayer::items(6), 0);
    QueueModel m(&player);
    m.openRowMenu(uidAt(m, 2)); // Song 4, at queue position 3
    const QList<SheetAction> &items = m.rowMenu()->items();
    // A wrong count has to end the test here, because the lines below index both entries.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("Play Next"));
    EXPECT_EQ(items[0].icon, QStringLiteral("text.line.first.and.arrowtriangle.forward"));
    EXPECT_FALSE(items[0].destructive);
    EXPECT_EQ(items[1].title, QStringLiteral("Remove"));
    EXPECT_EQ(items[1].icon, QStringLiteral("trash"));
    EXPECT_TRUE(items[1].destructive);
    player.clearCalls();
    m.rowMenu()->trigger(0);
    // Song 4 goes from position 3 to 1, right behind the current item at 0.
    EXPECT_EQ(player.calls, QStringList{"move 3 1"});
    player.clearCalls();
    // The menu is opened again because the list has changed: row 0 is now the song that Play Next
    // just brought up.
    m.openRowMenu(uidAt(m, 0));
    m.rowMenu()->trigger(1);
    EXPECT_EQ(player.calls.size(), 1);
    EXPECT_TRUE(player.calls.value(0).startsWith(QStringLiteral("removeAt ")));
}

TEST(QueueModel, NothingCurrentPlayNextGoesToTheHead) {
    FakePlayer player;
    player.setQueue(FakePlayer::items(4), -1);
    QueueModel m(&player);
    // Without a current item the list starts at position 0, so the place after the current one is
    // the head of the queue.
    m.playNext(uidAt(m, 3));
    EXPECT_EQ(player.calls, QStringList{"move 3 0"});
    EXPECT_EQ(titles(m).first(), QStringLiteral("Song 4"));
    // Rows and queue positions are the same numbers here, since start is 0. The earlier move is
    // still in the log, hence the look at its last entry.
    m.reorder(2, 0);
    EXPECT_EQ(player.calls.last(), QStringLiteral("move 2 0"));
}

TEST(QueueModel, AChangeTouchesOnlyItsRows) {
    FakePlayer player;
    player.setQueue(FakePlayer::items(1000), 0);
    QueueModel m(&player);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A reset makes a view rebuild all its rows, so the spies tell small edits from a full reload
    // that would end with the same titles.
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(m.count(), 999);

    m.reorder(0, 3); // one drop: one move
    EXPECT_EQ(moved.count(), 1);
    // Song 2 was lifted from row 0 and dropped into the gap above row 3, which puts it behind
    // Songs 3 and 4.
    EXPECT_EQ(titles(m).mid(0, 3), (QStringList{"Song 3", "Song 4", "Song 2"}));
    player.next();
    player.setQueue(player.queue(), 1); // the song advances: its row leaves
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(m.count(), 998);
    QList<QueueItem> q = player.queue();
    q << FakePlayer::items(2, 5000);
    // Position 1 is current, so the list starts at 2 and queue position 10 is row 8.
    q[10].track.title = QStringLiteral("Renamed");
    player.setQueue(q, 1); // two added at the end, one row's track changed
    // The two new items are neighbours, so they arrive as one insertion and not as two.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m.index(8).data(QueueModel::TitleRole).toString(), QStringLiteral("Renamed"));
    m.clear();
    EXPECT_EQ(m.count(), 0);
    // Reordering, advancing, adding, renaming and clearing all got by without a reset.
    EXPECT_EQ(resets.count(), 0);

    // A reshuffle is drawn as a new list.
    player.setQueue(FakePlayer::items(50), 0);
    QList<QueueItem> shuffled = player.queue();
    // The item at position 0 is current and keeps its place; only the upcoming ones are reversed,
    // which brings Song 50 to the top.
    std::reverse(shuffled.begin() + 1, shuffled.end());
    player.setQueue(shuffled, 0);
    // The spy has counted since the start of the test, so filling the emptied list and the
    // reshuffle together cost a single reset.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(titles(m).first(), QStringLiteral("Song 50"));
}

TEST(QueueModel, FollowsAnyEditOfTheQueue) {
    FakePlayer player;
    player.setQueue(FakePlayer::items(40), 3);
    QueueModel m(&player);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A fixed seed gives the same series of edits on each run, so a failing round can be
    // reproduced by its number.
    std::mt19937 random(7);
    qint64 nextUid = 1000;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        QList<QueueItem> q = player.queue();
        int index = player.index();
        // Gives 0 to n - 1, and 0 for an empty range, where the remainder would divide by zero.
        const auto pick = [&](int n) { return n > 0 ? int(random() % unsigned(n)) : 0; };
        switch (random() % 5) {
        case 0:
            if (q.size() > 1)
                q.move(pick(int(q.size())), pick(int(q.size())));
            break;
        case 1:
            if (!q.isEmpty())
                q.removeAt(pick(int(q.size())));
            break;
        case 2: {
            const QList<QueueItem> more = FakePlayer::items(1 + pick(3), nextUid);
            // At most three items are added at a time, so steps of 10 keep the uids of later
            // batches from repeating.
            nextUid += 10;
            // The extra value allows adding behind the last item, and makes position 0 valid in an
            // empty queue.
            const int at = pick(int(q.size()) + 1);
            for (int k = 0; k < more.size(); ++k)
                q.insert(at + k, more[k]);
            break;
        }
        case 3:
            // Ranges from -1, nothing current, to the last position.
            index = pick(int(q.size()) + 1) - 1;
            break;
        case 4:
            if (q.size() > 2)
                std::swap(q[pick(int(q.size()))], q[pick(int(q.size()))]);
            break;
        }
        // A removal can leave the index behind the end. For an empty queue this gives -1.
        index = std::min(index, int(q.size()) - 1);
        player.setQueue(q, index);
        // The expected rows are worked out from the queue alone, without the model: everything
        // behind the current item, or the whole queue at -1.
        QStringList expected;
        for (int i = std::max(index + 1, 0); i < q.size(); ++i)
            expected << q[i].track.title;
        // The model carries its rows from round to round, so the test ends at the first
        // difference; later rounds would only repeat the damage.
        ASSERT_EQ(titles(m), expected);
        ASSERT_EQ(m.start(), std::max(index + 1, 0));
    }
}

// ---- lyrics -------------------------------------------------------------------------------------------

namespace {

Lyrics synced(std::initializer_list<std::pair<qint64, const char *>> lines) {
    Lyrics l;
    l.synced = true;
    for (const auto &[ms, text] : lines)
        l.lines << LyricLine{ms, QString::fromUtf8(text)};
    return l;
}

// Lyrics by rating key, each answer after `delayMs[key]` ms of real time (0: at once).
struct FakeFetch {
    // A key without an entry yields an empty optional, the answer for no lyrics found.
    QHash<QString, std::optional<Lyrics>> answers;
    QHash<QString, int> delayMs;
    // Noted when the request is made, not when it is answered, so requests whose answer is later
    // dropped show up too.
    QStringList asked;
    // The returned function keeps a pointer to this object, which therefore has to outlive the
    // model that calls it.
    LyricsModel::Fetch fn() {
        return [this](Track t) {
            asked << t.ratingKey;
            return answer(delayMs.value(t.ratingKey), answers.value(t.ratingKey));
        };
    }
    // Static and taking its arguments by value on purpose: a coroutine keeps copies of its
    // parameters across the wait, so a late answer needs neither this object nor the lambda that
    // started it.
    static QCoro::Task<std::optional<Lyrics>> answer(int ms, std::optional<Lyrics> lyrics) {
        if (ms > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
        co_return lyrics;
    }
};

// The model comes last so that it is destroyed first, while the settings, player, delays and fetch
// it was given still exist.
struct LyricsRig {
    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakePlayer player;
    ManualDelays delays;
    FakeFetch fetch;
    std::unique_ptr<LyricsModel> model;
    // Kept apart from construction so that a test can set answers, settings, stems and the playing
    // song before the model first reads them.
    void make() {
        model = std::make_unique<LyricsModel>(
            NowPlayingDeps{.settings = &settings, .lyrics = fetch.fn(), .delays = &delays}, &player);
    }
    void playKey(const QString &key) {
        QList<QueueItem> q = FakePlayer::items(1);
        q[0].track.ratingKey = key;
        player.setQueue(q, 0);
    }
};

} // namespace

TEST(LyricsModel, CurrentLine) {
    const QList<LyricLine> lines = synced({{1000, "a"}, {2000, "b"}, {2000, "c"}, {5000, "d"}}).lines;
    struct Case {
        qint64 p;
        int line;
    };
    const Case cases[] = {{0, -1}, {749, -1}, {750, 0}, {1749, 0}, {1750, 2}, {4749, 2}, {4750, 3}, {99999, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(LyricsModel::currentLine(lines, c.p), c.line);
    }
    EXPECT_EQ(LyricsModel::currentLine({}, 5000), -1);
    // A line without text is shown as a note sign, so a pause in the singing is still a visible
    // row.
    EXPECT_EQ(LyricsModel::lineText({}), QStringLiteral("\u266A"));
    // The text uses the true minus sign, not the hyphen.
    EXPECT_EQ(LyricsModel::dbText(-12), QStringLiteral("\u221212 dB"));
    EXPECT_EQ(LyricsModel::dbText(-3), QStringLiteral("\u22123 dB"));
}

TEST(LyricsModel, MessagesForEachAnswer) {
    Lyrics instrumental;
    instrumental.instrumental = true;
    Lyrics plain;
    // The second line is empty and still counts: blank lines of plain lyrics keep their row.
    plain.lines = {{0, "one"}, {0, ""}};
    struct Case {
        const char *name;
        std::optional<Lyrics> answer;
        QString message;
        int rows;
    };
    const Case cases[] = {
        {"none found", std::nullopt, "No lyrics found", 0},
        {"instrumental", instrumental, "Instrumental", 0},
        {"empty, not instrumental", Lyrics{}, "No lyrics found", 0},
        {"plain", plain, "", 2},
        {"synced", synced({{100, "x"}}), "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LyricsRig rig;
        rig.fetch.answers[QStringLiteral("k")] = c.answer;
        rig.playKey(QStringLiteral("k"));
        rig.make();
        ASSERT_TRUE(testutil::spinUntil([&] { return !rig.model->loading(); }));
        EXPECT_EQ(rig.model->message(), c.message);
        EXPECT_EQ(rig.model->rowCount(), c.rows);
    }
}

// The program's lookup against a lyrics service that answers "none" and against one that cannot be
// reached: only the second says the lookup failed.
TEST(LyricsModel, SaysWhenTheServiceCannotBeReached) {
    FakeLyrics service;
    service.setGet("{}", 404);
    service.setSearch("[]");
    FakePeer gone;
    // The address is taken while the peer is running and the peer stopped afterwards, which leaves
    // a well-formed address that nothing answers on.
    const QUrl goneBase = gone.url(QStringLiteral("/api/"));
    gone.stop();
    struct Case {
        const char *name;
        QUrl base;
        QString message;
    };
    const Case cases[] = {
        {"answered, none found", service.base(), "No lyrics found"},
        {"no answer at all", goneBase, "Couldn't reach the lyrics service"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that nothing stored during the first lookup can answer
        // the second.
        QTemporaryDir dir;
        Http http{10, 10, QString()};
        LyricsSource source(&http, dir.filePath(QStringLiteral("lyrics")), c.base);
        LyricsRig rig;
        rig.playKey(QStringLiteral("k"));
        // The lookup refers to the source above, which is declared before the rig and so outlives
        // the model.
        rig.model = std::make_unique<LyricsModel>(
            NowPlayingDeps{.settings = &rig.settings,
                           .lyrics = [&source](Track t) { return source.lyricsOrUnreachable(std::move(t)); },
                           .delays = &rig.delays},
            &rig.player);
        // The lookup goes over real HTTP and has to fail in one case, so it gets far more time
        // than the waits on the fake fetch.
        ASSERT_TRUE(testutil::spinUntil([&] { return !rig.model->loading(); }, 60000));
        EXPECT_EQ(rig.model->message(), c.message);
        EXPECT_EQ(rig.model->rowCount(), 0);
    }
}

TEST(LyricsModel, FollowsThePositionOnlyAtLineChanges) {
    LyricsRig rig;
    rig.fetch.answers[QStringLiteral("a")] = synced({{-500, "intro"}, {3000, "first"}, {6000, ""}});
    rig.fetch.answers[QStringLiteral("b")] = synced({{10000, "late"}});
    // The delay keeps the second song loading long enough for the checks right after the change to
    // see it.
    rig.fetch.delayMs[QStringLiteral("b")] = 30;
    rig.playKey(QStringLiteral("a"));
    rig.make();
    QAbstractItemModelTester tester(rig.model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(testutil::spinUntil([&] { return !rig.model->loading(); }));
    LyricsModel &m = *rig.model;
    QSignalSpy at(&m, &LyricsModel::atChanged);
    EXPECT_EQ(m.at(), 0); // the first poll ran on arrival: the intro's time is already past
    EXPECT_EQ(m.index(2).data(LyricsModel::TextRole).toString(), QStringLiteral("\u266A"));
    // The line at 3000 is due at 2750, so 2749 is the last position that must not change anything.
    for (qint64 p : {500, 1000, 2000, 2749}) {
        rig.player.setPosition(p);
        rig.delays.advance(LyricsModel::pollMs);
    }
    EXPECT_EQ(at.count(), 0);
    rig.player.setPosition(2750);
    rig.delays.advance(LyricsModel::pollMs);
    EXPECT_EQ(m.at(), 1);
    EXPECT_TRUE(m.index(1).data(LyricsModel::CurrentRole).toBool());
    EXPECT_FALSE(m.index(0).data(LyricsModel::CurrentRole).toBool());
    // Five more polls at the same position must not repeat the signal.
    rig.delays.advance(LyricsModel::pollMs * 5);
    EXPECT_EQ(at.count(), 1);

    // A tap seeks; a negative time seeks to 0.
    rig.player.clearCalls();
    m.seekTo(1);
    m.seekTo(0);
    // The seek goes to the line's own time, 3000, without the 250 ms lead.
    EXPECT_EQ(rig.player.calls, (QStringList{"seek 3000", "seek 0"}));

    // A new song: the spinner, then its lines with none lit before their time.
    rig.playKey(QStringLiteral("b"));
    // The old rows and the lit line go at once, not when the new answer comes, so the previous
    // song's words never stand under the new one.
    EXPECT_TRUE(m.loading());
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.at(), -1);
    ASSERT_TRUE(testutil::spinUntil([&] { return !m.loading(); }));
    rig.player.setPosition(0);
    rig.delays.advance(LyricsModel::pollMs);
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.at(), -1);
}

TEST(LyricsModel, ALateAnswerForThePreviousSongIsDropped) {
    LyricsRig rig;
    rig.fetch.answers[QStringLiteral("slow")] = synced({{0, "slow song"}});
    rig.fetch.delayMs[QStringLiteral("slow")] = 80;
    Lyrics plain;
    plain.lines = {{0, "fast song"}};
    rig.fetch.answers[QStringLiteral("fast")] = plain;
    rig.playKey(QStringLiteral("slow"));
    rig.make();
    // The song changes while the first request is still waiting out its 80 ms.
    rig.playKey(QStringLiteral("fast"));
    ASSERT_TRUE(testutil::spinUntil([&] { return !rig.model->loading(); }));
    // Longer than the slow answer takes, so it has arrived by now and would have replaced the rows
    // if it were accepted.
    testutil::spinFor(150);
    // Shows that the slow song really was requested; otherwise the check on the rows would prove
    // nothing.
    EXPECT_EQ(rig.fetch.asked, (QStringList{"slow", "fast"}));
    ASSERT_EQ(rig.model->rowCount(), 1);
    EXPECT_EQ(rig.model->index(0).data(LyricsModel::TextRole).toString(), QStringLiteral("fast song"));
    EXPECT_FALSE(rig.model->synced());
    // Plain lyrics: no polling, taps do nothing.
    EXPECT_EQ(rig.delays.pending(), 0);
    rig.player.clearCalls();
    rig.model->seekTo(0);
    EXPECT_TRUE(rig.player.calls.isEmpty());
}

TEST(LyricsModel, KaraokeRows) {
    struct Case {
        const char *name;
        SourceKind source;
        QStringList stems;
        int vocalsSetting;
        bool rows, soft;
        int vocals;
    };
    // The settings are 0 for On, 1 for Soft and 2 for Off, and other values read as 2. The rows
    // need both a stems source and a stem called vocals; the softness row also needs the setting
    // 1. Without the rows the setting is still reported unchanged, as the last three cases show.
    const Case cases[] = {
        {"stems with vocals, Off", SourceKind::Stems, {"vocals", "drums"}, 2, true, false, 2},
        {"Soft shows the softness", SourceKind::Stems, {"vocals", "drums"}, 1, true, true, 1},
        {"On", SourceKind::Stems, {"vocals"}, 0, true, false, 0},
        {"any other value reads Off", SourceKind::Stems, {"vocals"}, 7, true, false, 2},
        {"no vocals stem", SourceKind::Stems, {"drums", "bass"}, 1, false, false, 1},
        {"original file", SourceKind::Original, {"mix"}, 1, false, false, 1},
        {"nothing", SourceKind::None, {}, 1, false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LyricsRig rig;
        rig.settings.setKaraokeVocals(c.vocalsSetting);
        rig.player.setStems(c.source, c.stems);
        rig.make();
        EXPECT_EQ(rig.model->karaokeRows(), c.rows);
        EXPECT_EQ(rig.model->softRow(), c.soft);
        EXPECT_EQ(rig.model->vocals(), c.vocals);
    }
    LyricsRig rig;
    rig.make();
    rig.model->chooseVocals(1);
    rig.model->setSoftness(-12.6);
    // The softness goes to the player in whole decibels, rounded to the nearest: -12.6 becomes
    // -13. The text below still reads 12, so asking the player doesn't by itself change it.
    EXPECT_EQ(rig.player.calls, (QStringList{"setKaraokeVocals 1", "setKaraokeSoftDb -13 true"}));
    EXPECT_EQ(rig.model->softText(), QStringLiteral("\u221212 dB"));
}

// ---- now-playing buttons --------------------------------------------------------------------------------

TEST(NowPlayingButton, HiddenSetAndStoredForm) {
    using B = NowPlayingButton;
    struct Case {
        const char *stored;
        QSet<B::Value> hidden;
    };
    // Names must match exactly: "speed" fails on its case, " Mixer" on its leading space, and
    // empty pieces are skipped. Whatever isn't recognised hides nothing.
    const Case cases[] = {
        {"", {}},
        {"Karaoke,,speed, Mixer", {B::Karaoke}},
        {"mixer,Unknown,", {}},
        {"Speed,Route", {B::Speed, B::Route}},
        {"AirPlay,Karaoke,Mixer,Route,Speed", {B::Mixer, B::Speed, B::Route, B::AirPlay, B::Karaoke}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(B::hidden(QString::fromLatin1(c.stored)), c.hidden);
    }
    // A set has no order of its own, so the names are written alphabetically and the same choice
    // always gives the same text.
    EXPECT_EQ(B::stored({B::Speed, B::Karaoke}), QStringLiteral("Karaoke,Speed"));
    EXPECT_EQ(B::stored({}), QString());
}

TEST(NowPlayingOptions, SwitchesRewriteTheSetting) {
    QTemporaryDir dir;
    Settings settings(dir.path());
    NowPlayingOptionsModel m(SettingsDeps{.settings = &settings});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(m.rowCount(), 5);
    for (int r = 0; r < 5; ++r)
        EXPECT_TRUE(m.index(r).data(NowPlayingOptionsModel::OnRole).toBool());
    EXPECT_EQ(m.index(2).data(NowPlayingOptionsModel::TitleRole).toString(), QStringLiteral("Output & EQ"));
    // The output picker's row speaks the desktop's words; its stored name stays.
    EXPECT_EQ(m.index(3).data(NowPlayingOptionsModel::TitleRole).toString(), QStringLiteral("Output Picker"));
    EXPECT_EQ(m.index(3).data(NowPlayingOptionsModel::NameRole).toString(), QStringLiteral("AirPlay"));
    EXPECT_TRUE(settings.hiddenNowPlaying().isEmpty());
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    for (int r = 0; r < 5; ++r)
        m.setOn(r, false);
    // The rows were switched off in display order, yet the stored names are in alphabetical order.
    EXPECT_EQ(settings.hiddenNowPlaying(), QStringLiteral("AirPlay,Karaoke,Mixer,Route,Speed"));
    EXPECT_EQ(changed.count(), 5); // each flip touches its own row
    EXPECT_FALSE(m.shows(QStringLiteral("Speed")));
    for (int r = 0; r < 5; ++r)
        m.setOn(r, true);
    EXPECT_EQ(settings.hiddenNowPlaying(), QString());

    // Unknown pieces are dropped by the next write.
    settings.setHiddenNowPlaying(QStringLiteral("Karaoke,,speed, Mixer"));
    // The setting was changed behind the model's back and the row follows. Karaoke is the one
    // valid name in it, so row 0, the mixer, stays on.
    EXPECT_FALSE(m.index(4).data(NowPlayingOptionsModel::OnRole).toBool());
    EXPECT_TRUE(m.index(0).data(NowPlayingOptionsModel::OnRole).toBool());
    m.setOn(1, false);
    // The write starts from the names that were understood, Karaoke, and adds Speed for row 1; the
    // unreadable pieces are gone.
    EXPECT_EQ(settings.hiddenNowPlaying(), QStringLiteral("Karaoke,Speed"));
}

TEST(LyricsModel, TappingTheChosenVocalsSegmentChangesNothing) {
    LyricsRig r;
    r.make();
    struct Case {
        int stored;
        int tapped;
        bool asks;
    } cases[] = {{2, 2, false}, {0, 0, false}, {1, 1, false}, {2, 1, true}, {0, 2, true}};
    for (const Case &c : cases) {
        // Both numbers in one: 21 means stored 2, tapped 1.
        SCOPED_TRACE(c.stored * 10 + c.tapped);
        // One model serves all the cases while the setting changes under it, so the tap has to be
        // compared with the setting as it is at that moment.
        r.settings.setKaraokeVocals(c.stored);
        r.player.calls.clear();
        r.model->chooseVocals(c.tapped); // the player's setKaraokeVocals would switch karaoke on
        EXPECT_EQ(r.player.calls,
                  c.asks ? QStringList{QStringLiteral("setKaraokeVocals %1").arg(c.tapped)} : QStringList{});
    }
}
