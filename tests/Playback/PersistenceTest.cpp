#include "Core/Log.h"
#include "Playback/SavedQueue.h"
#include "PlaybackFixture.h"

#include <QDir>
#include <QRegularExpression>

namespace {

struct Persistence : PlaybackFixture {
    QStringList asides() const { return QDir(tmp.path()).entryList({"queue.json.bad-*"}, QDir::Files); }
    QByteArray fileBytes(const QString &name) const {
        QFile f(tmp.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::optional<SavedQueue> saved() const { return SavedQueue::decode(fileBytes("queue.json")); }
    static QJsonObject item(qint64 uid, int n) { return QueueItem{uid, track(n), std::nullopt}.toJson(); }
    static QJsonArray items(std::initializer_list<qint64> uids) {
        QJsonArray a;
        int n = 0;
        for (qint64 uid : uids)
            a.append(item(uid, n++));
        return a;
    }
    static qint64 logSize() { return testutil::logSize(); }
    static QString logSince(qint64 offset) { return testutil::logSince(offset); }
};

} // namespace

TEST_F(Persistence, ABurstOfSavesWritesOnceHalfASecondAfterItsLast) {
    auto &p = make();
    p.addToQueue(tracks(3)); // starts loading item 0 and saves
    p.pause();
    // Ten changes within 0.3 s, the last at 300 ms.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            delays.advance(33);
        p.cycleRepeat();
    }
    const qint64 tenth = delays.now();
    EXPECT_EQ(tenth, 297);
    delays.advance(PlaybackManager::saveDelayMs - 1);
    p.waitForQueueWrites();
    EXPECT_EQ(p.queueWrites(), 0);
    EXPECT_FALSE(QFile::exists(tmp.filePath("queue.json")));
    delays.advance(1);
    p.waitForQueueWrites();
    EXPECT_EQ(p.queueWrites(), 1);
    const auto s = saved();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->items, p.queue());
    EXPECT_EQ(s->index, 0);
    EXPECT_EQ(s->repeatMode, RepeatMode::All); // ten steps from Off: the state at the moment of writing
    EXPECT_EQ(p.repeatMode(), RepeatMode::All);
    // Nothing else was waiting.
    delays.advance(5000);
    p.waitForQueueWrites();
    EXPECT_EQ(p.queueWrites(), 1);
}

TEST_F(Persistence, TheFileHoldsTheStateAtTheMomentOfWriting) {
    auto &p = make();
    p.addToQueue(tracks(4));
    p.pause();
    p.seek(61000);
    p.toggleShuffle();
    p.setStemLevel("bass", 0.5f);
    delays.advance(PlaybackManager::saveDelayMs);
    p.waitForQueueWrites();
    const auto s = saved();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->items, p.queue());
    ASSERT_TRUE(s->unshuffled);
    EXPECT_EQ(numbers(*s->unshuffled), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(s->positionMs, 61000);
    EXPECT_EQ(s->mix, p.mix());
    // Keys as the file keeps them: "repeat", never "repeatMode".
    const QJsonObject o = QJsonDocument::fromJson(fileBytes("queue.json")).object();
    EXPECT_TRUE(o.contains("repeat"));
    EXPECT_FALSE(o.contains("repeatMode"));
    EXPECT_FALSE(o.contains("station"));

    // Restored by the next launch, paused, at the saved position.
    auto &q = make();
    EXPECT_EQ(q.queue(), s->items);
    EXPECT_TRUE(q.shuffle());
    EXPECT_EQ(q.positionMs(), 61000);
    EXPECT_FALSE(q.playWhenReady());
}

