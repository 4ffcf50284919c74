#include "Core/Log.h"
#include "Playback/SavedQueue.h"
#include "PlaybackFixture.h"
#include "support/FileText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>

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

// A queue of 150 000 songs is read and decoded off the GUI thread. Every thread of the pool waits until the
// GUI thread has handled an event posted before the player was built: a read on the GUI thread would have
// the queue in place by then, a read on the pool can't have started. Commands given while the file is
// read run after it, as if it had been read at once.
TEST_F(Persistence, ALargeSavedQueueIsReadOffTheGuiThreadAndCommandsGivenMeanwhileFollowIt) {
    constexpr int count = 150000;
    SavedQueue big;
    big.items.reserve(count);
    for (int i = 0; i < count; ++i)
        big.items << QueueItem{i + 1, track(i), std::nullopt};
    big.index = count / 2;
    big.positionMs = 61000;
    big.repeatMode = RepeatMode::All;
    writeFile("queue.json", QJsonDocument(big.toJson()).toJson(QJsonDocument::Compact));

    std::atomic<bool> handled{false};
    bool readWhenHandled = true;
    QTimer::singleShot(0, [&] {
        readWhenHandled = pm && !pm->restoring();
        handled = true;
    });
    QThreadPool *threads = QThreadPool::globalInstance();
    for (int i = 0; i < threads->maxThreadCount(); ++i)
        threads->start([&handled] { testutil::holdUntil([&] { return handled.load(); }); });
    auto &p = build();
    const bool restoringAfterConstruction = p.restoring();
    p.addToQueue({track(count)});
    p.setRepeat(RepeatMode::One);
    ASSERT_TRUE(testutil::spinUntil([&] { return !p.restoring(); }));
    EXPECT_TRUE(restoringAfterConstruction);
    EXPECT_FALSE(readWhenHandled) << "the GUI thread read the file";

    ASSERT_EQ(p.queue().size(), count + 1);
    EXPECT_TRUE(p.queue().mid(0, count) == big.items);
    EXPECT_EQ(p.queue().last().track, track(count));
    EXPECT_EQ(p.queue().last().uid, count + 1) << "numbered after the saved items";
    EXPECT_EQ(p.index(), count / 2);
    EXPECT_EQ(p.current()->uid, count / 2 + 1);
    EXPECT_EQ(p.positionMs(), 61000);
    EXPECT_EQ(p.repeatMode(), RepeatMode::One) << "the command given meanwhile ran after the restore";
}

// Whatever stands in place of queue.json (a pipe nobody writes, a link to an endless device, a folder)
// neither holds nor ends the start: the player starts empty, says why and leaves the thing alone.
TEST_F(Persistence, WhatIsNotARegularFileNeitherBlocksNorStopsTheStart) {
    const struct {
        const char *what;
        std::function<bool(const QString &)> plant;
    } rows[] = {
        {"pipe", [](const QString &p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"link to /dev/zero", [](const QString &p) { return QFile::link("/dev/zero", p); }},
        {"folder", [](const QString &p) { return QDir().mkdir(p); }},
    };
    const QString file = tmp.filePath("queue.json");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        pm.reset();
        QFile::remove(file);
        QDir(file).removeRecursively();
        ASSERT_TRUE(row.plant(file));
        const qint64 logAt = logSize();
        auto &p = make(); // a read that waited for a writer, or read without end, would never restore
        EXPECT_FALSE(p.restoring());
        EXPECT_TRUE(p.queue().isEmpty());
        const QString log = logSince(logAt);
        EXPECT_TRUE(log.contains("queue.json is not a regular file")) << log.toStdString();
        EXPECT_TRUE(QFileInfo(file).exists() || QFileInfo(file).isSymLink()) << "left alone";
        EXPECT_TRUE(asides().isEmpty());
    }
}

namespace {
const char *killDirVar = "QUAVORA_QUEUE_KILL_DIR";
} // namespace

// The victim: run in a child process that the test below kills. It keeps changing the queue, never
// pausing, as a fader drag would, and says "change" after each.
TEST_F(Persistence, KillChild) {
    if (qEnvironmentVariableIsEmpty(killDirVar))
        GTEST_SKIP() << "runs only as the child of QueueJsonIsWholeAfterAKillDuringAStreamOfChanges";
    services();
    // The event loop's own timers, not the fixture's manual ones: the writes must happen by themselves.
    pm = std::make_unique<PlaybackManager>(settings.get(), plex.get(), stems.get(), cache.get(), pool.get(), eq.get(),
                                           qEnvironmentVariable(killDirVar), engines(), &session);
    ASSERT_TRUE(testutil::spinUntil([&] { return !pm->restoring(); }));
    int n = int(pm->queue().size());
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        pm->addToQueue({track(n++)});
        pm->cycleRepeat();
        std::printf("change\n");
        std::fflush(stdout);
    });
    tick.start(2);
    testutil::spinFor(10 * 60 * 1000);
    FAIL() << "the changes should have been killed first";
}

// A kill -9 at any point of a steady stream of changes leaves queue.json there, whole and readable,
// holding at least what the last launch found in it.
TEST_F(Persistence, QueueJsonIsWholeAfterAKillDuringAStreamOfChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("queue.json");
    SavedQueue seed;
    for (int i = 0; i < 3000; ++i)
        seed.items << QueueItem{i + 1, track(i), std::nullopt};
    seed.index = 0; // something is current: added items only queue up, nothing opens
    testutil::writeFile(file, QJsonDocument(seed.toJson()).toJson());

    // Kill points, counted in changes since the child began changing: before any write, and past one,
    // two and more of the writes a never-pausing stream still gets.
    const int killAfter[] = {1, 30, 700, 1500, 2600, 4000};
    qsizetype before = seed.items.size();
    for (const int changes : killAfter) {
        SCOPED_TRACE(changes);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(killDirVar, dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Persistence.KillChild")});
        ASSERT_TRUE(child.waitForStarted(testutil::kHangMs));
        QByteArray out;
        // Thousands of changes, each saved by a child that may run under the sanitizers on a busy
        // machine: waited for as long as they keep coming; a hang's worth without one is a hang.
        bool reached = false;
        for (qsizetype seen = -1; !reached;) {
            const bool moved = testutil::spinUntil([&] {
                out += child.readAllStandardOutput();
                return out.count("change\n") != seen || child.state() == QProcess::NotRunning;
            });
            if (!moved)
                break;
            seen = out.count("change\n");
            reached = seen >= changes || child.state() == QProcess::NotRunning;
        }
        child.kill(); // SIGKILL: no close, no final save
        ASSERT_TRUE(child.waitForFinished(testutil::kHangMs));
        ASSERT_TRUE(reached);
        ASSERT_GE(out.count("change\n"), changes) << "the child ended by itself:\n"
                                                  << out.constData() << child.readAllStandardError().constData();

        const QByteArray bytes = testutil::readFile(file);
        const std::optional<SavedQueue> read = SavedQueue::decode(bytes);
        ASSERT_TRUE(read) << "queue.json is missing or torn: " << bytes.left(200).constData();
        ASSERT_GE(read->items.size(), before) << "what the launch found is still there";
        EXPECT_TRUE(read->items.mid(0, seed.items.size()) == seed.items);
        before = read->items.size();
    }
    EXPECT_GT(before, seed.items.size()) << "the stream of changes was written";
}
