// The saved queue on its own: the save's waits on an injected clock, a snapshot that holds the file, the
// reading on the pool with its renumbering, and a file that does not read.
#include "Playback/QueueStore.h"

#include "support/ManualDelays.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test works on a QueueStore over `queue.json` in a temporary directory, with time moved by
// hand through `delays`. A test that needs a file already there calls write() first, then store(),
// and read() only after that, since it goes through the store held in `made`. The snapshot
// callback counts every call in `snapshots` and then returns either nothing, while `hold` is set,
// or a one-item queue, so a test can tell a snapshot taken from a file written.
struct QueueStoreFixture : ::testing::Test {
    QString path() const { return tmp.filePath("queue.json"); }
    void write(const QByteArray &bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList asides() const { return QDir(tmp.path()).entryList({"queue.json.bad-*"}, QDir::Files); }
    // A store whose snapshots count themselves and carry the position they were taken at.
    QueueStore &store() {
        // Replaces any store made earlier in the test, but `snapshots` is not reset and runs on
        // across stores.
        made = std::make_unique<QueueStore>(path(), &delays, &context, [this]() -> std::optional<SavedQueue> {
            ++snapshots;
            if (hold)
                return std::nullopt;
            SavedQueue q;
            q.items = {item(1, "a")};
            q.index = 0;
            // The manual clock's time serves as the position, so the saved file itself shows when
            // its snapshot was taken.
            q.positionMs = delays.now();
            return q;
        });
        return *made;
    }
    QueueStore::Restored read() {
        QFuture<QueueStore::Restored> reading = made->read();
        reading.waitForFinished();
        return reading.result();
    }
    static QueueItem item(qint64 uid, const QString &key) {
        QueueItem i;
        i.uid = uid;
        i.track.ratingKey = key;
        return i;
    }
    static QList<qint64> uids(const QList<QueueItem> &items) {
        QList<qint64> out;
        for (const QueueItem &i : items)
            out << i.uid;
        return out;
    }

    QTemporaryDir tmp;
    ManualDelays delays;
    QObject context;
    int snapshots = 0;
    bool hold = false;
    // Declared last, so it is destroyed first, while the clock, the context and the directory it
    // was given still exist.
    std::unique_ptr<QueueStore> made;
};

} // namespace

TEST_F(QueueStoreFixture, ABurstWritesAfterItsLastSaveOrAtItsBound) {
    auto &s = store();
    // Saves every 400 ms: each overtakes the one before, and the bound of the burst writes at 2500 ms.
    for (int i = 0; i < 6; ++i) {
        s.save();
        delays.advance(400);
    }
    // The saves fell at 0, 400, up to 2000 ms and the clock now stands at 2400, so no save has yet
    // had its full pause.
    EXPECT_EQ(snapshots, 0);
    // advance() takes a step, not a time: from 2400 ms this moves the last 100 ms to the bound.
    delays.advance(QueueStore::maxSaveDelayMs - delays.now());
    EXPECT_EQ(snapshots, 1);
    s.waitForWrites();
    ASSERT_EQ(s.writes(), 1);
    std::optional<SavedQueue> saved = read().saved;
    ASSERT_TRUE(saved);
    // A snapshot taken at the first save would hold 0 here; the queue is read when the write is
    // due.
    EXPECT_EQ(saved->positionMs, QueueStore::maxSaveDelayMs);
    // A save alone waits for its pause.
    s.save();
    delays.advance(QueueStore::saveDelayMs - 1);
    EXPECT_EQ(snapshots, 1);
    delays.advance(1);
    EXPECT_EQ(snapshots, 2);
    // The pending bound of that burst does not write again.
    delays.advance(QueueStore::maxSaveDelayMs);
    EXPECT_EQ(snapshots, 2);
    s.waitForWrites();
    EXPECT_EQ(s.writes(), 2);
}

TEST_F(QueueStoreFixture, NoSnapshotLeavesTheFileAsItIs) {
    write("{\"items\":[]}");
    auto &s = store();
    hold = true;
    s.save();
    delays.advance(QueueStore::saveDelayMs);
    // The callback was asked once and gave nothing, which is why the write count below stays at 0.
    EXPECT_EQ(snapshots, 1);
    s.waitForWrites();
    EXPECT_EQ(s.writes(), 0);
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{\"items\":[]}");
}