TEST_F(Persistence, RestoreTable) {
    struct Case {
        const char *name;
        QJsonValue file; // an object, or anything else for a top level that is not one
        int index;
        int count;
        RepeatMode repeat = RepeatMode::Off;
        bool shuffle = false;
        qint64 nextUid = 1;
        std::optional<Station> station;
        bool aside = false;
    };
    const Station songs{Station::Kind::songs, {}};
    const QJsonObject songsJson{{"songs", QJsonObject{}}};
    const QJsonObject bothJson{{"songs", QJsonObject{}}, {"albums", QJsonObject{{"_0", QJsonArray{"a"}}}}};
    QJsonArray noUid = items({1, 2, 3});
    QJsonObject bad = noUid[1].toObject();
    bad.remove("uid");
    noUid[1] = bad;
    const std::vector<Case> cases = {
        {"index past the end", QJsonObject{{"items", items({1, 2, 3})}, {"index", 9}}, 2, 3, RepeatMode::Off, false, 4},
        {"index below -1", QJsonObject{{"items", items({1, 2, 3})}, {"index", -7}}, -1, 3, RepeatMode::Off, false, 4},
        {"no repeat", QJsonObject{{"items", items({1})}, {"index", 0}}, 0, 1, RepeatMode::Off, false, 2},
        {"repeatMode is not the key", QJsonObject{{"items", items({1})}, {"index", 0}, {"repeatMode", "One"}}, 0, 1,
         RepeatMode::Off, false, 2},
        {"repeat", QJsonObject{{"items", items({1})}, {"index", 0}, {"repeat", "One"}}, 0, 1, RepeatMode::One, false,
         2},
        {"unshuffled", QJsonObject{{"items", items({1, 2})}, {"unshuffled", items({2, 1})}, {"index", 0}}, 0, 2,
         RepeatMode::Off, true, 3},
        {"uids 4, 12, 9", QJsonObject{{"items", items({4, 12, 9})}, {"index", 1}}, 1, 3, RepeatMode::Off, false, 13},
        {"an item without uid", QJsonObject{{"items", noUid}, {"index", 1}, {"repeat", "All"}, {"station", songsJson}},
         -1, 0, RepeatMode::All, false, 1, songs, true},
        {"song radio", QJsonObject{{"items", items({1})}, {"index", 0}, {"station", songsJson}}, 0, 1, RepeatMode::Off,
         false, 2, songs},
        {"both stations", QJsonObject{{"items", items({1})}, {"index", 0}, {"repeat", "All"}, {"station", bothJson}}, 0,
         1, RepeatMode::All, false, 2},
        {"a top-level array", QJsonArray{}, -1, 0, RepeatMode::Off, false, 1, std::nullopt, true},
        // Numbers that leave no room for the next one are given afresh.
        {"the largest uid", QJsonObject{{"items", items({INT64_MAX, 5})}, {"index", 0}}, 0, 2, RepeatMode::Off, false,
         3},
        {"the largest uid, shuffled",
         QJsonObject{{"items", items({7, INT64_MAX})}, {"unshuffled", items({INT64_MAX, 7})}, {"index", 1}}, 1, 2,
         RepeatMode::Off, true, 3},
    };
    const Mix mix{{"vocals", StemSetting{0.3f, false, true}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &a : asides())
            QFile::remove(tmp.filePath(a));
        QJsonObject o = c.file.toObject();
        if (c.file.isObject())
            o.insert("mix", mixjson::toJson(mix));
        const QByteArray bytes =
            c.file.isObject() ? QJsonDocument(o).toJson() : QJsonDocument(c.file.toArray()).toJson();
        writeFile("queue.json", bytes);
        const qint64 logBefore = logSize();
        auto &p = make();
        EXPECT_EQ(p.index(), c.index);
        EXPECT_EQ(p.queue().size(), c.count);
        EXPECT_EQ(p.current().has_value(), c.index >= 0);
        EXPECT_EQ(p.repeatMode(), c.repeat);
        EXPECT_EQ(p.shuffle(), c.shuffle);
        EXPECT_EQ(PlaybackProbe::nextUid(p), c.nextUid);
        EXPECT_EQ(p.station(), c.station);
        EXPECT_EQ(p.mix(), c.file.isObject() ? mix : Mix());
        EXPECT_FALSE(p.playWhenReady());
        EXPECT_EQ(asides().size(), c.aside ? 1 : 0);
        if (c.aside) {
            ASSERT_EQ(asides().size(), 1);
            EXPECT_TRUE(QRegularExpression("^queue\\.json\\.bad-\\d{8}-\\d{6}$").match(asides()[0]).hasMatch());
            EXPECT_EQ(fileBytes(asides()[0]), bytes);
            EXPECT_EQ(logSince(logBefore).count(QRegularExpression(" E \\[play\\] queue\\.json does not decode")), 1);
        }
    }
}

