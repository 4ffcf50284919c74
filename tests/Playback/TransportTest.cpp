#include "Core/Log.h"
#include "Playback/SavedQueue.h"
#include "PlaybackFixture.h"

#include <QSet>
#include <QSignalSpy>

namespace {
struct Transport : PlaybackFixture {
    // A saved queue of `count` tracks (uids 1...count) at `index` and `positionMs`.
    void saveQueue(int count, int index, qint64 positionMs, const QString &album = {}) {
        // Has to run before make(), which restores the queue from this file. Track number i gets
        // uid i + 1, and an index of -1 means no current item.
        SavedQueue q;
        for (int i = 0; i < count; ++i)
            q.items << QueueItem{i + 1, track(i, album), std::nullopt};
        q.index = index;
        q.positionMs = positionMs;
        writeFile("queue.json", QJsonDocument(q.toJson()).toJson());
    }
    QList<qint64> uids() const {
        QList<qint64> out;
        for (const auto &i : pm->queue())
            out << i.uid;
        return out;
    }
};
} // namespace

// A start outside the list is clamped when not shuffling: 12 of ten tracks becomes 9, and -5
// becomes 0.
TEST_F(Transport, PlayTracksStartPositions) {
    auto &p = make();
    struct Case {
        int start;
        int index;
    } cases[] = {{12, 9}, {-5, 0}, {0, 0}, {4, 4}, {9, 9}};
    for (const auto &c : cases) {
        p.playTracks(tracks(10), std::nullopt, c.start, false);
        EXPECT_EQ(p.index(), c.index) << c.start;
        ASSERT_TRUE(p.current());
        EXPECT_EQ(p.current()->track.ratingKey, QString::number(c.index));
        EXPECT_EQ(numbers(p.queue()), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_TRUE(p.playWhenReady());
        // Playing is wanted at once, but nothing has been loaded yet.
        EXPECT_TRUE(p.buffering());
        EXPECT_FALSE(p.shuffle());
    }
    // An empty list is ignored, so the previous queue and the audio session stay.
    p.playTracks({}, std::nullopt, 0, false); // nothing
    EXPECT_EQ(p.queue().size(), 10);
    EXPECT_TRUE(session.active());
}

// When shuffling from a chosen start, that track moves to the front and plays first; the others
// follow in random order.
TEST_F(Transport, ShuffledStart) {
    auto &p = make();
    p.playTracks(tracks(10), std::nullopt, 3, true);
    EXPECT_TRUE(p.shuffle());
    EXPECT_EQ(p.index(), 0);
    EXPECT_EQ(p.queue()[0].track.ratingKey, "3");
    QList<int> sorted = numbers(p.queue());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The original order is kept beside the shuffled queue, so that switching shuffle off can
    // bring it back.
    ASSERT_TRUE(PlaybackProbe::unshuffled(p));
    EXPECT_EQ(numbers(*PlaybackProbe::unshuffled(p)), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Start 0 and start outside the list pick the first at random.
    QSet<int> firsts, seconds;
    // Odd runs start at 0 and even runs at 10, one past the end. Both count as no particular
    // choice.
    for (int run = 0; run < 40; ++run) {
        p.playTracks(tracks(10), std::nullopt, run % 2 ? 0 : 10, true);
        const QList<int> order = numbers(p.queue());
        firsts << order[0];
        seconds << order[1];
        EXPECT_EQ(QSet<int>(order.begin(), order.end()).size(), 10);
    }
    // Forty fair picks from ten tracks practically can't land on three or fewer, so this fails
    // only if the choice isn't random.
    EXPECT_GT(firsts.size(), 3);
    EXPECT_GT(seconds.size(), 3);
}

TEST_F(Transport, UidsNeverRepeat) {
    saveQueue(4, 1, 0);
    auto &p = make();
    EXPECT_EQ(uids(), (QList<qint64>{1, 2, 3, 4}));
    // Numbering goes on after the highest restored uid, 4.
    EXPECT_EQ(PlaybackProbe::nextUid(p), 5);
    const QList<qint64> restored = uids();
    QSet<qint64> seen(restored.begin(), restored.end());
    int made = 4;
    // Called after each step, because playTracks replaces the queue and its uids would be lost.
    const auto collect = [&] {
        for (qint64 u : uids())
            seen << u;
    };
    p.playNext({track(20), track(21)});
    made += 2;
    collect();
    p.playTracks(tracks(3), std::nullopt, 0, true);
    made += 3;
    collect();
    p.addToQueue({track(30)});
    made += 1;
    collect();
    p.playTracks(tracks(2));
    made += 2;
    collect();
    // A repeated uid would leave the set smaller than the 4 + 2 + 3 + 1 + 2 = 12 items made.
    EXPECT_EQ(seen.size(), made);
    EXPECT_EQ(uids(), (QList<qint64>{11, 12}));
}

// The limit is exclusive: at 3000 ms previous still goes back one item, at 3001 ms it restarts the
// current one. At index 0 there is nowhere to go, so the position just returns to 0.
TEST_F(Transport, PreviousRestartsAfterThreeSeconds) {
    struct Case {
        int index;
        qint64 positionMs;
        int expectIndex;
    } cases[] = {{2, 3000, 1}, {2, 3001, 2}, {0, 0, 0}, {0, 2000, 0}, {2, 0, 1}};
    for (const auto &c : cases) {
        saveQueue(5, c.index, c.positionMs);
        auto &p = make();
        EXPECT_EQ(p.positionMs(), c.positionMs);
        p.previous();
        EXPECT_EQ(p.index(), c.expectIndex) << c.index << " at " << c.positionMs;
        EXPECT_EQ(p.positionMs(), 0);
        EXPECT_FALSE(p.playWhenReady()); // a restored queue is paused
    }
}

// An explicit next past the last item stays there and stops with repeat off, and wraps to the
// start with All. One wraps too, as it repeats an item just when that item ends by itself.
TEST_F(Transport, NextAtTheEnd) {
    struct Case {
        RepeatMode mode;
        int index;
        bool playing;
    } cases[] = {{RepeatMode::Off, 4, false}, {RepeatMode::All, 0, true}, {RepeatMode::One, 0, true}};
    for (const auto &c : cases) {
        auto &p = make();
        p.playTracks(tracks(5), std::nullopt, 4);
        p.setRepeat(c.mode);
        p.next();
        EXPECT_EQ(p.index(), c.index);
        EXPECT_EQ(p.current()->track.ratingKey, QString::number(c.index));
        EXPECT_EQ(p.playWhenReady(), c.playing);
        EXPECT_EQ(p.positionMs(), 0);
    }
    // Inside the queue, One does not hold the explicit next.
    auto &p = make();
    p.playTracks(tracks(5), std::nullopt, 1);
    p.setRepeat(RepeatMode::One);
    p.next();
    EXPECT_EQ(p.index(), 2);
}

// Skips forward to the first item whose album differs from the current one.
TEST_F(Transport, NextAlbum) {
    auto &p = make();
    QList<Track> list{track(0, "A"), track(1, "A"), track(2, "B"), track(3), track(4, "C"), track(5, "C")};
    p.playTracks(list);
    p.nextAlbum();
    EXPECT_EQ(p.index(), 2);
    p.nextAlbum();
    EXPECT_EQ(p.index(), 3); // a track without album ends the album
    p.nextAlbum();
    EXPECT_EQ(p.index(), 4); // without an album key: as next
    p.nextAlbum();           // the rest is one album: the end of the queue
    EXPECT_EQ(p.index(), 4);
    EXPECT_FALSE(p.playWhenReady());
    p.setRepeat(RepeatMode::All);
    // The previous call ran into the end and turned playing off, so it has to be wanted again
    // before the wrap is tried.
    p.play();
    p.nextAlbum();
    EXPECT_EQ(p.index(), 0);
    EXPECT_TRUE(p.playWhenReady());
}

// Switching shuffle on reorders just what comes after the current item. Edits made meanwhile must
// also reach the remembered order, or switching it off would bring back removed items and lose
// added ones.
TEST_F(Transport, ShuffleKeepsThePlayedPartAndRestoresOrder) {
    auto &p = make();
    p.playTracks(tracks(10), std::nullopt, 4);
    const qint64 currentUid = p.queue()[4].uid;
    p.toggleShuffle();
    EXPECT_TRUE(p.shuffle());
    EXPECT_EQ(p.index(), 4);
    EXPECT_EQ(numbers(p.queue()).mid(0, 5), (QList<int>{0, 1, 2, 3, 4}));
    p.addToQueue({track(10)});
    EXPECT_EQ(numbers(p.queue()).last(), 10);
    // Which track sits at index 5 is random, so its number is noted for the expected list.
    const int removed = numbers(p.queue())[5];
    p.removeAt(5);
    // Chooses an item from the shuffled part, whose index will usually differ once the order is
    // restored.
    p.playAt(7);
    const qint64 playing = p.queue()[7].uid;
    p.toggleShuffle();
    EXPECT_FALSE(p.shuffle());
    EXPECT_FALSE(PlaybackProbe::unshuffled(p));
    QList<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    expected.removeOne(removed);
    expected << 10; // added while shuffled: last
    EXPECT_EQ(numbers(p.queue()), expected);
    // The index is found again through the uid, so the same item stays current.
    EXPECT_EQ(p.queue()[p.index()].uid, playing);
    EXPECT_NE(playing, currentUid);
}

// With index -1 there is no played part to protect. The second toggle still restores the order and
// the index stays -1.
TEST_F(Transport, ShuffleWithoutCurrentItemShufflesAll) {
    saveQueue(6, -1, 0);
    auto &p = make();
    p.toggleShuffle();
    EXPECT_EQ(p.index(), -1);
    p.toggleShuffle();
    EXPECT_EQ(p.index(), -1);
    EXPECT_EQ(numbers(p.queue()), (QList<int>{0, 1, 2, 3, 4, 5}));
}

// The current item keeps playing while its index follows. Moving 1 to 5 takes an item from before
// it, so 3 becomes 2; moving 5 to 1 puts one in front, so it becomes 4; moving the item itself
// gives the target index.
TEST_F(Transport, MoveFollowsTheCurrentItem) {
    struct Case {
        int current, from, to, index;
    } cases[] = {{3, 1, 5, 2}, {3, 3, 6, 6}, {3, 5, 1, 4}, {3, 5, 3, 4}, {3, 6, 7, 3}, {3, 0, 3, 2}};
    for (const auto &c : cases) {
        auto &p = make();
        p.playTracks(tracks(8), std::nullopt, c.current);
        const qint64 uid = p.current()->uid;
        p.move(c.from, c.to);
        EXPECT_EQ(p.index(), c.index) << c.from << "->" << c.to;
        EXPECT_EQ(p.queue()[p.index()].uid, uid);
    }
    auto &p = make();
    p.playTracks(tracks(3));
    QSignalSpy spy(&p, &PlaybackManager::queueChanged);
    // Moving to the same place, from -1, or to 3 in a queue of three is ignored without a signal.
    p.move(1, 1);
    p.move(-1, 2);
    p.move(0, 3);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(Transport, RemovingItems) {
    auto &p = make();
    p.playTracks(tracks(3), std::nullopt, 2);
    // The current item was the last one, so the index falls back to the new last item.
    p.removeAt(2);
    EXPECT_EQ(p.index(), 1);
    EXPECT_EQ(p.current()->track.ratingKey, "1");
    p.removeAt(0);
    EXPECT_EQ(p.index(), 0);
    EXPECT_EQ(p.current()->track.ratingKey, "1"); // the same item, one place up
    // An index outside the queue is ignored.
    p.removeAt(5);
    EXPECT_EQ(p.queue().size(), 1);
    // Removing the only item left clears the current item, stops playing and releases the audio
    // session.
    p.removeAt(0);
    EXPECT_TRUE(p.queue().isEmpty());
    EXPECT_EQ(p.index(), -1);
    EXPECT_FALSE(p.current());
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_FALSE(session.active());
}

// Adding to an empty queue, or to one that has played to its end, starts the first added item.
TEST_F(Transport, AddingStartsAnIdleOrFinishedQueue) {
    auto &p = make();
    p.addToQueue({track(0), track(1)});
    EXPECT_EQ(p.index(), 0);
    EXPECT_TRUE(p.playWhenReady());

    p.playTracks(tracks(3), std::nullopt, 2);
    // Set through the probe, which avoids playing a track to its end.
    PlaybackProbe::setFinished(p, true);
    // Takes back the wish to play, so that finding it set afterwards proves addToQueue did it.
    p.pause();
    p.addToQueue({track(7), track(8)});
    EXPECT_EQ(p.index(), 3);
    EXPECT_EQ(p.current()->track.ratingKey, "7");
    EXPECT_TRUE(p.playWhenReady());

    // Inserted before the current item: it keeps playing where it is.
    p.playTracks(tracks(3), std::nullopt, 1);
    // The new item goes right behind the current one at index 1, so the index stays.
    p.playNext({track(9)});
    EXPECT_EQ(numbers(p.queue()), (QList<int>{0, 1, 9, 2}));
    EXPECT_EQ(p.index(), 1);
}

TEST_F(Transport, ClearUpNext) {
    auto &p = make();
    p.clearUpNext(); // nothing current: nothing
    EXPECT_TRUE(p.queue().isEmpty());
    p.playTracks(tracks(6), std::nullopt, 2, false);
    p.clearUpNext();
    EXPECT_EQ(numbers(p.queue()), (QList<int>{0, 1, 2}));
    // The chosen track was moved to the front, so it is the one item that remains, and shuffle
    // switches off with nothing left to reorder.
    p.playTracks(tracks(6), std::nullopt, 2, true);
    p.clearUpNext();
    EXPECT_EQ(p.queue().size(), 1);
    EXPECT_FALSE(p.shuffle());
}

// A restored position is held between 0 and the track's length, here 200000 ms.
TEST_F(Transport, PositionStaysWithinTheTrack) {
    struct Case {
        qint64 saved, shown;
    } cases[] = {{-5, 0}, {0, 0}, {1234, 1234}, {200000, 200000}, {999999999, 200000}};
    for (const auto &c : cases) {
        saveQueue(2, 1, c.saved);
        EXPECT_EQ(make().positionMs(), c.shown) << c.saved;
    }
}

TEST_F(Transport, PauseKeepsTheSessionAndStopReleasesItLast) {
    auto &p = make();
    QStringList events;
    // Notes the manager's state at the moment the session changes. That shows the order of steps:
    // on release the queue must already be empty and playing no longer wanted.
    QObject::connect(&session, &AudioSession::activeChanged, [&](bool on) {
        events << (on ? QStringLiteral("active")
                      : QStringLiteral("inactive queue=%1 index=%2 current=%3 playing=%4")
                            .arg(p.queue().size())
                            .arg(p.index())
                            .arg(p.current().has_value())
                            .arg(p.playWhenReady()));
    });
    QStringList timeline;
    QObject::connect(&p, &PlaybackManager::timelineReported, [&](const QString &state, qint64) { timeline << state; });
    p.playTracks(tracks(3));
    p.pause();
    p.play();
    p.pause();
    // Pausing and resuming twice adds no event, because the session is held through a pause.
    EXPECT_EQ(events, QStringList{"active"});
    EXPECT_TRUE(session.active());
    p.stop();
    EXPECT_EQ(events, (QStringList{"active", "inactive queue=0 index=-1 current=0 playing=0"}));
    EXPECT_EQ(timeline.last(), "stopped");
    // The engine stops a little later than stop() returns, so this waits for it.
    EXPECT_TRUE(testutil::spinUntil([&] { return !p.engine()->playing(); }));
}

// The first start succeeds, then the session begins to refuse. Both play() and playAt() ask it
// again, even after a pause, and each refusal gives its own message.
TEST_F(Transport, RefusedSessionStopsPlayAndLoad) {
    auto &p = make();
    p.playTracks(tracks(3));
    p.pause();
    session.refuseActivation = QStringLiteral("device busy");
    QStringList messages;
    p.addMessageListener([&](const QString &t) { messages << t; });
    p.play();
    EXPECT_FALSE(p.playWhenReady());
    p.playAt(2);
    EXPECT_EQ(p.index(), 2); // the position moves, nothing opens
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_EQ(messages, (QStringList{"Couldn't start audio: device busy", "Couldn't start audio: device busy"}));
}

TEST_F(Transport, ReportRaisesANewMessageEachTime) {
    auto &p = make();
    QFile log(Log::shared().path());
    // Remembers the log's length, as other cases write to the same log.
    const qint64 before = log.exists() ? log.size() : 0;
    QStringList heard;
    const QUuid id = p.addMessageListener([&](const QString &t) { heard << t; });
    QSignalSpy spy(&p, &PlaybackManager::messageChanged);
    p.report(QStringLiteral("Couldn't play a thing"));
    // Copied now, because the next report replaces the message. A fresh id tells two messages with
    // equal text apart.
    const QUuid first = p.message()->id;
    p.report(QStringLiteral("Couldn't play a thing"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_NE(p.message()->id, first);
    EXPECT_EQ(p.message()->text, "Couldn't play a thing");
    EXPECT_EQ(heard.size(), 2);
    p.removeMessageListener(id);
    p.report(QStringLiteral("third"));
    EXPECT_EQ(heard.size(), 2);

    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(before);
    const QString added = QString::fromUtf8(log.readAll());
    EXPECT_EQ(added.count(QStringLiteral(" E [report] Couldn't play a thing\n")), 2) << added.toStdString();
}

// A call that changes several things notifies a listener once, and setting a value that is already
// there sends no signal.
TEST_F(Transport, ListenersAndQuietEqualWrites) {
    auto &p = make();
    int a = 0, b = 0;
    const QUuid ida = p.addListener([&] { ++a; });
    p.addListener([&] { ++b; });
    p.playTracks(tracks(3));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    p.removeListener(ida);
    p.next();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    QSignalSpy repeat(&p, &PlaybackManager::repeatModeChanged);
    QSignalSpy index(&p, &PlaybackManager::indexChanged);
    QSignalSpy current(&p, &PlaybackManager::currentChanged);
    // Off is the starting mode, so this changes nothing.
    p.setRepeat(RepeatMode::Off);
    EXPECT_EQ(repeat.count(), 0);
    p.playAt(1); // already there
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(current.count(), 0);
    p.cycleRepeat();
    p.cycleRepeat();
    p.cycleRepeat();
    // Three steps go through all the modes and back to Off, one signal each.
    EXPECT_EQ(repeat.count(), 3);
    EXPECT_EQ(p.repeatMode(), RepeatMode::Off);

    // A listener removing itself while called.
    QUuid self;
    int once = 0;
    // Captured by reference, as the id is known only after addListener returns. Removing an entry
    // while the listeners are being called must not disturb that loop or lead to a second call.
    self = p.addListener([&] {
        ++once;
        p.removeListener(self);
    });
    p.next();
    p.next();
    EXPECT_EQ(once, 1);
}

// Time is advanced by hand. The loop runs from the start, reports once per interval while a track
// is current, and stays silent otherwise.
TEST_F(Transport, ReportLoopTellsThePlayingState) {
    auto &p = make();
    QStringList states;
    QObject::connect(&p, &PlaybackManager::timelineReported, [&](const QString &s, qint64) { states << s; });
    delays.advance(3 * PlaybackManager::reportIntervalMs);
    EXPECT_TRUE(states.isEmpty()); // nothing wanted
    p.playTracks(tracks(2));
    delays.advance(PlaybackManager::reportIntervalMs - 1);
    EXPECT_TRUE(states.isEmpty()); // the loop keeps its own rhythm
    // Starting playback does not restart the interval, so the report comes exactly when the
    // running one is full.
    delays.advance(1);
    EXPECT_EQ(states, QStringList{"playing"});
    delays.advance(PlaybackManager::reportIntervalMs);
    EXPECT_EQ(states, (QStringList{"playing", "playing"}));
    p.pause();
    // Pausing reports right away, without waiting for the loop.
    EXPECT_EQ(states.last(), "paused");
    states.clear();
    delays.advance(3 * PlaybackManager::reportIntervalMs); // held: it keeps checking in
    EXPECT_EQ(states, (QStringList{"paused", "paused", "paused"}));
    p.stop();
    // Drops the "stopped" report sent by stop() itself, so that just the loop is observed.
    states.clear();
    delays.advance(3 * PlaybackManager::reportIntervalMs);
    EXPECT_TRUE(states.isEmpty());
}