// Rows: the numbers a saved queue holds, and the numbers it is read with.
TEST_F(QueueStoreFixture, RenumbersOnlyNumbersThatLeaveNoRoom) {
    const qint64 top = QueueStore::uidCeiling;
    struct Case {
        const char *name;
        QList<qint64> items;
        std::optional<QList<qint64>> unshuffled;
        QList<qint64> itemsAfter;
        std::optional<QList<qint64>> unshuffledAfter;
        // What renumbered() returns: the first number free in both lists, or 1 when there are
        // none.
        qint64 next;
    };
    // In the last row top + 2 reaches the ceiling, so numbering restarts: the items become 1 and
    // 2, the second list reuses them as 2 and 1, and 40, found only there, gets 3, leaving 4 as
    // next.
    const Case cases[] = {
        {"empty", {}, std::nullopt, {}, std::nullopt, 1},
        {"room left", {3, 9, 4}, std::nullopt, {3, 9, 4}, std::nullopt, 10},
        {"the larger in the order before shuffling", {3}, QList<qint64>{3, 12}, {3}, QList<qint64>{3, 12}, 13},
        {"just below the ceiling", {top - 1}, std::nullopt, {top - 1}, std::nullopt, top},
        {"at the ceiling: from 1 in order", {top, 5, top + 7}, std::nullopt, {1, 2, 3}, std::nullopt, 4},
        {"one number for one item in both lists",
         {top + 2, 8},
         QList<qint64>{8, top + 2, 40},
         {1, 2},
         QList<qint64>{2, 1, 3},
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SavedQueue q;
        for (qint64 uid : c.items)
            q.items << item(uid, QString::number(uid));
        if (c.unshuffled) {
            // An empty list must exist before appending, and it differs from having no list at
            // all.
            q.unshuffled.emplace();
            for (qint64 uid : *c.unshuffled)
                q.unshuffled->append(item(uid, QString::number(uid)));
        }
        // renumbered() changes `q` in place, so the lists are compared only after this call.
        EXPECT_EQ(QueueStore::renumbered(q), c.next);
        EXPECT_EQ(uids(q.items), c.itemsAfter);
        EXPECT_EQ(q.unshuffled.has_value(), c.unshuffledAfter.has_value());
        // A failed EXPECT does not end the test, so both lists are checked before they are
        // dereferenced.
        if (q.unshuffled && c.unshuffledAfter) {
            EXPECT_EQ(uids(*q.unshuffled), *c.unshuffledAfter);
        }
    }
}

// Rows: what the reading makes of the file, and whether it is kept aside.
TEST_F(QueueStoreFixture, ReadingTakesWhatReadsAndKeepsTheRestAside) {
    SavedQueue good;
    // The first number is at the ceiling, so reading renumbers the two items to 1 and 2 and the
    // next is 3.
    good.items = {item(QueueStore::uidCeiling, "a"), item(7, "b")};
    good.index = 1;
    good.positionMs = 1234;
    const QByteArray goodBytes = QJsonDocument(good.toJson()).toJson(QJsonDocument::Compact);
    struct Case {
        const char *name;
        // No value means no file at all; an empty array means a file of zero bytes, which exists
        // but gives no queue and is not kept aside.
        std::optional<QByteArray> file;
        bool saved;
        QStringList keys;
        qint64 next;
        bool aside;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, {}, 1, false},
        {"empty file", QByteArray(), false, {}, 1, false},
        {"not json", QByteArray("{nope"), false, {}, 1, true},
        {"an item that does not read empties the list",
         QByteArray(R"({"items":[{"uid":"x"}],"index":0})"),
         true,
         {},
         1,
         true},
        {"a good one, renumbered", goodBytes, true, {"a", "b"}, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one directory, so a file or an aside left by one row would spoil the next
        // row's checks.
        QFile::remove(path());
        for (const QString &aside : asides())
            QFile::remove(tmp.filePath(aside));
        if (c.file)
            write(*c.file);
        auto &s = store();
        // Asked before read(), since reading can put the file aside.
        EXPECT_EQ(s.exists(), c.file.has_value());
        const QueueStore::Restored r = read();
        ASSERT_EQ(r.saved.has_value(), c.saved);
        EXPECT_EQ(r.nextUid, c.next);
        if (r.saved) {
            QStringList keys;
            for (const QueueItem &i : r.saved->items)
                keys << i.track.ratingKey;
            EXPECT_EQ(keys, c.keys);
        }
        EXPECT_EQ(asides().size(), c.aside ? 1 : 0);
    }
}