TEST_F(Persistence, TheNextAddedItemTakesTheNextUid) {
    writeFile("queue.json", QJsonDocument(QJsonObject{{"items", items({4, 12, 9})}, {"index", 0}}).toJson());
    auto &p = make();
    p.addToQueue({track(7)});
    ASSERT_EQ(p.queue().size(), 4);
    EXPECT_EQ(p.queue().last().uid, 13);
}

TEST_F(Persistence, TheFirstPlayOpensTheSavedPosition) {
    writeFile("queue.json",
              QJsonDocument(QJsonObject{{"items", items({1, 2, 3})}, {"index", 1}, {"positionMs", 83000}}).toJson());
    auto &p = make();
    EXPECT_EQ(p.positionMs(), 83000);
    p.play();
    EXPECT_TRUE(p.playWhenReady());
    EXPECT_TRUE(PlaybackProbe::loading(p));
    EXPECT_EQ(p.index(), 1);
    EXPECT_EQ(p.current()->uid, 2);
    EXPECT_EQ(p.positionMs(), 83000);

    // Without a current item the first one opens at that position.
    writeFile("queue.json",
              QJsonDocument(QJsonObject{{"items", items({1, 2})}, {"index", -1}, {"positionMs", 5000}}).toJson());
    auto &q = make();
    q.play();
    EXPECT_EQ(q.index(), 0);
    EXPECT_EQ(q.positionMs(), 5000);
}

// An undecodable queue is kept aside once, before the next save replaces it.
TEST_F(Persistence, AnUndecodableQueueIsKeptAsideOnce) {
    QJsonArray noUid = items({1, 2});
    QJsonObject bad = noUid[0].toObject();
    bad.remove("uid");
    noUid[0] = bad;
    const QByteArray bytes = QJsonDocument(QJsonObject{{"items", noUid}, {"index", 0}}).toJson();
    writeFile("queue.json", bytes);
    auto &p = make();
    EXPECT_TRUE(p.queue().isEmpty());
    ASSERT_EQ(asides().size(), 1);
    // The same file at the next launch is not copied again.
    auto &q = make();
    EXPECT_EQ(asides().size(), 1);
    q.addToQueue(tracks(2));
    q.pause();
    delays.advance(PlaybackManager::saveDelayMs);
    q.waitForQueueWrites();
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->items.size(), 2);
    EXPECT_EQ(fileBytes(asides()[0]), bytes); // what the listener had survives the save
}

// Two saves in a row: the file ends with the newer, never with a big older snapshot that took longer.
TEST_F(Persistence, SavesNeverLandOutOfOrder) {
    auto &p = make();
    QList<Track> many;
    for (int i = 0; i < 1000; ++i) {
        Track t = track(i);
        t.title = QString(400, QChar(u'a' + i % 26)); // a slow snapshot to encode and write
        many << t;
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        p.addToQueue(many);
        p.pause();
        delays.advance(PlaybackManager::saveDelayMs); // the big snapshot goes to the writer
        p.stop();                                     // the queue empties and saves again
        delays.advance(PlaybackManager::saveDelayMs);
        p.waitForQueueWrites();
        const auto s = saved();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->items.isEmpty());
        EXPECT_EQ(s->index, -1);
    }
    EXPECT_GE(p.queueWrites(), 5);
    EXPECT_LE(p.queueWrites(), 10);
}

TEST_F(Persistence, AStreamOfChangesThatNeverPausesStillWritesEveryFewSeconds) {
    auto &p = make();
    p.addToQueue(tracks(3));
    p.pause();
    // A fader drag: a change every 100 ms for 10 s, never the pause the debounce waits for.
    int writtenAt = -1;
    for (int i = 1; i <= 100; ++i) {
        delays.advance(100);
        p.cycleRepeat();
        p.waitForQueueWrites();
        if (writtenAt < 0 && p.queueWrites() > 0)
            writtenAt = int(delays.now());
    }
    ASSERT_GT(writtenAt, 0) << "a kill during the drag would have found no queue.json";
    EXPECT_LE(writtenAt, PlaybackManager::maxSaveDelayMs + 100);
    EXPECT_TRUE(saved()) << "the file is there and reads";
    EXPECT_GE(p.queueWrites(), 10000 / PlaybackManager::maxSaveDelayMs - 1) << "and keeps being written";
}
